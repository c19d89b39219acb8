// Cache images of any length through both LoadFromCache forms, in every settings mode, with every
// alarm name mapped (the evaluation reads each state byte of the image), analog signals with the
// host's report settings taken from the image, and threshold entries over the host's values.
//
// Input: one flag byte, then the image (padded or cut to the record size when a flag says so).
// Checks: nothing is thrown; an image of any other length, or none, is refused and changes nothing;
// a whole image is taken byte for byte except the update time, which then holds the cycle time.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "settings/template_id.h"

namespace {

using kolvu_fuzz::Bytes;
using kolvu_fuzz::RECORD_SIZE;
using kolvu_fuzz::UPDATE_TIME_OFFSET;

constexpr int modes[] = {kolvu_settings::MODE_SETTINGS_FILE, kolvu_settings::MODE_ALARM_IDENTITY,
                         kolvu_settings::MODE_THRESHOLD_TABLE, 0};

enum Flags : std::uint8_t {
    STRING_FORM = 1 << 2,
    EXACT_SIZE = 1 << 3,  // pad or cut the image to the record size
    TWICE = 1 << 4,       // the same image again: hysteresis and report state carried over
    NO_IMAGE = 1 << 5,    // the pointer form without an image, with the image's length
};

float floatAt(const std::vector<unsigned char>& image, std::size_t offset) {
    float value = 0;
    if (offset + sizeof value <= image.size())
        std::memcpy(&value, image.data() + offset, sizeof value);
    return value;
}

// Settings that the host owns, drawn from the image's bytes so that every float (NaN, infinities,
// subnormals) reaches the analog report rule and the threshold checks.
void configure(kolvu& device, std::uint8_t flags, const std::vector<unsigned char>& image) {
    device.b_mode_ = modes[flags & 3];
    device.aiSignalMap_["V1"] = {"S0001001", "Volt"};
    device.aiSignalMap_["V2"] = {"S0002", "Volt2"};
    HVKVDevice::BAOSetting setting{};
    setting.abs_enabled = image.size() > 100 && (image[100] & 1);
    setting.abs_delta = floatAt(image, 104);
    setting.pct_enabled = image.size() > 100 && (image[100] & 2);
    setting.pct_delta = floatAt(image, 108);
    setting.period_enabled = image.size() > 100 && (image[100] & 4);
    setting.period_minutes = floatAt(image, 112);
    if (image.size() >= 120) std::memcpy(&setting.last_report_time, image.data() + 116, 4);
    setting.last_value = floatAt(image, 120);
    device.baoSettings_[kolvu_settings::templateIdOf("S0001001")] = setting;
    device.baoSettings_["S0002"] = setting;
    for (ThresholdMap* map : {&device.upThresholdMap_, &device.lowThresholdMap_})
        (*map)["V1"] = ThresholdEntry("T1", floatAt(image, 124), floatAt(image, 128), false, 1);
    device.up2ThresholdMap_["V2"] =
        ThresholdEntry("T2", floatAt(image, 132), floatAt(image, 136), false, 3);

    Json::Value* values = nullptr;
    int outLen = 0;
    device.DeviceIoControl(IOCTL_JSON_OBJECT, nullptr, 0, &values, sizeof values, outLen);
    (*values)["V1"] = static_cast<double>(floatAt(image, 140));
    (*values)["V2"] = static_cast<double>(floatAt(image, 144));
}

void load(kolvu& device, const std::vector<unsigned char>& image, bool stringForm, bool noImage) {
    std::vector<unsigned char> before(kolvu_fuzz::recordOf(device),
                                      kolvu_fuzz::recordOf(device) + RECORD_SIZE);
    const bool readyBefore = device.dataReady_;
    const auto timeBefore = device.updateTime_;
    bool accepted = false;
    kolvu_fuzz::noThrow("LoadFromCache", [&] {
        if (noImage) {
            accepted = device.LoadFromCache(nullptr, static_cast<int>(image.size()));
        } else if (stringForm) {
            const std::string text(image.begin(), image.end());
            accepted = static_cast<VDeviceInterface&>(device).LoadFromCache(text);
        } else {
            // Exactly the image's bytes: a read past them is a heap overflow.
            std::unique_ptr<unsigned char[]> copy(new unsigned char[image.size()]);
            if (!image.empty()) std::memcpy(copy.get(), image.data(), image.size());
            accepted = device.LoadFromCache(copy.get(), static_cast<int>(image.size()));
        }
    });
    const unsigned char* after = kolvu_fuzz::recordOf(device);
    if (noImage || image.size() != RECORD_SIZE) {
        FUZZ_CHECK(!accepted);
        FUZZ_CHECK(std::memcmp(before.data(), after, RECORD_SIZE) == 0);
        FUZZ_CHECK(device.dataReady_ == readyBefore);
        FUZZ_CHECK(device.updateTime_ == timeBefore);
        return;
    }
    FUZZ_CHECK(accepted);
    FUZZ_CHECK(device.dataReady_);
    FUZZ_CHECK(std::memcmp(image.data(), after, UPDATE_TIME_OFFSET) == 0);
    FUZZ_CHECK(!device.updateTime_.is_special());
    const ttime stamp = get_ttime(device.updateTime_);
    FUZZ_CHECK(std::memcmp(after + UPDATE_TIME_OFFSET, &stamp, sizeof stamp) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kolvu_fuzz::silenceDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    const std::uint8_t flags = bytes.byte();
    std::vector<unsigned char> image = bytes.rest();
    if (flags & EXACT_SIZE) image.resize(RECORD_SIZE, 0);

    auto device = makeDevice(CallRecording::off);
    const kolvu_fuzz::LentAlarmMap alarms(*device, 1);
    configure(*device, flags, image);
    load(*device, image, flags & STRING_FORM, (flags & NO_IMAGE) && !(flags & STRING_FORM));
    if (flags & TWICE) load(*device, image, !(flags & STRING_FORM), false);
    return 0;
}
