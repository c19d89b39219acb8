#pragma once
// The simulated power system: which block of data each request asks for, and the reply it gives.
// This is the power system's own view of its protocol, kept apart from the plug-in's polling code
// so that a request the plug-in gets wrong shows up as one the power system does not know.
#include <cstddef>
#include <string>

namespace standin::runner {

struct PowerSystemBlock {
    unsigned char group;
    unsigned char command;
    int info;  // the info byte the request carries, or -1 for a request without one
    const char* name;
    std::size_t capacity;
};

// The 24 blocks in the order a polling cycle asks for them.
const PowerSystemBlock* powerSystemBlocks();
constexpr std::size_t POWER_SYSTEM_BLOCK_COUNT = 24;

// The block a request asks for; nullptr when the power system does not know the request.
const PowerSystemBlock* findBlock(unsigned char group, unsigned char command, int info);
const PowerSystemBlock* findBlock(const std::string& name);

}  // namespace standin::runner
