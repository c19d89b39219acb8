#include "settings/settings_file.h"

#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <iostream>
#include <locale>
#include <sstream>

#include "settings/settings_file_bounds.h"
#include "settings/settings_file_bytes.h"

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

// Parses INI text as read_ini parses a file it opens itself: in the global locale, and with its
// errors naming the file.
void parseIni(const std::string& text, const std::string& path, const std::locale& locale,
              boost::property_tree::ptree& tree) {
    using boost::property_tree::ini_parser_error;
    std::istringstream stream(text);
    stream.imbue(locale);
    try {
        boost::property_tree::ini_parser::read_ini(stream, tree);
    } catch (const ini_parser_error& error) {
        BOOST_PROPERTY_TREE_THROW(ini_parser_error(error.message(), path, error.line()));
    }
}

void readIni(const std::string& path, AiSignalMap& aiSignalMap,
             std::map<std::string, std::string>& alarmSignalIdMap) {
    using boost::property_tree::ini_parser_error;
    const SettingsFileBytes file = readSettingsFileBytes(path);
    if (!file.read()) BOOST_PROPERTY_TREE_THROW(ini_parser_error(file.refusal, path, 0));
    const std::locale locale;
    boost::property_tree::ptree tree;
    const IniKeyLimitLine limit = findIniKeyLimitLine(file.bytes, locale);
    if (limit.line != 0) {
        // Only the lines up to the one past the bound are parsed, so an error before it is
        // reported as a full parse would report it, in no more memory than a file at the bound.
        parseIni(file.bytes.substr(0, limit.prefixLength), path, locale, tree);
        BOOST_PROPERTY_TREE_THROW(
            ini_parser_error("more than 65536 keys in the settings file", path, limit.line));
    }
    parseIni(file.bytes, path, locale, tree);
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
    const SettingsFileBytes file = readSettingsFileBytes(path);
    if (!file.read()) throw YAML::BadFile(path);
    // The document is checked against its bounds as events before its tree is built: the tree
    // and the texts copied out of it are what a file of aliases or of many small nodes makes
    // large.
    std::istringstream stream(file.bytes);
    checkYamlBounds(stream);
    stream.clear();
    stream.seekg(0);
    // Const nodes: a lookup of a missing table must not add it to the document.
    const YAML::Node root = YAML::Load(stream);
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
