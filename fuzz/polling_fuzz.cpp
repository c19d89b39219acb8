// A sequence of polling events: cycle starts, replies of any length field and content, control
// requests that stop the cycle, and reads of the current-value document, in any settings mode.
//
// Input: one mode byte, then events, each an opcode byte and its operands.
// Checks: nothing is thrown; a reply changes only the first min(length / 2, block size) bytes of
// the block of the step that awaits it, and those become the reply's bytes (the last step also
// rewrites the update time); outside a cycle a reply changes nothing; the step moves on by one,
// and only the last step's reply ends the cycle (result 0).
#include <cstring>

#include "fuzz_support.h"

namespace {

using kolvu_fuzz::Bytes;

// The record blocks that steps 11 to 34 fill, written out here rather than taken from the
// plug-in so that a slip in the plug-in's table shows.
struct Block {
    std::size_t offset;
    std::size_t size;
};
constexpr Block blocks[] = {
    {4, 48},     {52, 6},      {58, 16},     {74, 26},    {100, 406},  {506, 242},
    {748, 202},  {950, 633},   {1583, 171},  {1754, 142}, {1896, 413}, {2309, 393},
    {2702, 36},  {2738, 6},    {2744, 37},   {2781, 14},  {2795, 102}, {2897, 42},
    {2939, 181}, {3120, 2012}, {5132, 1208}, {6340, 102}, {6442, 42},  {6484, 42},
};
constexpr std::size_t FILLED = 2100;
constexpr int FIRST = 11;
constexpr int LAST = 34;

constexpr int modes[] = {kolvu_settings::MODE_SETTINGS_FILE, kolvu_settings::MODE_ALARM_IDENTITY,
                         kolvu_settings::MODE_THRESHOLD_TABLE, 0};

void configure(kolvu& device, std::uint8_t modeByte) {
    device.b_mode_ = modes[modeByte & 3];
    device.aiSignalMap_["V1"] = {"S0001", "Volt"};
    device.aiSignalMap_["I1"] = {"S0002", "Amp"};
    device.upThresholdMap_["V1"] = ThresholdEntry("T1001", 50.0f, 48.0f, false, 2);
    device.lowThresholdMap_["V1"] = ThresholdEntry("T1003", 44.0f, 46.0f, false, 2);
    // The host's values, written through the 803 address as a host does.
    Json::Value* values = nullptr;
    int outLen = 0;
    device.DeviceIoControl(IOCTL_JSON_OBJECT, nullptr, 0, &values, sizeof values, outLen);
    (*values)["V1"] = 47.5;
    (*values)["I1"] = 12;
}

void deliverReply(kolvu& device, PMBusReply& reply, Bytes& bytes, bool bytesFromInput) {
    const std::uint16_t length = bytes.u16();
    std::size_t count = length / 2u;
    if (count > sizeof reply.info) count = sizeof reply.info;
    if (bytesFromInput) {
        const std::vector<unsigned char> given = bytes.take(count);
        if (!given.empty()) std::memcpy(reply.info, given.data(), given.size());
        std::memset(reply.info + given.size(), 0x5A,
                    given.size() < FILLED ? FILLED - given.size() : 0);
    } else {
        // No block is larger than 2012 bytes: a pattern over the first FILLED bytes shows any
        // byte copied from where it should not be.
        const std::uint8_t seed = bytes.byte();
        for (std::size_t i = 0; i < FILLED; ++i)
            reply.info[i] = static_cast<unsigned char>(seed + i * 7);
    }
    reply.length = length;
    device.reply_ = &reply;

    const int step = device.step_;
    std::vector<unsigned char> before(kolvu_fuzz::recordOf(device),
                                      kolvu_fuzz::recordOf(device) + kolvu_fuzz::RECORD_SIZE);
    int result = -1;
    kolvu_fuzz::noThrow("process_payload", [&] { result = device.process_payload(); });
    const unsigned char* after = kolvu_fuzz::recordOf(device);

    if (step < FIRST || step > LAST) {
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(device.step_ == step);
        FUZZ_CHECK(std::memcmp(before.data(), after, before.size()) == 0);
        return;
    }
    const Block& block = blocks[step - FIRST];
    const std::size_t copied = std::min<std::size_t>(length / 2u, block.size);
    const std::size_t end = step == LAST ? kolvu_fuzz::UPDATE_TIME_OFFSET : kolvu_fuzz::RECORD_SIZE;
    const std::size_t filled = block.offset + copied;
    FUZZ_CHECK(std::memcmp(after, before.data(), block.offset) == 0);
    FUZZ_CHECK(std::memcmp(after + block.offset, reply.info, copied) == 0);
    FUZZ_CHECK(std::memcmp(after + filled, before.data() + filled, end - filled) == 0);
    FUZZ_CHECK(result == (step == LAST ? 0 : 1));
    FUZZ_CHECK(device.step_ == (step == LAST ? LAST : step + 1));
    if (step == LAST) FUZZ_CHECK(device.dataReady_);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kolvu_fuzz::silenceDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    auto device = makeDevice(CallRecording::off);
    const kolvu_fuzz::LentAlarmMap alarms(*device, 7);
    configure(*device, bytes.byte());
    static PMBusReply reply;

    int events = 0;
    while (!bytes.empty() && events++ < 512) {
        const std::uint8_t op = bytes.byte();
        switch (op % 8) {
            case 0:
                kolvu_fuzz::noThrow("RefreshStatus",
                                    [&] { FUZZ_CHECK(device->RefreshStatus() == 1); });
                FUZZ_CHECK(device->step_ == FIRST);
                break;
            case 1:
            case 2:
            case 3:
                deliverReply(*device, reply, bytes, false);
                break;
            case 4:
                deliverReply(*device, reply, bytes, true);
                break;
            case 5: {
                // A control request stops the cycle in progress.
                const int code = (op & 0x80) ? IOCTL_SIGNAL_B : IOCTL_SIGNAL_A;
                static const char body[] = "{}";
                int outLen = 0;
                kolvu_fuzz::noThrow("DeviceIoControl", [&] {
                    device->DeviceIoControl(code, body, 2, nullptr, 0, outLen);
                });
                FUZZ_CHECK(device->step_ == code);
                break;
            }
            case 6: {
                char text[512];
                int outLen = 0;
                kolvu_fuzz::noThrow("DeviceIoControl", [&] {
                    device->DeviceIoControl(IOCTL_JSON_TEXT, nullptr, 0, text, sizeof text, outLen);
                });
                break;
            }
            case 7: {
                // The host moves a value across the thresholds between cycles.
                Json::Value* values = nullptr;
                int outLen = 0;
                device->DeviceIoControl(IOCTL_JSON_OBJECT, nullptr, 0, &values, sizeof values,
                                        outLen);
                (*values)["V1"] = 40.0 + bytes.byte() / 16.0;
                break;
            }
        }
    }
    return 0;
}
