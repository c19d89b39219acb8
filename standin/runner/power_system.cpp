/*
 * Holds the constant table of the power system's data blocks and looks entries up by request or by
 * name. A cycle uses the request lookup to choose its reply, and the scenario reader uses the name
 * lookup to refuse replies for unknown blocks. The pointers handed out refer to static storage and
 * must not be freed.
 */
#include "standin/runner/power_system.h"

#include <cstring>

namespace standin::runner {

namespace {

constexpr int NO_INFO = -1;

constexpr PowerSystemBlock blocks[POWER_SYSTEM_BLOCK_COUNT] = {
    {0x40, 0x41, 0x01, "ac_analog", 48},       {0x40, 0x43, 0x01, "ac_status", 6},
    {0x40, 0x44, 0x01, "ac_alarm", 16},        {0x40, 0x46, NO_INFO, "ac_param", 26},
    {0x41, 0x41, NO_INFO, "rect_analog", 406}, {0x41, 0x43, NO_INFO, "rect_status", 242},
    {0x41, 0x44, NO_INFO, "rect_alarm", 202},  {0x42, 0x41, 0x01, "dc_analog", 633},
    {0x42, 0x44, 0x01, "dc_alarm", 171},       {0x42, 0x46, NO_INFO, "dc_param", 142},
    {0x42, 0xA7, NO_INFO, "dc_ext_a7", 413},   {0x42, 0xA8, NO_INFO, "dc_ext_a8", 393},
    {0x42, 0xA9, NO_INFO, "dc_ext_a9", 36},    {0x42, 0x80, 0x01, "dc_ext_80", 6},
    {0xE1, 0xA1, NO_INFO, "mon_ext_a1", 37},   {0xE1, 0x44, NO_INFO, "mon_alarm", 14},
    {0xE2, 0x41, 0xFF, "tenant_analog", 102},  {0xE2, 0x44, 0xFF, "tenant_alarm", 42},
    {0xE2, 0x46, 0xFF, "tenant_param", 181},   {0xE2, 0xA3, 0xFF, "unit_ext_a3", 2012},
    {0xE2, 0xA4, 0xFF, "unit_alarm", 1208},    {0x43, 0x41, NO_INFO, "solar_analog", 102},
    {0x43, 0x43, NO_INFO, "solar_status", 42}, {0x43, 0x44, NO_INFO, "solar_alarm", 42},
};

// Evaluated at compile time, so changing one capacity without the record size stops the build; the
// blocks must add up to 6522.
constexpr std::size_t totalCapacity() {
    std::size_t sum = 0;
    for (const PowerSystemBlock& block : blocks) sum += block.capacity;
    return sum;
}
// Between the 4-byte data id and the 7-byte time, the record holds exactly these blocks.
static_assert(totalCapacity() == 6533 - 4 - 7, "the blocks fill the record");

}  // namespace

const PowerSystemBlock* powerSystemBlocks() {
    return blocks;
}

// All three values must match: 0x40 0x41 without an info byte (-1) finds nothing, because
// ac_analog needs 0x01.
const PowerSystemBlock* findBlock(unsigned char group, unsigned char command, int info) {
    for (const PowerSystemBlock& block : blocks) {
        if (block.group == group && block.command == command && block.info == info) return &block;
    }
    return nullptr;
}

const PowerSystemBlock* findBlock(const std::string& name) {
    for (const PowerSystemBlock& block : blocks) {
        if (name == block.name) return &block;
    }
    return nullptr;
}

}  // namespace standin::runner
