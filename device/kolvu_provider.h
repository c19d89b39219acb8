#pragma once
// The plug-in's provider: every create() makes a new, independent kolvu device.
#include <memory>
#include <vector>

#include "host/provider.h"

class kolvuProvider : public HVKSPDeviceProvider {
  public:
    ~kolvuProvider() override;
    VDeviceInterface* create() const override;
};

// The plug-in's entry point: a new list holding one new provider at every call.
extern "C" __attribute__((visibility("default"))) std::vector<std::shared_ptr<Provider>>
get_providers();
