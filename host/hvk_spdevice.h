#pragma once
// The host's serial-port device base.
#include "host/enum_parity.h"
#include "host/hvk_vdevice.h"

class HVKSPDevice : public HVKVDevice {
  public:
    HVKSPDevice();
    ~HVKSPDevice() override;

    void Reset() override;
    bool Init(std::weak_ptr<HVKController> controller, unsigned int id,
              const Json::Value& config) override;

    virtual int RefreshStatus();
    virtual int process(unsigned char* data, unsigned int length);
    virtual bool IsProcessing();
    virtual bool IsStalled();
    virtual bool SendData(const unsigned char* data, unsigned int length);
    virtual bool SendParityData(const unsigned char* data, unsigned int length, EnumParity parity);
    virtual bool OpenPort();
    virtual void ClosePort();

    int baudRate_;
    std::uint8_t portFlag_;
};
