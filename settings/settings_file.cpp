#include "settings/settings_file.h"

#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <iostream>

namespace kolvu_settings {

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An "AI" value "id,name": split at the first ","; without one, id and name are the whole text.
std::pair<std::string, std::string> splitSignal(const std::string& value) {
    const std::string::size_type comma = value.find(',');
    if (comma == std::string::npos) return {value, value};
    return {value.substr(0, comma), value.substr(comma + 1)};
}

// An "ALARM" value: the alarm id is the text before the first ",".
std::string alarmIdOf(const std::string& value) {
    return value.substr(0, value.find(','));
}

void readIni(const std::string& path, AiSignalMap& aiSignalMap,
             std::map<std::string, std::string>& alarmSignalIdMap) {
    boost::property_tree::ptree tree;
    boost::property_tree::ini_parser::read_ini(path, tree);
    const boost::property_tree::ptree& root = tree;
    for (const auto& entry : root.get_child("AI"))
        aiSignalMap[entry.first] = splitSignal(entry.second.data());
    for (const auto& entry : root.get_child("ALARM")) {
        std::string& alarmId = alarmSignalIdMap[entry.first];
        alarmId = alarmIdOf(entry.second.data());
        std::cout << "alarmSignalIdMap_ " << entry.first << " : " << alarmId << std::endl;
    }
}

void readYaml(const std::string& path, AiSignalMap& aiSignalMap,
              std::map<std::string, std::string>& alarmSignalIdMap) {
    // Const nodes: a lookup of a missing table must not add it to the document.
    const YAML::Node root = YAML::LoadFile(path);
    const YAML::Node ai = root["AI"];
    if (ai.IsDefined()) {
        for (auto it = ai.begin(); it != ai.end(); ++it) {
            // The entry is made before the value is converted: a failing value leaves its key.
            auto& slot = aiSignalMap[it->first.as<std::string>()];
            slot = splitSignal(it->second.as<std::string>());
        }
    }
    const YAML::Node alarm = root["ALARM"];
    if (alarm.IsDefined()) {
        for (auto it = alarm.begin(); it != alarm.end(); ++it) {
            std::string& slot = alarmSignalIdMap[it->first.as<std::string>()];
            slot = alarmIdOf(it->second.as<std::string>());
        }
    }
}

}  // namespace

std::string findSettingsFile(unsigned int dataId, const std::string& deviceType) {
    const std::string id = boost::lexical_cast<std::string>(dataId);
    const std::string candidates[] = {
        "./ini/" + id + ".yaml",
        "./ini/" + id + ".ini",
        "./ini/" + deviceType + ".yaml",
        "./ini/" + deviceType + ".ini",
        "./ini/tersan/" + id + ".yaml",
        "./ini/tersan/" + id + ".ini",
        "./ini/tersan/" + deviceType + ".yaml",
        "./ini/tersan/" + deviceType + ".ini",
    };
    for (const std::string& candidate : candidates)
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    std::cout << "data_id:" << dataId << " model:" << deviceType << " b ini not found" << std::endl;
    return std::string();
}

void loadSettingsFile(unsigned int dataId, const std::string& deviceType, AiSignalMap& aiSignalMap,
                      std::map<std::string, std::string>& alarmSignalIdMap) {
    const std::string path = findSettingsFile(dataId, deviceType);
    std::cout << "parse ini/yaml filename:" << path << std::endl;
    if (path.empty()) return;
    if (endsWith(path, ".yaml"))
        readYaml(path, aiSignalMap, alarmSignalIdMap);
    else if (endsWith(path, ".ini"))
        readIni(path, aiSignalMap, alarmSignalIdMap);
    std::cout << "AI " << dataId << std::endl;
    for (const auto& entry : aiSignalMap)
        std::cout << "first:" << entry.first << " second:" << entry.second.first
                  << " name:" << entry.second.second << std::endl;
}

}  // namespace kolvu_settings
