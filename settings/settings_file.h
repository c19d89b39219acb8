#pragma once
// Settings-file mode: finds the device's settings file under ./ini/ and adds its "AI" and "ALARM"
// tables to the two maps.
#include <map>
#include <string>
#include <utility>

namespace kolvu_settings {

using AiSignalMap = std::map<std::string, std::pair<std::string, std::string>>;

// The first existing candidate path, or the empty text when none exists (logged).
std::string findSettingsFile(unsigned int dataId, const std::string& deviceType);

void loadSettingsFile(unsigned int dataId, const std::string& deviceType, AiSignalMap& aiSignalMap,
                      std::map<std::string, std::string>& alarmSignalIdMap);

}  // namespace kolvu_settings
