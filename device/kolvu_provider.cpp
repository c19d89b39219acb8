/*
 * Builds devices for the host through a provider that keeps no pointer to them, so the caller owns
 * each.
 */
#include "device/kolvu_provider.h"

#include "device/kolvu.h"

kolvuProvider::~kolvuProvider() = default;

VDeviceInterface* kolvuProvider::create() const {
    return new kolvu();
}

std::vector<std::shared_ptr<Provider>> get_providers() {
    return {std::make_shared<kolvuProvider>()};
}
