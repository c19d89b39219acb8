// The polling path allocates nothing. This program links the allocation counter, so every heap
// allocation made while counting is seen.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device/poll_step_table.h"
#include "support/counting/allocation_counter.h"
#include "support/device_fixture.h"

namespace {

class PollingAllocations : public DeviceTest {};

// Kept where the compiler cannot see it unused, so the probe allocations below stay.
std::vector<char>* volatile escaped = nullptr;

TEST_F(PollingAllocations, CounterSeesAllocations) {
    const std::uint64_t before = allocation_counter::allocations();
    std::vector<char> buffer(100);
    escaped = &buffer;
    const std::uint64_t after = allocation_counter::allocations();
    escaped = nullptr;
    EXPECT_EQ(after - before, 1u);
}

TEST_F(PollingAllocations, RepliesBeforeTheLastAllocateNothing) {
    log().setRecording(false);
    // Every reply is built before counting starts: one full block per step.
    std::vector<std::unique_ptr<PMBusReply>> replies;
    for (const kolvu_poll::PollStep& step : kolvu_poll::pollStepTable) {
        replies.push_back(std::make_unique<PMBusReply>());
        setReply(device(), *replies.back(), std::vector<unsigned char>(step.capacity, 0x42));
    }
    int results[kolvu_poll::POLL_STEP_COUNT - 1] = {};
    device().RefreshStatus();

    const std::uint64_t before = allocation_counter::allocations();
    for (std::size_t i = 0; i + 1 < kolvu_poll::POLL_STEP_COUNT; ++i) {
        device().reply_ = replies[i].get();
        results[i] = device().process_payload();
    }
    const std::uint64_t after = allocation_counter::allocations();

    EXPECT_EQ(after - before, 0u);
    for (int result : results) EXPECT_EQ(result, 1);
    EXPECT_EQ(device().step_, 34);
    EXPECT_EQ(record()[6340], 0x42);  // the replies did land: solar_analog is filled
}

}  // namespace
