#pragma once
// Root of the host's device class chain. The host reaches a device only through this virtual
// table. The inline bodies below are the ones the host's own declarations give; the plug-in
// compiles them into itself.
#include <stdexcept>
#include <string>

class VDeviceInterface {
  public:
    // Builds the root with the host's initial data id, type text and database flag.
    VDeviceInterface();

    // The host asks for the value `name` under `id`; a device that has none answers with
    // std::out_of_range, whose text is the reason. By default no value is ready.
    virtual double Get_Value(unsigned int id, const std::string& name) const {
        (void)id;
        (void)name;
        throw std::out_of_range("数据未就绪");
    }
    // A cache image handed over as a string goes to the pointer form.
    virtual bool LoadFromCache(const std::string& image) {
        return LoadFromCache(reinterpret_cast<const unsigned char*>(image.data()),
                             static_cast<int>(image.size()));
    }
    // The host hands the device a cache image of its data: `length` bytes at `image`, the host's
    // and read only during the call; true when the device took it.
    virtual bool LoadFromCache(const unsigned char* image, int length) = 0;
    // The data id that the host gave this device.
    virtual unsigned int DataId() const { return dataId_; }
    // The device's type text; the reference lives as long as the device.
    virtual const std::string& DeviceType() const { return deviceType_; }
    // A control request: `inLen` bytes of body at `in` (the host's, read only during the call),
    // room for `outCap` bytes at `out`; the device sets `outLen` to the bytes it wrote, and the
    // result goes back to whoever made the request.
    virtual int DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                                int& outLen) = 0;
    // The end of a data cycle: the device stamps, publishes and stores what it gathered.
    virtual void RoundDone() = 0;
    // Whether the host keeps this device's data in the controller's database: the host's flag.
    virtual bool UseControllerDb() { return useControllerDb_; }
    // The host deletes a device through this destructor.
    virtual ~VDeviceInterface();

    unsigned int dataId_;     // set by the host; read through DataId()
    std::string deviceType_;  // set by the device's constructor; read through DeviceType()
    bool useControllerDb_;    // set by the host; the plug-in never writes it
};
