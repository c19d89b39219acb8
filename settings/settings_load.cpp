#include "settings/settings_load.h"

#include <climits>
#include <cstdlib>
#include <iostream>

namespace kolvu_settings {

namespace {

// Present: the member exists and is not an explicit null.
bool present(const Json::Value& member) {
    return !member.isNull();
}

// A base-10 integer from text as strtol reads it. The value saturates at the int range, as it
// does on the 32-bit controller where long and int are the same width, so a 64-bit build picks
// the same mode and level for an oversized number instead of a truncated one.
int integerOf(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

float floatOf(const std::string& text) {
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

}  // namespace

void readMode(const Json::Value& document, unsigned int dataId, int& mode) {
    const Json::Value& appSetting = document["appSetting"];
    if (!present(appSetting) || !appSetting.isObject()) return;
    const Json::Value& bMode = appSetting["b_mode"];
    if (!present(bMode)) return;
    mode = integerOf(bMode.asString());
    std::cout << "InitSetting " << dataId << " b_mode_:" << mode << std::endl;
}

void loadAlarmIdentities(const Json::Value& document, unsigned int dataId,
                         std::map<std::string, int>& thresholdLevelMap,
                         std::map<std::string, float>& thresholdValueMap,
                         std::map<std::string, std::string>& alarmIdentityMap,
                         std::map<std::string, std::string>& signalNameMap) {
    std::cout << "here 1" << std::endl;
    const Json::Value& records = document["thresholdSetting"];
    if (!present(records)) return;
    std::cout << "here 2" << std::endl;
    static const char* const identityKeys[] = {"NMAlarmID", "ID", "SignalNumber"};
    for (auto it = records.begin(); it != records.end(); ++it) {
        const std::string name = it.name();
        std::cout << "here " << name << std::endl;
        // Looked up by name again: for an array this is where jsoncpp raises its error.
        const Json::Value& record = records[name];
        if (!record.isObject()) continue;
        const Json::Value& signalName = record["SignalName"];
        if (present(signalName)) {
            // The entry exists before its text is read, so a failing read leaves it empty.
            std::string& slot = signalNameMap[name];
            slot = signalName.asString();
        }
        std::string identity;
        for (const char* key : identityKeys) {
            const Json::Value& part = record[key];
            if (present(part))
                identity += part.asString();
            else
                std::cout << dataId << " " << key << " is missing" << std::endl;
            identity += ";";
        }
        const int level = thresholdLevelMap[name];
        const float value = thresholdValueMap[name];
        std::cout << "vostel:" << name << ":" << identity << " level:" << level
                  << " value:" << static_cast<double>(value) << std::endl;
        alarmIdentityMap[name] = identity;
    }
}

void loadThresholdTable(const Json::Value& document, ThresholdMap& up, ThresholdMap& up2,
                        ThresholdMap& low, ThresholdMap& low2) {
    up.clear();
    up2.clear();
    low.clear();
    low2.clear();
    const Json::Value& records = document["thresholdSetting"];
    if (!present(records) || !records.isObject()) return;
    for (const Json::Value& record : records) {
        if (!record.isObject()) continue;
        const Json::Value& idMember = record["ID"];
        if (!present(idMember)) continue;
        const std::string id = idMember.asString();
        if (id.empty()) continue;
        const Json::Value& nameMember = record["SignalName"];
        if (!present(nameMember)) continue;
        const std::string signalName = nameMember.asString();
        if (signalName.empty()) continue;
        AddThresholdEntry(record, signalName, id, "UpValue", "UpReconverValue", "UpAlarmLevel",
                          "001", up);
        AddThresholdEntry(record, signalName, id, "Up2Value", "Up2ReconverValue", "Up2AlarmLevel",
                          "002", up2);
        AddThresholdEntry(record, signalName, id, "LowValue", "LowReconverValue", "LowAlarmLevel",
                          "003", low);
        AddThresholdEntry(record, signalName, id, "Low2Value", "Low2ReconverValue",
                          "Low2AlarmLevel", "004", low2);
    }
}

void AddThresholdEntry(const Json::Value& record, const std::string& signalName,
                       const std::string& id, const char* valueKey, const char* recoverKey,
                       const char* levelKey, const char* levelCode, ThresholdMap& map) {
    const Json::Value& valueMember = record[valueKey];
    const Json::Value& recoverMember = record[recoverKey];
    const Json::Value& levelMember = record[levelKey];
    if (!present(valueMember) || !present(recoverMember) || !present(levelMember)) return;
    // All three texts are read before anything is stored, so a failing read stores nothing.
    const std::string valueText = valueMember.asString();
    if (valueText.empty()) return;
    const std::string recoverText = recoverMember.asString();
    if (recoverText.empty()) return;
    const std::string levelText = levelMember.asString();
    if (levelText.empty()) return;
    map[signalName] = ThresholdEntry(id + levelCode, floatOf(valueText), floatOf(recoverText),
                                     false, integerOf(levelText));
}

}  // namespace kolvu_settings
