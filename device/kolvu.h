#pragma once
// The device object for one DC power system on the host's serial line.
#include "device/kolvu_data.h"
#include "device/zel_data_device.h"
#include "host/pmbus_protocol.h"

constexpr int KOLVU_RECORD_ID = 5156;  // the id under which the record is published

class kolvu : public ZelDataDevice<kolvu_Data_t, PMBusProtocol, KOLVU_RECORD_ID> {
  public:
    kolvu();
    ~kolvu() override;

    double Get_Value(unsigned int id, const std::string& name) const override;
    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                        int& outLen) override;
    int InitSetting(const Json::Value& document) override;
    int RefreshStatus() override;
    int process_payload() override;
    void RunCheckThreshold() override;

    int controlResult_ = -1;  // what the device answers to control codes it passes on
};
