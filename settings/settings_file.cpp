#include "settings/settings_file.h"

#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <iostream>
#include <locale>
#include <sstream>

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

void readIni(const std::string& path, AiSignalMap& aiSignalMap,
             std::map<std::string, std::string>& alarmSignalIdMap) {
    using boost::property_tree::ini_parser_error;
    const SettingsFileBytes file = readSettingsFileBytes(path);
    if (!file.read()) BOOST_PROPERTY_TREE_THROW(ini_parser_error(file.refusal, path, 0));
    // Parsed as read_ini parses a file it opens itself: in the global locale, and with its errors
    // naming the file.
    std::istringstream stream(file.bytes);
    stream.imbue(std::locale());
    boost::property_tree::ptree tree;
    try {
        boost::property_tree::ini_parser::read_ini(stream, tree);
    } catch (const ini_parser_error& error) {
        BOOST_PROPERTY_TREE_THROW(ini_parser_error(error.message(), path, error.line()));
    }
    const boost::property_tree::ptree& root = tree;
    for (const auto& entry : root.get_child("AI"))
        aiSignalMap[entry.first] = splitSignal(entry.second.data());
    for (const auto& entry : root.get_child("ALARM")) {
        std::string& alarmId = alarmSignalIdMap[entry.first];
        alarmId = alarmIdOf(entry.second.data());
        std::cout << "alarmSignalIdMap_ " << entry.first << " : " << alarmId << std::endl;
    }
}

// The texts one YAML file may store in the two maps (keys, ids and names, summed over its
// entries): the file's own size bound. An alias repeats its anchor's text at no cost in the file,
// so without this bound a 1 MB file could store gigabytes. Without aliases every text comes from
// the file's own bytes, except that a value without a "," is both id and name and an empty value
// reads "null" twice: only a file of megabytes of such values comes near the limit, where settings
// files are about 100 KB.
constexpr std::size_t YAML_STORED_TEXT_LIMIT = SETTINGS_FILE_LIMIT;

class StoredTextBudget {
  public:
    // Counts one entry's stored texts; the entry that would pass the limit fails at its key.
    void take(const YAML::Node& key, std::size_t size) {
        if (size > YAML_STORED_TEXT_LIMIT - used_)
            throw YAML::Exception(key.Mark(),
                                  "the settings file stores more than 4194304 bytes of text");
        used_ += size;
    }

  private:
    std::size_t used_ = 0;
};

void readYaml(const std::string& path, AiSignalMap& aiSignalMap,
              std::map<std::string, std::string>& alarmSignalIdMap) {
    const SettingsFileBytes file = readSettingsFileBytes(path);
    if (!file.read()) throw YAML::BadFile(path);
    // Const nodes: a lookup of a missing table must not add it to the document.
    const YAML::Node root = YAML::Load(file.bytes);
    StoredTextBudget budget;
    const YAML::Node ai = root["AI"];
    if (ai.IsDefined()) {
        for (auto it = ai.begin(); it != ai.end(); ++it) {
            // The entry is made before the value is converted: a failing value, or one that
            // passes the budget, leaves its key.
            const std::string key = it->first.as<std::string>();
            auto& slot = aiSignalMap[key];
            std::pair<std::string, std::string> signal = splitSignal(it->second.as<std::string>());
            budget.take(it->first, key.size() + signal.first.size() + signal.second.size());
            slot = std::move(signal);
        }
    }
    const YAML::Node alarm = root["ALARM"];
    if (alarm.IsDefined()) {
        for (auto it = alarm.begin(); it != alarm.end(); ++it) {
            const std::string key = it->first.as<std::string>();
            std::string& slot = alarmSignalIdMap[key];
            std::string alarmId = alarmIdOf(it->second.as<std::string>());
            budget.take(it->first, key.size() + alarmId.size());
            slot = std::move(alarmId);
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
