#pragma once
// The fixed polling cycle: 24 steps, each waiting for the reply that fills one block of the record
// and naming the request that goes out once the reply is stored.
#include <cstddef>
#include <cstdint>

#include "device/kolvu_data.h"

namespace kolvu_poll {

constexpr std::uint8_t GROUP_AC = 0x40;
constexpr std::uint8_t GROUP_RECTIFIER = 0x41;
constexpr std::uint8_t GROUP_DC = 0x42;
constexpr std::uint8_t GROUP_SOLAR = 0x43;
constexpr std::uint8_t GROUP_MONITOR = 0xE1;
constexpr std::uint8_t GROUP_TENANT = 0xE2;

constexpr std::uint8_t CMD_ANALOG = 0x41;
constexpr std::uint8_t CMD_STATUS = 0x43;
constexpr std::uint8_t CMD_ALARM = 0x44;
constexpr std::uint8_t CMD_PARAM = 0x46;

// A request: group and command code, and one info byte where the request carries one.
struct PollRequest {
    std::uint8_t group;
    std::uint8_t command;
    bool hasInfo;
    std::uint8_t info;
};

struct PollStep {
    int step;                // value of step_ while this step's reply is awaited
    std::uint16_t offset;    // record offset of the block the reply fills
    std::uint16_t capacity;  // size of that block
    bool hasNext;            // false for the last step, which ends the cycle
    PollRequest next;        // the request sent once the reply is stored
};

constexpr int FIRST_STEP = 11;
constexpr int LAST_STEP = 34;

constexpr PollRequest withInfo(std::uint8_t group, std::uint8_t command, std::uint8_t info) {
    return PollRequest{group, command, true, info};
}
constexpr PollRequest plain(std::uint8_t group, std::uint8_t command) {
    return PollRequest{group, command, false, 0};
}

// The request that RefreshStatus sends; its reply is awaited at step 11.
constexpr PollRequest firstPollRequest = withInfo(GROUP_AC, CMD_ANALOG, 0x01);

#define KOLVU_BLOCK(field)                                     \
    static_cast<std::uint16_t>(offsetof(kolvu_Data_t, field)), \
        static_cast<std::uint16_t>(sizeof(kolvu_Data_t::field))

constexpr PollStep pollStepTable[] = {
    {11, KOLVU_BLOCK(ac_analog), true, withInfo(GROUP_AC, CMD_STATUS, 0x01)},
    {12, KOLVU_BLOCK(ac_status), true, withInfo(GROUP_AC, CMD_ALARM, 0x01)},
    {13, KOLVU_BLOCK(ac_alarm), true, plain(GROUP_AC, CMD_PARAM)},
    {14, KOLVU_BLOCK(ac_param), true, plain(GROUP_RECTIFIER, CMD_ANALOG)},
    {15, KOLVU_BLOCK(rect_analog), true, plain(GROUP_RECTIFIER, CMD_STATUS)},
    {16, KOLVU_BLOCK(rect_status), true, plain(GROUP_RECTIFIER, CMD_ALARM)},
    {17, KOLVU_BLOCK(rect_alarm), true, withInfo(GROUP_DC, CMD_ANALOG, 0x01)},
    {18, KOLVU_BLOCK(dc_analog), true, withInfo(GROUP_DC, CMD_ALARM, 0x01)},
    {19, KOLVU_BLOCK(dc_alarm), true, plain(GROUP_DC, CMD_PARAM)},
    {20, KOLVU_BLOCK(dc_param), true, plain(GROUP_DC, 0xA7)},
    {21, KOLVU_BLOCK(dc_ext_a7), true, plain(GROUP_DC, 0xA8)},
    {22, KOLVU_BLOCK(dc_ext_a8), true, plain(GROUP_DC, 0xA9)},
    {23, KOLVU_BLOCK(dc_ext_a9), true, withInfo(GROUP_DC, 0x80, 0x01)},
    {24, KOLVU_BLOCK(dc_ext_80), true, plain(GROUP_MONITOR, 0xA1)},
    {25, KOLVU_BLOCK(mon_ext_a1), true, plain(GROUP_MONITOR, CMD_ALARM)},
    {26, KOLVU_BLOCK(mon_alarm), true, withInfo(GROUP_TENANT, CMD_ANALOG, 0xFF)},
    {27, KOLVU_BLOCK(tenant_analog), true, withInfo(GROUP_TENANT, CMD_ALARM, 0xFF)},
    {28, KOLVU_BLOCK(tenant_alarm), true, withInfo(GROUP_TENANT, CMD_PARAM, 0xFF)},
    {29, KOLVU_BLOCK(tenant_param), true, withInfo(GROUP_TENANT, 0xA3, 0xFF)},
    {30, KOLVU_BLOCK(unit_ext_a3), true, withInfo(GROUP_TENANT, 0xA4, 0xFF)},
    {31, KOLVU_BLOCK(unit_alarm), true, plain(GROUP_SOLAR, CMD_ANALOG)},
    {32, KOLVU_BLOCK(solar_analog), true, plain(GROUP_SOLAR, CMD_STATUS)},
    {33, KOLVU_BLOCK(solar_status), true, plain(GROUP_SOLAR, CMD_ALARM)},
    {34, KOLVU_BLOCK(solar_alarm), false, plain(0, 0)},
};

#undef KOLVU_BLOCK

constexpr std::size_t POLL_STEP_COUNT = sizeof(pollStepTable) / sizeof(pollStepTable[0]);
static_assert(POLL_STEP_COUNT == LAST_STEP - FIRST_STEP + 1, "one table row per step");

constexpr bool stepsAreContiguous() {
    for (std::size_t i = 0; i < POLL_STEP_COUNT; ++i) {
        if (pollStepTable[i].step != FIRST_STEP + static_cast<int>(i)) return false;
        if (pollStepTable[i].hasNext != (i + 1 < POLL_STEP_COUNT)) return false;
        if (i + 1 < POLL_STEP_COUNT &&
            pollStepTable[i].offset + pollStepTable[i].capacity != pollStepTable[i + 1].offset)
            return false;
    }
    return pollStepTable[0].offset == offsetof(kolvu_Data_t, ac_analog) &&
           pollStepTable[POLL_STEP_COUNT - 1].offset +
                   pollStepTable[POLL_STEP_COUNT - 1].capacity ==
               offsetof(kolvu_Data_t, update_time);
}
static_assert(stepsAreContiguous(),
              "steps 11..34 fill the reply blocks in record order, back to back");

}  // namespace kolvu_poll
