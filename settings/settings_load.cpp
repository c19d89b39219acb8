#include "settings/settings_load.h"

namespace kolvu_settings {

void readMode(const Json::Value&, unsigned int, int&) {}

void loadAlarmIdentities(const Json::Value&, unsigned int, std::map<std::string, int>&,
                         std::map<std::string, float>&, std::map<std::string, std::string>&,
                         std::map<std::string, std::string>&) {}

void loadThresholdTable(const Json::Value&, ThresholdMap&, ThresholdMap&, ThresholdMap&,
                        ThresholdMap&) {}

void AddThresholdEntry(const Json::Value&, const std::string&, const std::string&, const char*,
                       const char*, const char*, const char*, ThresholdMap&) {}

}  // namespace kolvu_settings
