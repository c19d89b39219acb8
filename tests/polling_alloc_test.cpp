// The polling path allocates nothing. Global operator new is replaced in this program so that
// every heap allocation made while counting is seen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "device/poll_step_table.h"
#include "support/device_fixture.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {

class PollingAllocations : public DeviceTest {};

// Kept where the compiler cannot see it unused, so the probe allocations below stay.
std::vector<char>* volatile escaped = nullptr;

TEST_F(PollingAllocations, CounterSeesAllocations) {
    counting = true;
    allocations = 0;
    std::vector<char> buffer(100);
    escaped = &buffer;
    counting = false;
    escaped = nullptr;
    EXPECT_EQ(allocations.load(), 1);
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

    counting = true;
    allocations = 0;
    for (std::size_t i = 0; i + 1 < kolvu_poll::POLL_STEP_COUNT; ++i) {
        device().reply_ = replies[i].get();
        results[i] = device().process_payload();
    }
    counting = false;

    EXPECT_EQ(allocations.load(), 0);
    for (int result : results) EXPECT_EQ(result, 1);
    EXPECT_EQ(device().step_, 34);
    EXPECT_EQ(record()[6340], 0x42);  // the replies did land: solar_analog is filled
}

}  // namespace
