#pragma once
// The host's serial-port device base: it owns the port and the exchanges on it.
#include "host/enum_parity.h"
#include "host/hvk_vdevice.h"

class HVKSPDevice : public HVKVDevice {
  public:
    // Builds the serial layer of a device.
    HVKSPDevice();
    ~HVKSPDevice() override;

    // Resets the serial layer's per-cycle state; the end of every cycle calls it once.
    void Reset() override;
    // The host's set-up of the serial layer under `controller`, with the data id and configuration.
    bool Init(std::weak_ptr<HVKController> controller, unsigned int id,
              const Json::Value& config) override;

    // The host starts a polling cycle with this; the device's override calls it first.
    virtual int RefreshStatus();
    // Bytes that arrived on the port (the host's buffer), for the protocol layer to decode.
    virtual int process(unsigned char* data, unsigned int length);
    // Whether an exchange is under way on the port; inherited, never called by the plug-in.
    virtual bool IsProcessing();
    // Whether the line stopped answering; inherited, never called by the plug-in.
    virtual bool IsStalled();
    // Writes `length` bytes at `data` on the port; the device's requests go through the
    // protocol layer instead.
    virtual bool SendData(const unsigned char* data, unsigned int length);
    // As SendData, with the given `parity`; never called by the plug-in.
    virtual bool SendParityData(const unsigned char* data, unsigned int length, EnumParity parity);
    // Opens the device's serial port; the device calls it on control codes 310 and 320.
    virtual bool OpenPort();
    // Closes the serial port; never called by the plug-in, whose destructor leaves it to the host.
    virtual void ClosePort();

    int baudRate_;           // serial speed; the device's constructor sets 9600
    std::uint8_t portFlag_;  // port option byte, its meaning the host's; the constructor sets 1
};
