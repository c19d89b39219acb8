#pragma once
// The host's virtual-device base: publishing, history, the check and report services and the
// bookkeeping members that a device plug-in reads and writes.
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
        bool abs_enabled;
        float abs_delta;
        bool pct_enabled;
        float pct_delta;
        bool period_enabled;
        float period_minutes;
        std::uint32_t last_report_time;
        float last_value;
    };

    HVKVDevice();
    ~HVKVDevice() override;
    HVKVDevice(const HVKVDevice&) = delete;
    HVKVDevice& operator=(const HVKVDevice&) = delete;

    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                        int& outLen) override;

    virtual void Reset();
    virtual bool InitV(HVKVDevice* parent, unsigned int id, const Json::Value& config);
    virtual bool Init(std::weak_ptr<HVKController> controller, unsigned int id,
                      const Json::Value& config);
    virtual int InitSetting(const Json::Value& document);
    virtual bool IsSupportDevice(const std::string& type) const;
    // This kind of device has no child devices.
    virtual std::shared_ptr<VDeviceInterface> GetChildVDevice(unsigned int index) {
        (void)index;
        return std::shared_ptr<VDeviceInterface>();
    }
    virtual std::vector<std::shared_ptr<VDeviceInterface>> GetAllChildVDevices() {
        return std::vector<std::shared_ptr<VDeviceInterface>>();
    }
    virtual bool SendSP(int id, const unsigned char* data, unsigned int length, bool flag);
    virtual bool SendDelayData(int ms);
    virtual bool SendDoData(int channel, char value);
    virtual int ReadDi(int channel);
    virtual float ReadAi(int channel);
    virtual std::string Get_SP_Value(unsigned int id, const std::string& name);

    bool DoBatchCheckThreshold(const std::vector<rule_value>& rules);
    bool SaveDeviceHistory(const unsigned char* data, unsigned int length);
    bool CheckThreshold(const std::string& templateId, const std::string& signalName,
                        const float& value, int flag);
    bool CheckThresholdBool(int level, const std::string& first, const std::string& second,
                            const std::string& third, const std::string& fourth, bool state,
                            unsigned short sequence);
    bool CheckAOReport(const std::string& signalId, float value);

    std::map<std::string, BAOSetting> baoSettings_;
    std::uint16_t checkSeq_;
    boost::posix_time::ptime updateTime_;
    bool dataReady_;
    std::vector<rule_value> ruleValues_;
    bool reportFlag_;
    std::map<std::string, int> thresholdLevelMap_;
    std::map<std::string, float> thresholdValueMap_;

    std::unique_ptr<HostStandIn> hostStandIn_;
};
