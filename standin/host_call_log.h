#pragma once
// The stand-in host's record of what a device asked of it. Every host operation that a plug-in
// calls writes one entry (its name and its arguments, as JSON) into the call log of the device it
// was called on; devices share nothing. Any operation can be armed to throw on its n-th call, and
// recording can be switched off so that benchmarks and allocation counts see only the plug-in.
#include <json/value.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class HVKVDevice;

namespace standin {

struct HostCall {
    std::string name;
    Json::Value args;    // array, in parameter order; floats are reals, NaN and infinities texts
    bool threw = false;  // the host answered the call by throwing (a failure armed by failAt)
    // "name [args]" in compact JSON, for readable comparisons in tests.
    std::string text() const;
};

class HostCallLog {
  public:
    using Observer = std::function<void(const HostCall&)>;

    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }
    // Off: each call still goes to the observer, but the log keeps none of them, so a long run
    // (the host runner's) holds no more than the call at hand.
    void setKeeping(bool on) { keeping_ = on; }
    const std::vector<HostCall>& calls() const { return calls_; }
    std::vector<std::string> texts() const;  // text() of every call, in order
    std::vector<std::string> names() const;  // name of every call, in order
    void clear() { calls_.clear(); }

    // `operation` throws std::runtime_error("injected") at its n-th call from now (1 = the next
    // one), once; the call is recorded first.
    void failAt(const std::string& operation, int n);

    // Called with every call as it is recorded (the host runner writes its trace from here).
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    // Used by the stand-in's operation bodies: records the call (building its arguments only
    // while recording) and then throws if the operation was armed.
    template <typename ArgsBuilder>
    void enter(const char* operation, ArgsBuilder&& buildArgs) {
        const bool fails = !faults_.empty() && faultDue(operation);
        if (recording_) add(operation, buildArgs(), fails);
        if (fails) throwInjected();
    }

  private:
    void add(const char* operation, Json::Value args, bool threw);
    // Counts the call against the operation's armed failure; true when this call is to throw.
    bool faultDue(const char* operation);
    [[noreturn]] static void throwInjected();

    bool recording_ = true;
    bool keeping_ = true;
    std::vector<HostCall> calls_;
    std::map<std::string, int> faults_;
    Observer observer_;
};

// The name of every host operation the stand-in records, which are the names failAt can arm.
const std::vector<std::string>& hostOperationNames();

// The call log of a device.
HostCallLog& callLog(HVKVDevice& device);

// get_ttime is a free host function with no device argument: while a CurrentDevice is alive on a
// thread, that thread's get_ttime calls are recorded in (and can be failed through) its device's
// log. Without one, get_ttime records nothing.
class CurrentDevice {
  public:
    explicit CurrentDevice(HVKVDevice& device);
    ~CurrentDevice();
    CurrentDevice(const CurrentDevice&) = delete;
    CurrentDevice& operator=(const CurrentDevice&) = delete;

  private:
    HostCallLog* previous_;
};
HostCallLog* currentCallLog();

// Lowercase hex of a byte buffer, as the log writes buffers.
std::string hex(const unsigned char* data, std::size_t length);

}  // namespace standin
