#pragma once
// The host's virtual-device base: publishing, history, the check and report services and the
// bookkeeping members that a device plug-in reads and writes. Unless a comment says otherwise,
// the host only reads the buffers and texts it is handed, during the call, and the plug-in does
// not use the results of these services.
#include <json/value.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/hvk_controller.h"
#include "host/rule_value.h"
#include "host/vdevice_interface.h"

struct HostStandIn;  // the stand-in host's own per-device state; the plug-in never touches it

class HVKVDevice : public VDeviceInterface {
  public:
    // Per-signal settings of the host's analog report service.
    struct BAOSetting {
        bool abs_enabled;                // report on an absolute change
        float abs_delta;                 // that change, in the value's own terms
        bool pct_enabled;                // report on a relative change
        float pct_delta;                 // that change, in percent of last_value
        bool period_enabled;             // report periodically
        float period_minutes;            // the period, in minutes
        std::uint32_t last_report_time;  // time of the last report, in seconds of time()
        float last_value;                // value sent with the last report
    };

    // Builds the host's bookkeeping for one device.
    HVKVDevice();
    ~HVKVDevice() override;
    HVKVDevice(const HVKVDevice&) = delete;
    HVKVDevice& operator=(const HVKVDevice&) = delete;

    // The host's own answer to a control request; the device hands it the codes it does not
    // answer itself, arguments unchanged, and returns its result as it is.
    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                        int& outLen) override;

    // Resets the host's per-cycle state of the device; the end of every cycle calls it once.
    virtual void Reset();
    // The host's set-up of a device under `parent`, with its data id and configuration.
    virtual bool InitV(HVKVDevice* parent, unsigned int id, const Json::Value& config);
    // The host's set-up of a device under `controller`, with its data id and configuration.
    virtual bool Init(std::weak_ptr<HVKController> controller, unsigned int id,
                      const Json::Value& config);
    // The host hands the device its settings document, which stays the host's.
    virtual int InitSetting(const Json::Value& document);
    // Whether this device serves devices of type text `type`.
    virtual bool IsSupportDevice(const std::string& type) const;
    // This kind of device has no child devices.
    virtual std::shared_ptr<VDeviceInterface> GetChildVDevice(unsigned int index) {
        (void)index;
        return std::shared_ptr<VDeviceInterface>();
    }
    // No child devices: the list is empty.
    virtual std::vector<std::shared_ptr<VDeviceInterface>> GetAllChildVDevices() {
        return std::vector<std::shared_ptr<VDeviceInterface>>();
    }
    // Publishes `length` bytes at `data` under `id`; the device passes its whole record with
    // `flag` false, and the record stays the device's.
    virtual bool SendSP(int id, const unsigned char* data, unsigned int length, bool flag);
    // A pause of `ms` milliseconds on the line ahead of the next request; the device puts 500
    // before every request.
    virtual bool SendDelayData(int ms);
    // Sets digital output `channel` to `value`; inherited, never called by the plug-in.
    virtual bool SendDoData(int channel, char value);
    // Reads digital input `channel`; inherited, never called by the plug-in.
    virtual int ReadDi(int channel);
    // Reads analog input `channel`; inherited, never called by the plug-in.
    virtual float ReadAi(int channel);
    // The published value `name` under `id`, as text; inherited, never called by the plug-in.
    virtual std::string Get_SP_Value(unsigned int id, const std::string& name);

    // Runs the host's rule batch (the device's ruleValues_, which the device empties after the
    // call); the result is OR-ed into reportFlag_.
    bool DoBatchCheckThreshold(const std::vector<rule_value>& rules);
    // Stores `length` bytes at `data` as the device's history; the device passes its whole
    // record, which stays the device's.
    bool SaveDeviceHistory(const unsigned char* data, unsigned int length);
    // The host's threshold check of an analog signal: the rules of template `templateId` applied
    // to `value` of the signal named `signalName`; the device passes `flag` 1.
    bool CheckThreshold(const std::string& templateId, const std::string& signalName,
                        const float& value, int flag);
    // Reports alarm `alarmId` of `signal` as raised (`state` true) or cleared, with its `level`,
    // the value as text, a description and the report's `sequence` number. The hysteresis check
    // passes the signal name, the entry's alarm id, the value text and a description (empty
    // unless raised) with sequence 1; the alarm evaluation passes its alarm id twice, the alarm
    // name twice and checkSeq_.
    bool CheckThresholdBool(int level, const std::string& signal, const std::string& alarmId,
                            const std::string& valueText, const std::string& description,
                            bool state, unsigned short sequence);
    // Reports `value` of the analog signal `signalId`; the device calls it only once its report
    // rule over baoSettings_ has found a report due and recorded it there.
    bool CheckAOReport(const std::string& signalId, float value);

    // Report settings keyed by signal id or template id, filled by the host; the device adds a
    // signal's copy of its template's entry and updates last_value and last_report_time.
    std::map<std::string, BAOSetting> baoSettings_;
    std::uint16_t checkSeq_;               // sequence number of the next alarm report of a cycle
    boost::posix_time::ptime updateTime_;  // local time of the last end of cycle
    bool dataReady_;                       // set once the record holds a cycle's or cache's data
    std::vector<rule_value> ruleValues_;   // the host's rule batch, handed on and emptied per cycle
    bool reportFlag_;                      // cleared per cycle, then OR-ed with the batch's result
    // Alarm level and threshold value per threshold record name, filled by the host; the
    // alarm-identity settings load reads them with the inserting lookup, so a missing name is
    // added with 0.
    std::map<std::string, int> thresholdLevelMap_;
    std::map<std::string, float> thresholdValueMap_;

    // The stand-in host's call log and fault switches. A real host's header has no such member;
    // the plug-in never names it.
    std::unique_ptr<HostStandIn> hostStandIn_;
};
