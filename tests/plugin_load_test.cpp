// Loads the built kolvu.so the way the host does: the host classes, jsoncpp and yaml-cpp come
// from this process, the plug-in brings only its own code.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "host/pmbus_protocol.h"
#include "host/provider.h"
#include "standin/host_call_log.h"
#include "support/cout_capture.h"

namespace {

using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();

TEST(PluginLoad, HostSymbolsResolveFromTheLoadingProcess) {
    const char* path = std::getenv("KOLVU_PLUGIN");
    ASSERT_NE(path, nullptr) << "KOLVU_PLUGIN names the built kolvu.so";
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getProviders = reinterpret_cast<GetProviders>(dlsym(handle, "get_providers"));
    ASSERT_NE(getProviders, nullptr);
    // Nothing of the plug-in's own beyond the entry point is visible.
    EXPECT_EQ(dlsym(handle, "_ZN13kolvuProvider6createEv"), nullptr);
    {
        std::vector<std::shared_ptr<Provider>> providers = getProviders();
        ASSERT_EQ(providers.size(), 1u);
        std::unique_ptr<VDeviceInterface> device(providers[0]->create());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->DeviceType(), "kolvu");
        auto* protocol = dynamic_cast<PMBusProtocol*>(device.get());
        ASSERT_NE(protocol, nullptr);
        EXPECT_EQ(protocol->RefreshStatus(), 1);
        CoutCapture capture;
        EXPECT_EQ(protocol->InitSetting(Json::Value()), 0);
        auto names = standin::callLog(*protocol).names();
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names[0], "RefreshStatus");
        EXPECT_EQ(names.back(), "InitSetting");
    }
    EXPECT_EQ(dlclose(handle), 0);
}

}  // namespace
