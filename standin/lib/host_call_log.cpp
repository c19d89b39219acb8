/*
 * Builds the log that each device carries and the means to look at it. An operation body calls
 * `enter`, which asks `faultDue` whether this call is to fail, hands the call to `add`, and throws
 * last, so a failing call is still logged. `add` feeds the kept list, the observer, or both. A
 * thread-local pointer, set and restored by `CurrentDevice`, gives host functions without a device
 * argument a log to write to.
 */
#include "standin/host_call_log.h"

#include <json/writer.h>

#include <stdexcept>

#include "host/hvk_vdevice.h"
#include "standin/lib/host_standin_state.h"

namespace standin {

std::string HostCall::text() const {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return name + " " + Json::writeString(builder, args);
}

std::vector<std::string> HostCallLog::texts() const {
    std::vector<std::string> out;
    for (const HostCall& call : calls_) out.push_back(call.text());
    return out;
}

std::vector<std::string> HostCallLog::names() const {
    std::vector<std::string> out;
    for (const HostCall& call : calls_) out.push_back(call.name);
    return out;
}

// A second call for the same operation replaces the countdown already running. The name is not
// checked here, so one that no operation uses simply never fires.
void HostCallLog::failAt(const std::string& operation, int n) {
    faults_[operation] = n;
}

void HostCallLog::add(const char* operation, Json::Value args, bool threw) {
    // With keeping off the entry is a temporary: the observer must copy what it wants to hold
    // beyond its own call.
    if (!keeping_) {
        if (observer_) observer_(HostCall{operation, std::move(args), threw});
        return;
    }
    calls_.push_back(HostCall{operation, std::move(args), threw});
    if (observer_) observer_(calls_.back());
}

// Armed with 3, the count goes 2, 1, 0 and the third call fails; the entry is then erased, so the
// fourth succeeds.
bool HostCallLog::faultDue(const char* operation) {
    auto found = faults_.find(operation);
    if (found == faults_.end()) return false;
    if (--found->second > 0) return false;
    faults_.erase(found);
    return true;
}

void HostCallLog::throwInjected() {
    throw std::runtime_error("injected");
}

HostCallLog& callLog(HVKVDevice& device) {
    return device.hostStandIn_->log;
}

namespace {
// One pointer per thread, so devices driven on different threads do not log into each other.
thread_local HostCallLog* currentLog = nullptr;
}

// `previous_` takes the old pointer before the body overwrites it, which lets these objects nest
// as long as they are destroyed in reverse order.
CurrentDevice::CurrentDevice(HVKVDevice& device) : previous_(currentLog) {
    currentLog = &callLog(device);
}
CurrentDevice::~CurrentDevice() {
    currentLog = previous_;
}
HostCallLog* currentCallLog() {
    return currentLog;
}

std::string hex(const unsigned char* data, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: the byte 0x3f becomes "3f".
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0f]);
    }
    return out;
}

// The names the operation bodies (host_devices.cpp) record their calls under.
const std::vector<std::string>& hostOperationNames() {
    static const std::vector<std::string> names = {"SendDelayData",
                                                   "write_pmbus_cmd",
                                                   "RefreshStatus",
                                                   "Reset",
                                                   "OpenPort",
                                                   "SendSP",
                                                   "SaveDeviceHistory",
                                                   "get_ttime",
                                                   "DoBatchCheckThreshold",
                                                   "CheckThresholdBool",
                                                   "CheckThreshold",
                                                   "CheckAOReport",
                                                   "InitSetting",
                                                   "DeviceIoControl"};
    return names;
}

}  // namespace standin
