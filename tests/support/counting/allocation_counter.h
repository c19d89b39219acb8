#pragma once
// Heap allocations counted by the replaced global operator new of a program that links the
// allocation counter (CMake target kolvu_allocation_counter).
#include <cstdint>

namespace allocation_counter {
std::uint64_t allocations();  // made since the program started
std::uint64_t bytes();
}  // namespace allocation_counter
