#pragma once
// The plug-in as the host loads it: dlopen, the entry point get_providers, one device from the
// first provider. Destroying a Plugin drops the providers and unloads the library; devices made
// from it must be gone by then.
#include <memory>
#include <string>
#include <vector>

#include "host/provider.h"
#include "host/vdevice_interface.h"

namespace standin::runner {

class Plugin {
  public:
    Plugin() = default;
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // False with `error` set when the library cannot be loaded or gives no provider.
    bool load(const std::string& path, std::string& error);
    // A new device from the first provider, owned by the caller; nullptr with `error` set when
    // create() gives none or throws.
    VDeviceInterface* createDevice(std::string& error);

  private:
    void* handle_ = nullptr;
    std::vector<std::shared_ptr<Provider>> providers_;
};

}  // namespace standin::runner
