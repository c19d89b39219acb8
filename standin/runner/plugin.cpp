/*
 * Loads a provider library and creates devices from it. load() opens the library and keeps the
 * providers its entry point returns; it must have returned true before createDevice(), which takes
 * the first provider without checking again. Failures, including a std::exception from the
 * library, come back as text in error.
 */
#include "standin/runner/plugin.h"

#include <dlfcn.h>

#include <exception>

namespace standin::runner {

namespace {
using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();
}

Plugin::~Plugin() {
    // The providers' code lives in the library.
    providers_.clear();
    // handle_ stays set when load() fails after dlopen, so the library is closed here in that case
    // too.
    if (handle_ != nullptr) dlclose(handle_);
}

bool Plugin::load(const std::string& path, std::string& error) {
    // RTLD_NOW makes an undefined function fail here instead of at its first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error = reason ? reason : "dlopen failed";
        return false;
    }
    dlerror();
    auto getProviders = reinterpret_cast<GetProviders>(dlsym(handle_, "get_providers"));
    if (getProviders == nullptr) {
        error = path + " has no entry point get_providers";
        return false;
    }
    try {
        providers_ = getProviders();
    } catch (const std::exception& thrown) {
        error = std::string("get_providers threw: ") + thrown.what();
        return false;
    }
    if (providers_.empty() || providers_.front() == nullptr) {
        error = "get_providers gave no provider";
        return false;
    }
    return true;
}

VDeviceInterface* Plugin::createDevice(std::string& error) {
    VDeviceInterface* device = nullptr;
    try {
        device = providers_.front()->create();
    } catch (const std::exception& thrown) {
        error = std::string("create() threw: ") + thrown.what();
        return nullptr;
    }
    if (device == nullptr) error = "create() gave no device";
    return device;
}

}  // namespace standin::runner
