// Control requests: any code, any body (pointer, length, bytes), any output capacity, in either
// settings mode, after any document the host may have written through the 803 address.
//
// Input: code selector, flags, output capacity (signed 16-bit), then the body bytes.
// Checks: nothing is thrown; the output buffer (exactly outCap bytes, so AddressSanitizer sees any
// write past it) is written only as each code allows; 310 and 320 always stop the cycle and
// reach the host base only with all six arguments unchanged.
#include <json/reader.h>
#include <json/writer.h>

#include <climits>
#include <cstring>

#include "fuzz_support.h"
#include "settings/settings_mode.h"

namespace {

using kolvu_fuzz::Bytes;

constexpr int codes[] = {310, 320, 801, 803, 802, 0, -1, 311, 800, 804, 5156, INT_MIN, INT_MAX};
constexpr unsigned char FILL = 0xA5;

enum Flags : std::uint8_t {
    SETTINGS_FILE_MODE = 1 << 0,
    NULL_BODY = 1 << 1,
    NEGATIVE_BODY_LENGTH = 1 << 2,
    NULL_OUTPUT = 1 << 3,
    CYCLE_FIRST = 1 << 4,    // an end of cycle first, so that "更新时间" gets written
    HOST_DOCUMENT = 1 << 5,  // the host writes the parsed body through the 803 address first
    SECOND_CALL = 1 << 6,    // the same request once more (801 twice after one cycle)
};

// Whether 310 and 320 pass a body on only once it reads as a JSON object (or null), in the two
// modes this target sets.
struct BodyRule {
    int code;
    int mode;
    bool bodyTested;
};
constexpr BodyRule bodyRules[] = {
    {IOCTL_SIGNAL_A, kolvu_settings::MODE_SETTINGS_FILE, true},
    {IOCTL_SIGNAL_A, kolvu_settings::MODE_THRESHOLD_TABLE, true},
    {IOCTL_SIGNAL_B, kolvu_settings::MODE_SETTINGS_FILE, false},
    {IOCTL_SIGNAL_B, kolvu_settings::MODE_THRESHOLD_TABLE, true},
};

bool bodyTested(int code, int mode) {
    for (const BodyRule& rule : bodyRules)
        if (rule.code == code && rule.mode == mode) return rule.bodyTested;
    kolvu_fuzz::fail("no body rule for this code and mode", __FILE__, __LINE__);
}

bool untouchedFrom(const std::vector<unsigned char>& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i)
        if (out[i] != FILL) return false;
    return true;
}

// What the host does with the 803 address: it replaces the document with the parsed body. It keeps
// the document an object (its own values go into members), as the device's "更新时间" member needs.
void writeHostDocument(kolvu& device, const std::vector<unsigned char>& body) {
    Json::Value* document = nullptr;
    int outLen = 0;
    FUZZ_CHECK(device.DeviceIoControl(IOCTL_JSON_OBJECT, nullptr, 0, &document, sizeof document,
                                      outLen) == 0);
    FUZZ_CHECK(document == &device.jsonData_);
    const char* text = reinterpret_cast<const char*>(body.data());
    Json::Value parsed;
    Json::Reader reader;
    try {
        if (!reader.parse(text, text + body.size(), parsed, false)) return;
    } catch (const Json::Exception&) {
        return;  // nested deeper than the reader allows
    }
    if (parsed.isObject()) *document = parsed;
}

void request(kolvu& device, int code, std::uint8_t flags, int outCap,
             const std::vector<unsigned char>& body) {
    standin::HostCallLog& log = standin::callLog(device);
    log.clear();

    const void* in = (flags & NULL_BODY) ? nullptr : static_cast<const void*>(body.data());
    int inLen = static_cast<int>(body.size());
    if (flags & NEGATIVE_BODY_LENGTH) inLen = -1 - inLen;
    // Exactly outCap bytes: a write beyond them is a heap overflow.
    std::vector<unsigned char> out(outCap > 0 ? static_cast<std::size_t>(outCap) : 0, FILL);
    // With no room the pointer still points somewhere valid: one byte, which any write overruns.
    static unsigned char noRoom[1];
    noRoom[0] = FILL;
    void* outPtr = (flags & NULL_OUTPUT) ? nullptr : out.empty() ? noRoom : out.data();

    const int stepBefore = device.step_;
    int outLen = INT_MIN;
    int result = 0;
    kolvu_fuzz::noThrow("DeviceIoControl", [&] {
        result = device.DeviceIoControl(code, in, inLen, outPtr, outCap, outLen);
    });
    FUZZ_CHECK(result == 0 || result == -1);
    FUZZ_CHECK(noRoom[0] == FILL);

    const bool outUsable = !(flags & NULL_OUTPUT) && outCap > 0;
    switch (code) {
        case IOCTL_SIGNAL_A:
        case IOCTL_SIGNAL_B: {
            FUZZ_CHECK(device.step_ == code);
            FUZZ_CHECK(device.controlResult_ == -1);
            const std::vector<standin::HostCall>& calls = log.calls();
            FUZZ_CHECK(!calls.empty() && calls.front().name == "OpenPort");
            const bool badBody = (in == nullptr && inLen != 0) || inLen < 0;
            if (badBody) FUZZ_CHECK(result == -1);
            if (!bodyTested(code, device.b_mode_) && !badBody) FUZZ_CHECK(result == 0);
            const bool forwarded = calls.size() == 2 && calls[1].name == "DeviceIoControl";
            FUZZ_CHECK(forwarded == (result == 0));
            FUZZ_CHECK(calls.size() == (forwarded ? 2u : 1u));
            if (forwarded) {
                const Json::Value& args = calls[1].args;
                FUZZ_CHECK(args[0].asInt() == code);
                if (in == nullptr)
                    FUZZ_CHECK(args[1].isNull());
                else
                    FUZZ_CHECK(args[1].asString() == standin::hex(body.data(), body.size()));
                FUZZ_CHECK(args[2].asInt() == inLen);
                FUZZ_CHECK(args[3].asInt() == outCap);
            }
            FUZZ_CHECK(untouchedFrom(out, 0));  // the stand-in base writes no output
            break;
        }
        case IOCTL_JSON_TEXT: {
            FUZZ_CHECK(device.step_ == stepBefore);
            const std::string text = Json::FastWriter().write(device.jsonData_);
            FUZZ_CHECK(outLen == static_cast<int>(text.size()));
            const bool fits = outUsable && static_cast<std::size_t>(outCap) >= text.size();
            FUZZ_CHECK((result == 0) == fits);
            if (fits) {
                FUZZ_CHECK(std::memcmp(out.data(), text.data(), text.size()) == 0);
                FUZZ_CHECK(untouchedFrom(out, text.size()));
            } else {
                FUZZ_CHECK(untouchedFrom(out, 0));
            }
            FUZZ_CHECK(log.calls().empty());
            break;
        }
        case IOCTL_JSON_OBJECT: {
            FUZZ_CHECK(device.step_ == stepBefore);
            const std::size_t width = sizeof(Json::Value*);
            FUZZ_CHECK(outLen == static_cast<int>(width));
            const bool fits = outUsable && static_cast<std::size_t>(outCap) >= width;
            FUZZ_CHECK((result == 0) == fits);
            if (fits) {
                Json::Value* address = nullptr;
                std::memcpy(&address, out.data(), width);
                FUZZ_CHECK(address == &device.jsonData_);
                FUZZ_CHECK(untouchedFrom(out, width));
            } else {
                FUZZ_CHECK(untouchedFrom(out, 0));
            }
            FUZZ_CHECK(log.calls().empty());
            break;
        }
        default: {
            FUZZ_CHECK(device.step_ == stepBefore);
            const std::vector<standin::HostCall>& calls = log.calls();
            FUZZ_CHECK(calls.size() == 1 && calls[0].name == "DeviceIoControl");
            FUZZ_CHECK(calls[0].args[3].asInt() == outCap);
            FUZZ_CHECK(result == 0);  // the stand-in base's answer, passed on
            if (outUsable && outCap > 3) {
                FUZZ_CHECK(outLen == 4);
                int prefill = 0;
                std::memcpy(&prefill, out.data(), sizeof prefill);
                FUZZ_CHECK(prefill == -1);
                FUZZ_CHECK(untouchedFrom(out, 4));
            } else {
                FUZZ_CHECK(outLen == 0);
                FUZZ_CHECK(untouchedFrom(out, 0));
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kolvu_fuzz::silenceDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    const int code = codes[bytes.byte() % (sizeof codes / sizeof codes[0])];
    const std::uint8_t flags = bytes.byte();
    const int outCap = static_cast<std::int16_t>(bytes.u16()) % 1024;
    const std::vector<unsigned char> body = bytes.rest();

    auto device = makeDevice(CallRecording::on);
    device->b_mode_ = (flags & SETTINGS_FILE_MODE) ? kolvu_settings::MODE_SETTINGS_FILE
                                                   : kolvu_settings::MODE_THRESHOLD_TABLE;
    if (flags & HOST_DOCUMENT) writeHostDocument(*device, body);
    if (flags & CYCLE_FIRST) {
        const std::vector<unsigned char> image(kolvu_fuzz::RECORD_SIZE, 0);
        kolvu_fuzz::noThrow("LoadFromCache", [&] {
            device->LoadFromCache(image.data(), static_cast<int>(image.size()));
        });
    }
    request(*device, code, flags, outCap, body);
    if (flags & SECOND_CALL) request(*device, code, flags, outCap, body);
    return 0;
}
