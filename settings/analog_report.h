#pragma once
// The analog report rule over the host's per-signal report settings.
#include <map>
#include <string>

#include "host/hvk_vdevice.h"

namespace kolvu_settings {

// Reports `value` through the host's CheckAOReport when the signal's settings (or a copy of its
// template's) say it is due; true when a report was made.
bool checkAnalogReport(std::map<std::string, HVKVDevice::BAOSetting>& settings,
                       const std::string& templateId, const std::string& signalId, float value,
                       HVKVDevice& host);

}  // namespace kolvu_settings
