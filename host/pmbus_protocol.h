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
    // Builds the host bases of a device; the device's constructor runs after it.
    PMBusProtocol();
    // Ends the host bases, after the device's own members are gone.
    ~PMBusProtocol() override;

    // The protocol layer's reading of the settings document; the device's settings load ends
    // with it and returns its result unchanged.
    int InitSetting(const Json::Value& document) override;
    // Decodes bytes from the port and calls process_payload with reply_ set for each reply.
    int process(unsigned char* data, unsigned int length) override;
    // Called once per decoded reply, with reply_ pointing at it until the call returns; the
    // device answers 0 after the reply that ends its cycle and 1 otherwise.
    virtual int process_payload() = 0;
    // The layer's handling of a failed exchange; inherited, never called by the plug-in.
    virtual void process_error();

    // Frames and sends request `cmd` of `group` with no info field; its reply comes back later
    // through process_payload.
    void write_pmbus_cmd(unsigned char group, unsigned char cmd);
    // The same with the `length` info bytes at `data`, read during the call; the device sends one.
    void write_pmbus_cmd(unsigned char group, unsigned char cmd, const unsigned char* data,
                         int length);

    // The device's polling step (11 to 34), or the control code 310 or 320 that stopped a cycle.
    int step_;
    // The reply being handed to process_payload; the host's.
    const PMBusReply* reply_;
    // A protocol option byte whose meaning is the host's; the device's constructor sets 0x10.
    std::uint8_t pmbusFlag_;
};
