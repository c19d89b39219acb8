#pragma once
// The host's provider chain: a plug-in hands the host providers, and each provider makes devices.

class VDeviceInterface;

class Provider {
  public:
    // Providers belong to the host, which releases them through this destructor.
    virtual ~Provider();
    // A new device that the caller owns and deletes through its virtual destructor.
    virtual VDeviceInterface* create() const = 0;
};

// The provider base for devices on the host's serial line.
class HVKSPDeviceProvider : public Provider {
  public:
    ~HVKSPDeviceProvider() override;
};
