// The polling cycle as the host sees it: the requests that go out, where each reply lands in the
// record, and which step_ values take part in the cycle at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/cout_capture.h"
#include "support/device_fixture.h"

namespace {

// The request whose reply each step 11..34 takes and the record block that reply fills, written
// out by hand so that a wrong row in the device's own table shows up here.
struct StepRow {
    int step;
    int group;
    int command;
    int info;  // -1: the request carries no info byte
    int offset;
    int size;
};

const StepRow kSteps[] = {
    {11, 0x40, 0x41, 0x01, 4, 48},      {12, 0x40, 0x43, 0x01, 52, 6},
    {13, 0x40, 0x44, 0x01, 58, 16},     {14, 0x40, 0x46, -1, 74, 26},
    {15, 0x41, 0x41, -1, 100, 406},     {16, 0x41, 0x43, -1, 506, 242},
    {17, 0x41, 0x44, -1, 748, 202},     {18, 0x42, 0x41, 0x01, 950, 633},
    {19, 0x42, 0x44, 0x01, 1583, 171},  {20, 0x42, 0x46, -1, 1754, 142},
    {21, 0x42, 0xA7, -1, 1896, 413},    {22, 0x42, 0xA8, -1, 2309, 393},
    {23, 0x42, 0xA9, -1, 2702, 36},     {24, 0x42, 0x80, 0x01, 2738, 6},
    {25, 0xE1, 0xA1, -1, 2744, 37},     {26, 0xE1, 0x44, -1, 2781, 14},
    {27, 0xE2, 0x41, 0xFF, 2795, 102},  {28, 0xE2, 0x44, 0xFF, 2897, 42},
    {29, 0xE2, 0x46, 0xFF, 2939, 181},  {30, 0xE2, 0xA3, 0xFF, 3120, 2012},
    {31, 0xE2, 0xA4, 0xFF, 5132, 1208}, {32, 0x43, 0x41, -1, 6340, 102},
    {33, 0x43, 0x43, -1, 6442, 42},     {34, 0x43, 0x44, -1, 6484, 42},
};
constexpr int kStepCount = sizeof(kSteps) / sizeof(kSteps[0]);

const StepRow& rowOf(int step) {
    return kSteps[step - 11];
}

// The log text of the request of `row`.
std::string requestText(const StepRow& row) {
    char text[64];
    if (row.info < 0) {
        std::snprintf(text, sizeof text, "write_pmbus_cmd [%d,%d]", row.group, row.command);
    } else {
        std::snprintf(text, sizeof text, "write_pmbus_cmd [%d,%d,\"%02x\",1]", row.group,
                      row.command, row.info);
    }
    return text;
}

// Reply bytes that differ from step to step and from byte to byte.
std::vector<unsigned char> pattern(int step, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(step * 31 + i * 7 + 1);
    return bytes;
}

class PollingCycle : public DeviceTest {
  protected:
    int count(const std::string& name) const {
        int n = 0;
        for (const standin::HostCall& call : standin::callLog(*device_).calls())
            n += call.name == name;
        return n;
    }
    CoutCapture out_;  // RoundDone's diagnostic line stays out of the test output
};

TEST_F(PollingCycle, FullCycleSendsTheTableInOrderAndFillsEveryBlock) {
    // step_ as each request went out: it must already hold the step that awaits the reply.
    std::vector<int> stepAtDelay;
    log().setObserver([&](const standin::HostCall& call) {
        if (call.name == "SendDelayData") stepAtDelay.push_back(device().step_);
    });

    EXPECT_EQ(device().RefreshStatus(), 1);
    EXPECT_EQ(log().texts(), (std::vector<std::string>{"RefreshStatus []", "SendDelayData [500]",
                                                       requestText(rowOf(11))}));
    EXPECT_EQ(device().step_, 11);

    for (int i = 0; i < kStepCount; ++i) {
        const StepRow& row = kSteps[i];
        SCOPED_TRACE("step " + std::to_string(row.step));
        ASSERT_EQ(device().step_, row.step);
        log().clear();
        const int result = reply(pattern(row.step, row.size));
        if (i + 1 < kStepCount) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(device().step_, row.step + 1);
            EXPECT_EQ(log().texts(), (std::vector<std::string>{"SendDelayData [500]",
                                                               requestText(kSteps[i + 1])}));
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(device().step_, 34);
            EXPECT_EQ(log().names(),
                      (std::vector<std::string>{"get_ttime", "SendSP", "Reset",
                                                "DoBatchCheckThreshold", "SaveDeviceHistory"}));
        }
    }

    std::vector<int> expectedSteps;
    for (const StepRow& row : kSteps) expectedSteps.push_back(row.step);
    EXPECT_EQ(stepAtDelay, expectedSteps);

    for (const StepRow& row : kSteps) {
        EXPECT_EQ(0,
                  std::memcmp(record() + row.offset, pattern(row.step, row.size).data(), row.size))
            << "block of step " << row.step;
    }
    const unsigned char zeroId[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(record(), zeroId, 4));  // polling never writes data_id
    EXPECT_TRUE(device().dataReady_);
}

TEST_F(PollingCycle, ReplyLengthDecidesHowManyBytesAreCopied) {
    const struct {
        int step;
        long length;
        int copied;
    } cases[] = {
        {11, 0, 0},            // empty reply
        {20, 1, 0},            // half an info byte
        {15, 2 * 10 + 1, 10},  // odd length: the odd half is dropped
        {11, 2 * 48 - 1, 47},  // one half short of the block
        {12, 2 * 6 + 1, 6},    // longer than the block: cut to its size
        {12, 2 * 7, 6},
        {30, 0xFFFF, 2012},  // the largest block, from the largest length
        {33, 0xFFFF, 42},    // the block next to solar_alarm
        {31, 2 * 1208 + 2, 1208},
    };
    const std::vector<unsigned char> bytes = pattern(3, sizeof(PMBusReply::info));
    for (const auto& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " length " + std::to_string(c.length));
        std::memset(record(), 0xEE, sizeof(kolvu_Data_t));
        std::vector<unsigned char> expected(record(), record() + sizeof(kolvu_Data_t));
        std::memcpy(expected.data() + rowOf(c.step).offset, bytes.data(), c.copied);
        device().step_ = c.step;
        log().clear();

        EXPECT_EQ(reply(bytes, c.length), 1);

        EXPECT_EQ(std::vector<unsigned char>(record(), record() + sizeof(kolvu_Data_t)), expected);
        EXPECT_EQ(device().step_, c.step + 1);
        EXPECT_EQ(log().texts(), (std::vector<std::string>{"SendDelayData [500]",
                                                           requestText(rowOf(c.step + 1))}));
    }
}

TEST_F(PollingCycle, StepsOutsideTheCycleIgnoreReplies) {
    // 0 is also the value a fresh device starts with, before its first RefreshStatus.
    EXPECT_EQ(device().step_, 0);
    for (int step : {0, 10, 35, 310, 320, -1}) {
        SCOPED_TRACE("step " + std::to_string(step));
        device().step_ = step;
        std::memset(record(), 0x5A, sizeof(kolvu_Data_t));
        const std::vector<unsigned char> before(record(), record() + sizeof(kolvu_Data_t));
        log().clear();

        EXPECT_EQ(reply(pattern(step, 2012)), 1);

        EXPECT_EQ(device().step_, step);
        EXPECT_TRUE(log().calls().empty());
        EXPECT_EQ(std::vector<unsigned char>(record(), record() + sizeof(kolvu_Data_t)), before);
        EXPECT_FALSE(device().dataReady_);
    }
    EXPECT_TRUE(out_.lines().empty());
}

TEST_F(PollingCycle, FurtherReplyAfterTheLastStepEndsTheCycleAgain) {
    ASSERT_EQ(runCycle(0x11), 0);
    log().clear();

    EXPECT_EQ(reply(pattern(34, 42)), 0);

    EXPECT_EQ(device().step_, 34);
    EXPECT_EQ(0, std::memcmp(record() + 6484, pattern(34, 42).data(), 42));
    EXPECT_EQ(count("SendSP"), 1);
    EXPECT_EQ(count("SaveDeviceHistory"), 1);
    EXPECT_EQ(count("write_pmbus_cmd"), 0);
    EXPECT_EQ(count("SendDelayData"), 0);
}

TEST_F(PollingCycle, RefreshStatusMidCycleStartsOverWithoutEndingTheCycle) {
    std::memset(record(), 0x33, sizeof(kolvu_Data_t));
    device().RefreshStatus();
    for (int step = 11; step <= 15; ++step) ASSERT_EQ(reply(pattern(step, rowOf(step).size)), 1);
    ASSERT_EQ(device().step_, 16);
    log().clear();

    EXPECT_EQ(device().RefreshStatus(), 1);

    EXPECT_EQ(device().step_, 11);
    EXPECT_EQ(log().texts(), (std::vector<std::string>{"RefreshStatus []", "SendDelayData [500]",
                                                       requestText(rowOf(11))}));
    EXPECT_FALSE(device().dataReady_);
    // Blocks filled so far keep the new bytes; the rest keep what they held.
    for (int step = 11; step <= 15; ++step) {
        const StepRow& row = rowOf(step);
        EXPECT_EQ(0, std::memcmp(record() + row.offset, pattern(step, row.size).data(), row.size));
    }
    EXPECT_EQ(record()[rowOf(16).offset], 0x33);

    // The restarted cycle runs to its end and publishes once.
    for (int step = 11; step < 34; ++step) ASSERT_EQ(reply(pattern(step, rowOf(step).size)), 1);
    EXPECT_EQ(count("SendSP"), 0);
    EXPECT_EQ(reply(pattern(34, 42)), 0);
    EXPECT_EQ(count("SendSP"), 1);
}

TEST_F(PollingCycle, FailingEndOfCyclePassesOutWithTheStepKept) {
    device().RefreshStatus();
    for (int step = 11; step < 34; ++step) reply(pattern(step, rowOf(step).size));
    log().failAt("SendSP", 1);

    EXPECT_THROW(reply(pattern(34, 42)), std::runtime_error);

    EXPECT_EQ(device().step_, 34);
    EXPECT_EQ(0, std::memcmp(record() + 6484, pattern(34, 42).data(), 42));
    EXPECT_EQ(count("SaveDeviceHistory"), 0);
}

}  // namespace
