// Counts heap allocations while switched on: the benchmarks switch it on around the ticks they
// time, so whatever the plugin or the simulated host allocates there is seen.
#pragma once

#include <cstdint>

namespace bench {

void startCountingAllocations();
// The allocations made since startCountingAllocations.
std::uint64_t stopCountingAllocations();

}  // namespace bench
