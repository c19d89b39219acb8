// The host's settings document through InitSetting, in every settings mode, with the host's
// level and value maps filled or empty, followed by end-of-cycle checks over values that the host
// writes into the current-value document.
//
// Input: one flag byte, then the document as JSON text (inputs that do not parse are skipped).
// Checks: InitSetting raises nothing but jsoncpp's errors (the settings file of settings-file mode
// is a fixed, valid one here); the host's document is never changed; what a load stores is well
// formed, and a repeated load leaves every threshold entry lowered; the ends of cycle that follow
// throw nothing.
#include <json/reader.h>

#include <cstring>
#include <fstream>
#include <string>

#include "fuzz_support.h"

namespace {

using kolvu_fuzz::Bytes;
using kolvu_fuzz::SettingsError;

constexpr int modes[] = {kolvu_settings::MODE_SETTINGS_FILE, kolvu_settings::MODE_ALARM_IDENTITY,
                         kolvu_settings::MODE_THRESHOLD_TABLE, 0};

enum Flags : std::uint8_t {
    HOST_MAPS = 1 << 2,    // the host has level and value entries for the records
    RUN_CYCLES = 1 << 3,   // two ends of cycle after each load
    LOAD_TWICE = 1 << 4,   // the same document loaded again after the cycles
    NEAR_VALUES = 1 << 5,  // values just across each stored threshold
};

// Settings-file mode needs a file: a small valid one, with analog signals the document's
// "values" member can feed and a few alarm names.
void prepareWorkingDirectory(int* argc, char*** argv) {
    kolvu_fuzz::enterWorkingDirectory(argc, argv, "kolvu-settings-document-fuzz");
    std::ofstream ini("ini/kolvu.ini");
    ini << "[AI]\nV1=S0001,Volt\nV2=S0002\nI1=S0103,Amp,extra\n[ALARM]\n";
    for (std::size_t i = 0; i < alarmSignalTable.size(); i += 97)
        ini << alarmSignalTable[i].alarm_name << "=A" << i << ",x\n";
}

bool checkThresholdMap(const ThresholdMap& map, const char* code) {
    for (const auto& item : map) {
        if (item.first.empty()) return false;
        const std::string& id = std::get<threshold_field::alarm_id>(item.second);
        if (id.size() <= 3 || id.compare(id.size() - 3, 3, code) != 0) return false;
        if (std::get<threshold_field::active>(item.second)) return false;
    }
    return true;
}

void checkLoaded(const kolvu& device) {
    FUZZ_CHECK(checkThresholdMap(device.upThresholdMap_, "001"));
    FUZZ_CHECK(checkThresholdMap(device.up2ThresholdMap_, "002"));
    FUZZ_CHECK(checkThresholdMap(device.lowThresholdMap_, "003"));
    FUZZ_CHECK(checkThresholdMap(device.low2ThresholdMap_, "004"));
    for (const auto& item : device.alarmIdentityMap_) {
        // The three parts always come with their ";" each.
        FUZZ_CHECK(!item.second.empty() && item.second.back() == ';');
        FUZZ_CHECK(device.thresholdLevelMap_.count(item.first) == 1);
        FUZZ_CHECK(device.thresholdValueMap_.count(item.first) == 1);
    }
}

// The host's values: the numeric and null members of the document's "values" object and, with
// NEAR_VALUES, a value just beyond every stored threshold, written through the 803 address.
void writeValues(kolvu& device, const Json::Value& document, bool nearValues, float offset) {
    Json::Value* values = nullptr;
    int outLen = 0;
    kolvu_fuzz::noThrow("DeviceIoControl", [&] {
        device.DeviceIoControl(IOCTL_JSON_OBJECT, nullptr, 0, &values, sizeof values, outLen);
    });
    if (document.isObject()) {
        const Json::Value& given = document["values"];
        if (given.isObject()) {
            for (auto it = given.begin(); it != given.end(); ++it)
                if (it->isNumeric() || it->isNull()) (*values)[it.name()] = *it;
        }
    }
    if (!nearValues) return;
    for (const ThresholdMap* map : {&device.upThresholdMap_, &device.up2ThresholdMap_,
                                    &device.lowThresholdMap_, &device.low2ThresholdMap_}) {
        for (const auto& item : *map) {
            const float threshold = std::get<threshold_field::threshold>(item.second);
            (*values)[item.first] = static_cast<double>(threshold) + offset;
        }
    }
}

void endOfCycle(kolvu& device) {
    static const std::vector<unsigned char> image(kolvu_fuzz::RECORD_SIZE, 1);
    kolvu_fuzz::noThrow("LoadFromCache", [&] {
        FUZZ_CHECK(device.LoadFromCache(image.data(), static_cast<int>(image.size())));
    });
}

// Two ends of cycle, with values first above and then below every threshold.
void cycles(kolvu& device, const Json::Value& document, bool nearValues) {
    writeValues(device, document, nearValues, 0.5f);
    endOfCycle(device);
    writeValues(device, document, nearValues, -0.5f);
    endOfCycle(device);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kolvu_fuzz::silenceDiagnostics();
    prepareWorkingDirectory(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    const std::uint8_t flags = bytes.byte();
    const std::vector<unsigned char> text = bytes.rest();
    const char* begin = reinterpret_cast<const char*>(text.data());

    Json::Value document;
    try {
        Json::Reader reader;
        if (!reader.parse(begin, begin + text.size(), document, false)) return 0;
    } catch (const Json::Exception&) {
        return 0;
    }
    const Json::Value original = document;
    const Json::Value& doc = document;  // const lookups only: they add nothing

    auto device = makeDevice(CallRecording::off);
    device->dataId_ = 77;
    device->b_mode_ = modes[flags & 3];
    if (flags & HOST_MAPS) {
        const Json::Value& records =
            doc.isObject() ? doc["thresholdSetting"] : Json::Value::nullSingleton();
        if (records.isObject()) {
            int level = 1;
            for (const std::string& name : records.getMemberNames()) {
                device->thresholdLevelMap_[name] = level;
                device->thresholdValueMap_[name] = 1.5f * static_cast<float>(level);
                ++level;
            }
        }
        device->thresholdLevelMap_["unrelated"] = -1;
    }

    const bool hasMode =
        doc.isObject() && doc["appSetting"].isObject() && !doc["appSetting"]["b_mode"].isNull();
    const int modeBefore = device->b_mode_;
    const auto load = [&] { return kolvu_fuzz::settingsLoad([&] { device->InitSetting(doc); }); };
    SettingsError error = load();
    FUZZ_CHECK(error == SettingsError::none || error == SettingsError::json);
    FUZZ_CHECK(document == original);
    FUZZ_CHECK(device->data_.data_id == 77);
    if (!hasMode) FUZZ_CHECK(device->b_mode_ == modeBefore);
    if (error != SettingsError::none) return 0;
    checkLoaded(*device);

    if (flags & RUN_CYCLES) cycles(*device, doc, flags & NEAR_VALUES);
    if (flags & LOAD_TWICE) {
        // A repeated load replaces every entry whole: whatever the cycles raised waits to be
        // decided afresh.
        error = load();
        FUZZ_CHECK(error == SettingsError::none);
        FUZZ_CHECK(document == original);
        checkLoaded(*device);
        if (flags & RUN_CYCLES) cycles(*device, doc, flags & NEAR_VALUES);
    }
    return 0;
}
