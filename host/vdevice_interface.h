#pragma once
// Root of the host's device class chain. The inline bodies below are the ones the host's own
// declarations give; the plug-in compiles them into itself.
#include <stdexcept>
#include <string>

class VDeviceInterface {
  public:
    VDeviceInterface();

    // The device supports no variable by default.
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
    virtual bool LoadFromCache(const unsigned char* image, int length) = 0;
    virtual unsigned int DataId() const { return dataId_; }
    virtual const std::string& DeviceType() const { return deviceType_; }
    virtual int DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                                int& outLen) = 0;
    virtual void RoundDone() = 0;
    virtual bool UseControllerDb() { return useControllerDb_; }
    virtual ~VDeviceInterface();

    unsigned int dataId_;
    std::string deviceType_;
    bool useControllerDb_;
};
