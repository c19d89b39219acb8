#pragma once
// Reading the host settings document: the settings mode and the records of alarm-identity mode (3)
// and threshold-table mode (5). Settings-file mode (1) is in settings_file.h.
#include <json/value.h>

#include <map>
#include <string>

#include "settings/settings_mode.h"
#include "settings/threshold_entry.h"

namespace kolvu_settings {

// Sets `mode` from "appSetting"."b_mode" when the document carries it (its text as a base-10
// integer, held to the int range) and logs the "InitSetting " line; otherwise leaves it as it was.
void readMode(const Json::Value& document, unsigned int dataId, int& mode);

// Alarm-identity mode: adds the "thresholdSetting" records to the two identity maps, reading (and
// so creating) each record's entries of the host's level and value maps.
void loadAlarmIdentities(const Json::Value& document, unsigned int dataId,
                         std::map<std::string, int>& thresholdLevelMap,
                         std::map<std::string, float>& thresholdValueMap,
                         std::map<std::string, std::string>& alarmIdentityMap,
                         std::map<std::string, std::string>& signalNameMap);

// Threshold-table mode: empties the four maps, then fills them from the "thresholdSetting" records.
void loadThresholdTable(const Json::Value& document, ThresholdMap& up, ThresholdMap& up2,
                        ThresholdMap& low, ThresholdMap& low2);

// Stores one threshold of a record in `map` when the record has all three keys with non-empty
// texts.
void AddThresholdEntry(const Json::Value& record, const std::string& signalName,
                       const std::string& id, const char* valueKey, const char* recoverKey,
                       const char* levelKey, const char* levelCode, ThresholdMap& map);

}  // namespace kolvu_settings
