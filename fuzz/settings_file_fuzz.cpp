// Settings files in INI and YAML form, under any of the names the settings-file search tries,
// loaded through InitSetting in settings-file mode in a private working directory, then an end of
// cycle that evaluates the alarms against what was loaded.
//
// Input: one selector byte (which candidate name; whether a later candidate exists too), one kind
// byte (now and then a directory, a FIFO or a file one byte over the 4 MiB limit takes the
// candidate's name), then the file's bytes.
// Three kinds build the YAML file from the input instead, under a YAML candidate's name, for
// the bounds that 4 KB inputs never reach otherwise:
//   'A'  a text taken from the input, anchored, its aliases in a sequence that is itself aliased
//        many times, in "AI" entries and in "ALARM": up to 266 MB of expanded text,
//        optionally padded to within a byte of the 8 MiB text bound;
//   'N'  "AI" entries taken from the input and a flow sequence that brings the document to just
//        under, at or just over the 65,536-node bound;
//   'L'  the shared 4 MiB sample of 65,536 or 65,537 nodes, its first values taken from the
//        input (the sample is built once).
// A document near the node bound is slow to load: the two node kinds build one only for one
// input in 1024 ('N') or 8192 ('L'), by a hash of its bytes, and are ordinary files otherwise.
// Checks: anything but a regular file of at most 4 MiB fails as an unreadable file of its form
// does (INI's error at no line, YAML's BadFile) and changes neither map; otherwise only the
// settings parsers' errors leave InitSetting, each from its own form; a file that
// INI cannot parse changes neither map, a missing "AI" section changes neither, a missing "ALARM"
// section leaves the alarm map alone; entries loaded before stay; split values hold no ","; a
// later candidate is never read; the end of cycle throws nothing and reports exactly the alarms
// that have a non-empty id. A built file past a bound fails with a YAML::Exception that names the
// bound and changes neither map; one within the bounds loads and stores exactly its entries.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "settings/settings_file_bounds.h"
#include "settings/settings_file_bytes.h"
#include "support/settings_file_samples.h"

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
// The kind byte's values that build a YAML file near its bounds from the rest of the input.
constexpr std::uint8_t KIND_ALIASES = 'A';
constexpr std::uint8_t KIND_NODES = 'N';
constexpr std::uint8_t KIND_LARGE_NODES = 'L';

// A file that loads cleanly in either form, marking every map it reaches.
const char* const DECOY_KEY = "decoy-0x5f3a";

// A file built by one of the bounded kinds and what loading it must give.
struct BuiltFile {
    std::string text;
    const char* bound = nullptr;     // the bound's words in the error; nullptr: the file loads
    kolvu_settings::AiSignalMap ai;  // entries the load must store (all of them but for 'L')
    std::map<std::string, std::string> alarms;
};

const char* const NODE_BOUND = "more than 65536 YAML nodes";
const char* const TEXT_BOUND = "bytes of text once its aliases are expanded";

std::pair<std::string, std::string> splitSignal(const std::string& value) {
    const std::string::size_type comma = value.find(',');
    if (comma == std::string::npos) return {value, value};
    return {value.substr(0, comma), value.substr(comma + 1)};
}

// Bytes as printable ASCII, each as it stands inside a double-quoted YAML scalar.
std::string printable(const std::vector<unsigned char>& bytes, std::size_t from,
                      std::size_t count) {
    std::string text;
    for (std::size_t i = from; i < from + count && i < bytes.size(); ++i)
        text += static_cast<char>(' ' + bytes[i] % 95);
    return text;
}
std::string quoted(const std::string& text) {
    std::string yaml = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') yaml += '\\';
        yaml += c;
    }
    return yaml + "\"";
}

std::string aliasList(const char* alias, std::size_t count) {
    std::string list = "[";
    for (std::size_t i = 0; i < count; ++i) list += i == 0 ? alias : std::string(", ") + alias;
    return list + "]";
}

// Input: M, N, K, a padding flag, then the text T. The file anchors T, aliases it M times in the
// sequence U, aliases U N times, and gives T to K "AI" entries and one "ALARM" entry. With the
// padding flag's low bit set, a plain scalar of at most 64 KiB brings the expanded text to the
// bound plus (flag >> 1) % 3 - 1 bytes, where that is reachable.
BuiltFile aliasesFile(Bytes& bytes) {
    const std::size_t m = bytes.byte(), n = bytes.byte(), k = bytes.byte() % 64 + 1;
    const std::uint8_t padding = bytes.byte();
    const std::vector<unsigned char> rest = bytes.rest();
    const std::string t = printable(rest, 0, rest.size());
    BuiltFile file;
    file.text = "t: &t " + quoted(t) + "\nu: &u " + aliasList("*t", m) +
                "\nv: " + aliasList("*u", n) + "\nAI:\n";
    for (std::size_t i = 0; i < k; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "a%03zu", i);
        file.text += std::string("  ") + key + ": *t\n";
        file.ai[key] = splitSignal(t);
    }
    file.text += "ALARM:\n  k: *t\n";
    file.alarms["k"] = t.substr(0, t.find(','));
    // The keys t, u, v, AI, ALARM, k and the K keys of four bytes, then every copy of T.
    std::uint64_t total = 11 + 4 * k + t.size() * (1 + m + n * m + k + 1);
    const std::uint64_t limit = kolvu_settings::YAML_TEXT_LIMIT;
    if (padding & 1) {
        const std::uint64_t target = limit + (padding >> 1) % 3 - 1;
        if (total + 1 <= target && target - total - 1 <= 64 * 1024) {
            const std::uint64_t pad = target - total - 1;  // the key "p" is the 1
            file.text += "p: " + std::string(pad, 'p') + "\n";
            total = target;
        }
    }
    if (total > limit) file.bound = TEXT_BOUND;
    return file;
}

// Input: the node count's distance to the bound (-2 to +1), then texts for up to 128 "AI"
// entries of 32 bytes each. A flow sequence of items "0" fills the document up to that count.
BuiltFile nodesFile(Bytes& bytes) {
    const long delta = static_cast<long>(bytes.byte() % 4) - 2;
    const std::vector<unsigned char> rest = bytes.rest();
    const std::size_t entries = std::min<std::size_t>((rest.size() + 31) / 32, 128);
    BuiltFile file;
    file.text = "AI:\n";
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string value = printable(rest, 32 * i, 32);
        const std::string key = "n" + std::to_string(i);
        file.text += "  " + key + ": " + quoted(value) + "\n";
        file.ai[key] = splitSignal(value);
    }
    // The root map, "AI" and its map, two nodes per entry, "x" and its sequence, then the items.
    const std::size_t nodes = kolvu_settings::YAML_NODE_LIMIT + delta;
    const std::size_t items = nodes - 5 - 2 * entries;
    file.text += "x: [0";
    for (std::size_t i = 1; i < items; ++i) file.text += ",0";
    file.text += "]\n";
    if (nodes > kolvu_settings::YAML_NODE_LIMIT) file.bound = NODE_BOUND;
    return file;
}

// Input: the low bit picks 65,536 or 65,537 nodes; then the values of the first entries (117
// bytes each, letters and digits first, then "," "." and "_" too), written over the sample's so
// that its nodes stay as they are.
BuiltFile largeNodesFile(Bytes& bytes) {
    static const std::string atBound = settings_file_samples::yamlOfNodes(65536);
    static const std::string overBound = settings_file_samples::yamlOfNodes(65537);
    static const char alphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ,._";
    const bool over = bytes.byte() & 1;
    const std::vector<unsigned char> rest = bytes.rest();
    BuiltFile file;
    file.text = over ? overBound : atBound;
    // The sample's lines: "AI:\n", then 128-byte entries "  k00000: " and a 117-byte value.
    const std::size_t valueLength = 117;
    for (std::size_t line = 0; line * valueLength < rest.size(); ++line) {
        std::string value(file.text, 4 + 128 * line + 10, valueLength);
        for (std::size_t i = 0; i < valueLength && line * valueLength + i < rest.size(); ++i) {
            const unsigned char b = rest[line * valueLength + i];
            value[i] = alphabet[b % (i == 0 ? 62 : 65)];
        }
        file.text.replace(4 + 128 * line + 10, valueLength, value);
        file.ai[file.text.substr(4 + 128 * line + 2, 6)] = splitSignal(value);
    }
    if (over) file.bound = NODE_BOUND;
    return file;
}

// Whether the kind byte builds the file. A document at the node bound takes about a second to
// load in this build (the 4 MiB sample about five), thousands of times an ordinary input, so the
// node kinds build it only for the inputs whose bytes hash to a multiple of 1024 (of 8192 for the
// sample): a mutation of such an input reaches the bound now and then (libFuzzer runs an input
// again unchanged too) and is an ordinary file otherwise.
bool buildsFile(std::uint8_t kind, const std::uint8_t* data, std::size_t size) {
    if (kind == KIND_ALIASES) return true;
    if (kind != KIND_NODES && kind != KIND_LARGE_NODES) return false;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return (hash & (kind == KIND_NODES ? 0x3FFu : 0x1FFFu)) == 0;
}

BuiltFile buildFile(std::uint8_t kind, Bytes& bytes) {
    switch (kind) {
        case KIND_ALIASES:
            return aliasesFile(bytes);
        case KIND_NODES:
            return nodesFile(bytes);
        default:
            return largeNodesFile(bytes);
    }
}

// InitSetting on a built file: it fails at the file's bound, naming it, and changes neither map;
// or it loads and stores the file's entries.
void checkBuiltFileLoad(kolvu& device, const Json::Value& document, const BuiltFile& file,
                        const kolvu_settings::AiSignalMap& aiBefore,
                        const std::map<std::string, std::string>& alarmsBefore) {
    std::string error;
    try {
        device.InitSetting(document);
    } catch (const YAML::Exception& e) {
        error = e.what();
    } catch (...) {
        kolvu_fuzz::unexpected("InitSetting");
    }
    if (file.bound != nullptr) {
        FUZZ_CHECK(error.find(file.bound) != std::string::npos);
        FUZZ_CHECK(device.aiSignalMap_ == aiBefore);
        FUZZ_CHECK(device.alarmSignalIdMap_ == alarmsBefore);
        return;
    }
    if (!error.empty())
        std::fprintf(stderr, "a built file within the bounds failed: %s\n", error.c_str());
    FUZZ_CHECK(error.empty());
    for (const auto& entry : file.ai) {
        const auto found = device.aiSignalMap_.find(entry.first);
        FUZZ_CHECK(found != device.aiSignalMap_.end() && found->second == entry.second);
    }
    for (const auto& entry : file.alarms) {
        const auto found = device.alarmSignalIdMap_.find(entry.first);
        FUZZ_CHECK(found != device.alarmSignalIdMap_.end() && found->second == entry.second);
    }
}

void prepareWorkingDirectory(int* argc, char*** argv) {
    kolvu_fuzz::enterWorkingDirectory(argc, argv, "kolvu-settings-file-fuzz");
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void writeFile(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}
void writeFile(const char* path, const std::vector<unsigned char>& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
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
    const std::uint8_t kind = bytes.byte();
    // A built file is YAML: it takes the YAML name of the candidate's pair.
    const bool built = buildsFile(kind, data, size);
    const int index = (selector % CANDIDATE_COUNT) & (built ? ~1 : ~0);
    const std::string path = candidates[index];
    const bool iniForm = endsWith(path, ".ini");

    for (const char* candidate : candidates) std::filesystem::remove(candidate);
    const BuiltFile file = built ? buildFile(kind, bytes) : BuiltFile();
    const std::vector<unsigned char> content = bytes.rest();
    bool refused = false;
    if (built)
        writeFile(path.c_str(), file.text);
    else
        refused = placeCandidate(path.c_str(), kind, content);
    // The fuzzer learns the decoy's key from the comparisons below; a file that holds it itself
    // proves nothing about which file was read.
    const std::string raw(content.begin(), content.end());
    const std::string& text = built ? file.text : raw;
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
    SettingsError error = SettingsError::none;
    if (built)
        checkBuiltFileLoad(*device, document, file, aiBefore, alarmsBefore);
    else
        error = kolvu_fuzz::settingsLoad([&] { device->InitSetting(document); });
    FUZZ_CHECK(device->b_mode_ == kolvu_settings::MODE_SETTINGS_FILE);
    if (!decoyKeyInFile) {
        FUZZ_CHECK(device->aiSignalMap_.count(DECOY_KEY) == 0);
        FUZZ_CHECK(device->alarmSignalIdMap_.count(DECOY_KEY) == 0);
    }
    if (built && file.bound != nullptr) return 0;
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
