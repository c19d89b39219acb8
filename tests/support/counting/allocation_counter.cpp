// Replaces the global operator new and delete of the program that links it, so that every heap
// allocation made in the process (the plug-in's, the stand-in host's and the libraries') is
// counted. Tests and benchmarks read the count around the code they measure.
#include "support/counting/allocation_counter.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace allocation_counter {

namespace {
// These atomics are constant-initialized, so they are ready even for allocations made by other
// files' static initializers.
std::atomic<std::uint64_t> allocationCount{0};
std::atomic<std::uint64_t> allocatedBytes{0};
// No total can be greater than UINT64_MAX, so the limit is off until exitWhenBytesPass sets one.
std::atomic<std::uint64_t> exitBytes{UINT64_MAX};
std::atomic<int> exitStatus{0};

// Counts the size asked for, before the memory is obtained, so a failed request counts too.
// Nothing is subtracted on delete: the totals are of all requests, not of live memory.
void count(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the value before the addition, hence the second `+ size`. With a limit of
    // 100 and 90 bytes counted, a request for 10 gives 100 and goes on, while 11 gives 101 and
    // ends the process.
    const std::uint64_t total = allocatedBytes.fetch_add(size, std::memory_order_relaxed) + size;
    if (total > exitBytes.load(std::memory_order_relaxed))
        _exit(exitStatus.load(std::memory_order_relaxed));
}

// Uses malloc because operator new would call itself here. malloc(0) may return null, which the
// callers would take for a failure, so an empty request gets one byte.
void* allocate(std::size_t size) {
    count(size);
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    count(size);
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    // With alignment 16, size 20 is rounded to 32; size 0 rounds to 0 and gets one full alignment
    // unit instead.
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}
}  // namespace

std::uint64_t allocations() {
    return allocationCount.load(std::memory_order_relaxed);
}
std::uint64_t bytes() {
    return allocatedBytes.load(std::memory_order_relaxed);
}
void exitWhenBytesPass(std::uint64_t bytes, int status) {
    // The status goes in before the limit that puts it to use. If the total is already past the
    // limit, the next allocation ends the process.
    exitStatus.store(status, std::memory_order_relaxed);
    exitBytes.store(bytes, std::memory_order_relaxed);
}

}  // namespace allocation_counter

void* operator new(std::size_t size) {
    if (void* p = allocation_counter::allocate(size)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array is counted once.
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocation_counter::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocation_counter::allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocation_counter::allocateAligned(size, alignment)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return ::operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocation_counter::allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocation_counter::allocateAligned(size, alignment);
}

// Memory from malloc and from aligned_alloc is both released with free, so every delete form does
// the same and can ignore size and alignment.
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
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
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
