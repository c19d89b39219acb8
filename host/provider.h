#pragma once
// The host's provider chain: a plug-in hands the host providers, and each provider makes devices.

class VDeviceInterface;

class Provider {
  public:
    virtual ~Provider();
    // A new device that the caller owns and deletes through its virtual destructor.
    virtual VDeviceInterface* create() const = 0;
};

class HVKSPDeviceProvider : public Provider {
  public:
    ~HVKSPDeviceProvider() override;
};
