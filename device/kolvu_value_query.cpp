#include "device/kolvu.h"

double kolvu::Get_Value(unsigned int id, const std::string& name) const {
    return VDeviceInterface::Get_Value(id, name);
}
