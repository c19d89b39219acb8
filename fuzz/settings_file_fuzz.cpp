// Settings files in INI and YAML form, under any of the names the settings-file search tries,
// loaded through InitSetting in settings-file mode in a private working directory, then an end of
// cycle that evaluates the alarms against what was loaded.
//
// Input: one selector byte (which candidate name; whether a later candidate exists too), one kind
// byte (now and then a directory, a FIFO or a file one byte over the 4 MiB limit takes the
// candidate's name), then the file's bytes.
// Checks: anything but a regular file of at most 4 MiB fails as an unreadable file of its form
// does (INI's error at no line, YAML's BadFile) and changes neither map; otherwise only the
// settings parsers' errors leave InitSetting, each from its own form; a file that
// INI cannot parse changes neither map, a missing "AI" section changes neither, a missing "ALARM"
// section leaves the alarm map alone; entries loaded before stay; split values hold no ","; a
// later candidate is never read; the end of cycle throws nothing and reports exactly the alarms
// that have a non-empty id.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "settings/settings_file_bytes.h"

namespace {

using kolvu_fuzz::Bytes;
using kolvu_fuzz::SettingsError;

// The data id is 12, the device type "kolvu": the search order of the settings file.
const char* const candidates[] = {
    "ini/12.yaml",        "ini/12.ini",        "ini/kolvu.yaml",        "ini/kolvu.ini",
    "ini/tersan/12.yaml", "ini/tersan/12.ini", "ini/tersan/kolvu.yaml", "ini/tersan/kolvu.ini",
};
constexpr int CANDIDATE_COUNT = 8;
constexpr std::uint8_t LATER_FILE = 1 << 3;

// The kind byte's values that put something other than a regular file of at most 4 MiB in place.
constexpr std::uint8_t KIND_DIRECTORY = 'D';
constexpr std::uint8_t KIND_FIFO = 'F';
constexpr std::uint8_t KIND_OVERSIZE = 'O';

// A file that loads cleanly in either form, marking every map it reaches.
const char* const DECOY_KEY = "decoy-0x5f3a";

void prepareWorkingDirectory(int* argc, char*** argv) {
    kolvu_fuzz::enterWorkingDirectory(argc, argv, "kolvu-settings-file-fuzz");
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void writeFile(const char* path, const std::vector<unsigned char>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void writeDecoy(int index) {
    const std::string path = candidates[index];
    const std::string text =
        endsWith(path, ".ini")
            ? std::string("[AI]\n") + DECOY_KEY + "=D1,decoy\n[ALARM]\n" + DECOY_KEY + "=D2\n"
            : std::string("AI:\n  ") + DECOY_KEY + ": D1,decoy\nALARM:\n  " + DECOY_KEY + ": D2\n";
    writeFile(path.c_str(), std::vector<unsigned char>(text.begin(), text.end()));
}

// Puts the candidate in place as the kind byte says; false when it is a regular file that may be
// read.
bool placeCandidate(const char* path, std::uint8_t kind, std::vector<unsigned char> content) {
    switch (kind) {
        case KIND_DIRECTORY:
            std::filesystem::create_directory(path);
            return true;
        case KIND_FIFO:
            FUZZ_CHECK(mkfifo(path, 0600) == 0);
            return true;
        case KIND_OVERSIZE:
            content.resize(kolvu_settings::SETTINGS_FILE_LIMIT + 1, '\n');
            writeFile(path, content);
            return true;
        default:
            writeFile(path, content);
            return false;
    }
}

// InitSetting on a file that must not be read: true when it failed as an unreadable file of its
// form does.
bool refusedAsUnreadable(kolvu& device, const Json::Value& document, bool iniForm) {
    try {
        device.InitSetting(document);
    } catch (const YAML::BadFile&) {
        return !iniForm;
    } catch (const boost::property_tree::ini_parser_error& error) {
        return iniForm && error.line() == 0;
    } catch (...) {
        kolvu_fuzz::unexpected("InitSetting");
    }
    return false;
}

int expectedAlarmReports(const std::map<std::string, std::string>& alarmSignalIdMap) {
    int count = 0;
    for (const AlarmSignal& row : alarmSignalTable) {
        const auto found = alarmSignalIdMap.find(row.alarm_name);
        if (found != alarmSignalIdMap.end() && !found->second.empty()) ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kolvu_fuzz::silenceDiagnostics();
    prepareWorkingDirectory(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    const std::uint8_t selector = bytes.byte();
    const int index = selector % CANDIDATE_COUNT;
    const std::string path = candidates[index];
    const bool iniForm = endsWith(path, ".ini");

    const std::uint8_t kind = bytes.byte();

    for (const char* candidate : candidates) std::filesystem::remove(candidate);
    const std::vector<unsigned char> content = bytes.rest();
    const bool refused = placeCandidate(path.c_str(), kind, content);
    // The fuzzer learns the decoy's key from the comparisons below; a file that holds it itself
    // proves nothing about which file was read.
    const std::string text(content.begin(), content.end());
    const bool decoyKeyInFile = text.find(DECOY_KEY) != std::string::npos;
    if ((selector & LATER_FILE) && index + 1 < CANDIDATE_COUNT)
        writeDecoy(index + 1 + (selector >> 4) % (CANDIDATE_COUNT - index - 1));

    auto device = makeDevice(CallRecording::off);
    device->dataId_ = 12;
    device->aiSignalMap_["PRE"] = {"P1", "pre"};
    device->alarmSignalIdMap_["PRE"] = "X";
    device->alarmSignalIdMap_[alarmSignalTable[0].alarm_name] = "A0";
    const auto aiBefore = device->aiSignalMap_;
    const auto alarmsBefore = device->alarmSignalIdMap_;

    Json::Value document;
    document["appSetting"]["b_mode"] = 1;
    if (refused) {
        FUZZ_CHECK(refusedAsUnreadable(*device, document, iniForm));
        FUZZ_CHECK(device->aiSignalMap_ == aiBefore);
        FUZZ_CHECK(device->alarmSignalIdMap_ == alarmsBefore);
        return 0;
    }
    const SettingsError error = kolvu_fuzz::settingsLoad([&] { device->InitSetting(document); });
    FUZZ_CHECK(device->b_mode_ == kolvu_settings::MODE_SETTINGS_FILE);
    if (!decoyKeyInFile) {
        FUZZ_CHECK(device->aiSignalMap_.count(DECOY_KEY) == 0);
        FUZZ_CHECK(device->alarmSignalIdMap_.count(DECOY_KEY) == 0);
    }
    switch (error) {
        case SettingsError::none:
            break;
        case SettingsError::ini_parser:
            FUZZ_CHECK(iniForm);
            FUZZ_CHECK(device->aiSignalMap_ == aiBefore);
            FUZZ_CHECK(device->alarmSignalIdMap_ == alarmsBefore);
            return 0;
        case SettingsError::ptree_bad_path:
            FUZZ_CHECK(iniForm);
            FUZZ_CHECK(device->alarmSignalIdMap_ == alarmsBefore);
            return 0;
        case SettingsError::yaml:
            FUZZ_CHECK(!iniForm);
            return 0;
        case SettingsError::json:
        case SettingsError::ptree_other:
            kolvu_fuzz::fail("unexpected error type from a settings file", __FILE__, __LINE__);
    }

    // Entries of earlier loads stay; each value was split at its first ",".
    FUZZ_CHECK(device->aiSignalMap_.count("PRE") == 1);
    FUZZ_CHECK(device->alarmSignalIdMap_.count("PRE") == 1);
    for (const auto& entry : device->aiSignalMap_)
        FUZZ_CHECK(entry.second.first.find(',') == std::string::npos);
    for (const auto& entry : device->alarmSignalIdMap_)
        FUZZ_CHECK(entry.second.find(',') == std::string::npos);

    // One end of cycle: every alarm with an id is reported, no analog value is there to check.
    standin::HostCallLog& log = standin::callLog(*device);
    log.setRecording(true);
    std::vector<unsigned char> image(kolvu_fuzz::RECORD_SIZE);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i % 3);
    kolvu_fuzz::noThrow("LoadFromCache", [&] {
        FUZZ_CHECK(device->LoadFromCache(image.data(), static_cast<int>(image.size())));
    });
    const std::vector<std::string> names = log.names();
    FUZZ_CHECK(std::count(names.begin(), names.end(), "CheckThresholdBool") ==
               expectedAlarmReports(device->alarmSignalIdMap_));
    FUZZ_CHECK(std::count(names.begin(), names.end(), "CheckThreshold") == 0);
    FUZZ_CHECK(device->jsonData_.isObject());
    for (const auto& entry : device->aiSignalMap_)
        FUZZ_CHECK(device->jsonData_.isMember(entry.first));
    return 0;
}
