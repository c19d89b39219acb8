#pragma once
// Heap allocations counted by the replaced global operator new of a program that links the
// allocation counter (CMake target kolvu_allocation_counter).
#include <cstdint>

namespace allocation_counter {
std::uint64_t allocations();  // made since the program started
std::uint64_t bytes();
// From now on, the allocation that takes the total of bytes() past `bytes` ends the program at
// once with `status` (no unwinding, no output): a test's child process uses it to stop a run that
// would exhaust memory as soon as it passes its bound.
void exitWhenBytesPass(std::uint64_t bytes, int status);
}  // namespace allocation_counter
