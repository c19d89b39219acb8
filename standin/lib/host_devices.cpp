// Bodies of the stand-in host's device classes. The operations a plug-in calls record themselves
// in the device's call log; the others do nothing and answer as a device without hardware would.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cmath>
#include <initializer_list>

#include "host/get_ttime.h"
#include "host/pmbus_protocol.h"
#include "host/provider.h"
#include "standin/lib/host_standin_state.h"

namespace {

standin::HostCallLog& logOf(HVKVDevice* device) {
    return device->hostStandIn_->log;
}

// List order becomes array order, so callers must pass the values in the operation's parameter
// order.
Json::Value args(std::initializer_list<Json::Value> values) {
    Json::Value out(Json::arrayValue);
    for (const Json::Value& value : values) out.append(value);
    return out;
}

// Floats go into the log as numbers; NaN and the infinities, which JSON has no number for, as text.
Json::Value floatArg(float value) {
    // The sign of a NaN is dropped here, while valueText keeps it as "-nan".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Widening is exact, so 0.1f is logged as about 0.100000001 rather than 0.1.
    return static_cast<double>(value);
}

// A null buffer is logged as JSON null and an empty one as "", so the two stay distinct. A
// negative length counts as 0; cast to size_t it would become a huge read.
Json::Value bytesArg(const unsigned char* data, long length) {
    if (data == nullptr) return Json::Value();
    return standin::hex(data, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace

VDeviceInterface::VDeviceInterface() : dataId_(0), useControllerDb_(false) {}
VDeviceInterface::~VDeviceInterface() = default;

// The log is created with the device, so operations can record before any Init has run.
HVKVDevice::HVKVDevice()
    : checkSeq_(0), dataReady_(false), reportFlag_(false), hostStandIn_(new HostStandIn) {}
HVKVDevice::~HVKVDevice() = default;

// Neither out nor outLen is written: after the 0 result a caller finds in them what it put there.
// The log holds outCap but not the output buffer.
int HVKVDevice::DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                                int& outLen) {
    (void)out;
    (void)outLen;
    // enter runs the lambda before it returns, so capturing the parameters by reference is enough.
    logOf(this).enter("DeviceIoControl", [&] {
        return args({code, bytesArg(static_cast<const unsigned char*>(in), inLen), inLen, outCap});
    });
    return 0;
}

// Not recorded at this level; HVKSPDevice::Reset logs the call instead. Likewise InitSetting is
// silent here and logged by PMBusProtocol.
void HVKVDevice::Reset() {}
bool HVKVDevice::InitV(HVKVDevice*, unsigned int, const Json::Value&) {
    return true;
}
bool HVKVDevice::Init(std::weak_ptr<HVKController>, unsigned int, const Json::Value&) {
    return true;
}
int HVKVDevice::InitSetting(const Json::Value&) {
    return 0;
}
bool HVKVDevice::IsSupportDevice(const std::string& type) const {
    return type == deviceType_;
}

// The length is logged beside the hex text, so a null buffer passed with a nonzero length still
// shows that length. The answer is true unless an armed fault throws first.
bool HVKVDevice::SendSP(int id, const unsigned char* data, unsigned int length, bool flag) {
    logOf(this).enter("SendSP", [&] { return args({id, bytesArg(data, length), length, flag}); });
    return true;
}

bool HVKVDevice::SendDelayData(int ms) {
    logOf(this).enter("SendDelayData", [&] { return args({ms}); });
    return true;
}

// This and the three reads below leave no log entry; the device sees a refused output, zero inputs
// and an empty text.
bool HVKVDevice::SendDoData(int, char) {
    return false;
}
int HVKVDevice::ReadDi(int) {
    return 0;
}
float HVKVDevice::ReadAi(int) {
    return 0.0f;
}
std::string HVKVDevice::Get_SP_Value(unsigned int, const std::string&) {
    return std::string();
}

// Only the number of rules is logged: three rules give [3] and true, an empty list gives [0] and
// false. The cast picks one integer type of Json::Value whatever size_t is.
bool HVKVDevice::DoBatchCheckThreshold(const std::vector<rule_value>& rules) {
    logOf(this).enter("DoBatchCheckThreshold",
                      [&] { return args({static_cast<Json::UInt64>(rules.size())}); });
    return !rules.empty();
}

bool HVKVDevice::SaveDeviceHistory(const unsigned char* data, unsigned int length) {
    logOf(this).enter("SaveDeviceHistory", [&] { return args({bytesArg(data, length), length}); });
    return true;
}

bool HVKVDevice::CheckThreshold(const std::string& templateId, const std::string& signalName,
                                const float& value, int flag) {
    logOf(this).enter("CheckThreshold", [&] {
        return args({templateId, signalName, floatArg(value), flag});
    });
    return true;
}

// An armed fault leaves through checkThresholdMap, which has already stored the entry's new state;
// the entries after it are not checked in that pass. The value arrives as text, so floatArg is not
// needed.
bool HVKVDevice::CheckThresholdBool(int level, const std::string& signal,
                                    const std::string& alarmId, const std::string& valueText,
                                    const std::string& description, bool state,
                                    unsigned short sequence) {
    logOf(this).enter("CheckThresholdBool", [&] {
        return args({level, signal, alarmId, valueText, description, state, sequence});
    });
    return true;
}

bool HVKVDevice::CheckAOReport(const std::string& signalId, float value) {
    logOf(this).enter("CheckAOReport", [&] { return args({signalId, floatArg(value)}); });
    return true;
}

HVKSPDevice::HVKSPDevice() : baudRate_(0), portFlag_(0) {}
HVKSPDevice::~HVKSPDevice() = default;

void HVKSPDevice::Reset() {
    logOf(this).enter("Reset", [] { return Json::Value(Json::arrayValue); });
}
bool HVKSPDevice::Init(std::weak_ptr<HVKController>, unsigned int, const Json::Value&) {
    return true;
}
// Answers 1 without touching any state, unless an armed fault throws.
int HVKSPDevice::RefreshStatus() {
    logOf(this).enter("RefreshStatus", [] { return Json::Value(Json::arrayValue); });
    return 1;
}
int HVKSPDevice::process(unsigned char*, unsigned int) {
    return 0;
}
bool HVKSPDevice::IsProcessing() {
    return false;
}
bool HVKSPDevice::IsStalled() {
    return false;
}
// Bytes sent through this or SendParityData leave no log entry and are answered with false, unlike
// those given to SendSP.
bool HVKSPDevice::SendData(const unsigned char*, unsigned int) {
    return false;
}
bool HVKSPDevice::SendParityData(const unsigned char*, unsigned int, EnumParity) {
    return false;
}
// Reports success with no port behind it. ClosePort is not recorded, so the log shows openings
// without their closings.
bool HVKSPDevice::OpenPort() {
    logOf(this).enter("OpenPort", [] { return Json::Value(Json::arrayValue); });
    return true;
}
void HVKSPDevice::ClosePort() {}

PMBusProtocol::PMBusProtocol() : step_(0), reply_(nullptr), pmbusFlag_(0) {}
PMBusProtocol::~PMBusProtocol() = default;

// The entry has an empty argument array: the settings document passed in does not appear in the
// log.
int PMBusProtocol::InitSetting(const Json::Value&) {
    logOf(this).enter("InitSetting", [] { return Json::Value(Json::arrayValue); });
    return 0;
}
int PMBusProtocol::process(unsigned char*, unsigned int) {
    return 0;
}
void PMBusProtocol::process_error() {}

// The bytes are promoted to int, so they are logged as numbers: 0x41 appears as 65.
void PMBusProtocol::write_pmbus_cmd(unsigned char group, unsigned char cmd) {
    logOf(this).enter("write_pmbus_cmd", [&] { return args({group, cmd}); });
}

// Logged under the same name as the two-argument form, so both count towards one armed fault. The
// entries differ in size: two arguments there, four here, with null for a missing buffer.
void PMBusProtocol::write_pmbus_cmd(unsigned char group, unsigned char cmd,
                                    const unsigned char* data, int length) {
    logOf(this).enter("write_pmbus_cmd", [&] {
        return args({group, cmd, bytesArg(data, length), length});
    });
}

Provider::~Provider() = default;
HVKSPDeviceProvider::~HVKSPDeviceProvider() = default;

ttime get_ttime(const boost::posix_time::ptime& time) {
    ttime out{};
    // Special times such as not_a_date_time have no calendar fields to read; they leave the result
    // all zeros, logged as "0000-00-00 00:00:00".
    if (!time.is_special()) {
        const auto date = time.date();
        const auto clock = time.time_of_day();
        out.year = static_cast<std::uint16_t>(date.year());
        out.month = static_cast<std::uint8_t>(date.month().as_number());
        out.day = static_cast<std::uint8_t>(date.day());
        out.hour = static_cast<std::uint8_t>(clock.hours());
        out.minute = static_cast<std::uint8_t>(clock.minutes());
        out.second = static_cast<std::uint8_t>(clock.seconds());
    }
    if (standin::HostCallLog* log = standin::currentCallLog()) {
        log->enter("get_ttime", [&] {
            char text[32];
            // The casts match %u, since the small fields would otherwise be promoted to int. The
            // padded text is 19 characters and fits the buffer.
            std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(out.year),
                          unsigned(out.month), unsigned(out.day), unsigned(out.hour),
                          unsigned(out.minute), unsigned(out.second));
            return args({std::string(text)});
        });
    }
    return out;
}
