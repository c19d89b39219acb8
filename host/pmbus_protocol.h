#pragma once
// The host's protocol layer for the power system's serial protocol: it frames requests, decodes
// replies and hands each decoded reply to the device's process_payload.
#include <cstdint>

#include "host/hvk_spdevice.h"

// A decoded reply: the length field counts two per info byte; the info bytes follow it.
struct PMBusReply {
    std::uint16_t length;
    unsigned char info[32768];
};

class PMBusProtocol : public HVKSPDevice {
  public:
    PMBusProtocol();
    ~PMBusProtocol() override;

    int InitSetting(const Json::Value& document) override;
    int process(unsigned char* data, unsigned int length) override;
    virtual int process_payload() = 0;
    virtual void process_error();

    void write_pmbus_cmd(unsigned char group, unsigned char cmd);
    void write_pmbus_cmd(unsigned char group, unsigned char cmd, const unsigned char* data,
                         int length);

    int step_;
    const PMBusReply* reply_;
    std::uint8_t pmbusFlag_;
};
