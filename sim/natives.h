// The fifteen game natives the simulated game knows, dispatched by their 64-bit hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

struct Simulator;

// Runs one native against the world, fills the result slot and logs the call; an unknown
// hash, a wrong argument count or a badly encoded argument is a fault.
void runNative(Simulator& sim, std::uint64_t hash, const std::uint64_t* words, std::size_t count);

}  // namespace sim
