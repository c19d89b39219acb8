#include "device/kolvu.h"

int kolvu::DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                           int& outLen) {
    return HVKVDevice::DeviceIoControl(code, in, inLen, out, outCap, outLen);
}
