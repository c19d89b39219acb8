#include "settings/analog_report.h"

namespace kolvu_settings {
bool checkAnalogReport(std::map<std::string, HVKVDevice::BAOSetting>&, const std::string&,
                       const std::string&, float, HVKVDevice&) {
    return false;
}
}  // namespace kolvu_settings
