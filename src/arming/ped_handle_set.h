// A set of ped handles in one flat table, so that the tracked-ped list can tell whether it
// holds a ped without scanning its records. It allocates only when it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "natives/natives.h"

namespace twinholster {

struct PedHandleSet {
  // Open addressing with linear probing: each slot is a handle or kNoHandle. The table's size
  // is a power of two and it is never more than half full, so every probe finds a gap soon.
  std::vector<std::int64_t> slots;
  std::size_t count = 0;  // handles held
  // The table's size less one, and 64 - log2 of it: kept beside the table so that a probe reads
  // them instead of working them out. Meaningless while slots is empty.
  std::size_t mask = 0;
  int homeShift = 64;
};

// No 32-bit handle has this value, so an empty slot is never mistaken for a ped.
inline constexpr std::int64_t kNoHandle = INT64_MIN;

// Fibonacci hashing: the product's top bits pick the slot, so that handles the game hands out
// in steps (consecutive or strided) spread over the whole table instead of crowding one run of
// slots, as its middle bits let them do.
inline std::size_t homeSlotOf(const PedHandleSet& set, std::int64_t handle) {
  const std::uint64_t mixed = static_cast<std::uint32_t>(handle) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(mixed >> set.homeShift);
}

// The slot that holds the handle, or the gap where the probe for it ends.
inline std::size_t probeFor(const PedHandleSet& set, Ped ped) {
  std::size_t at = homeSlotOf(set, ped);
  while (set.slots[at] != ped && set.slots[at] != kNoHandle) at = (at + 1) & set.mask;
  return at;
}

// Inline: discovery asks this for every listed human ped on every tick.
inline bool holdsHandle(const PedHandleSet& set, Ped ped) {
  return !set.slots.empty() && set.slots[probeFor(set, ped)] == ped;
}

// False when the handle was already held.
bool addHandle(PedHandleSet& set, Ped ped);
// False when the handle was not held.
bool dropHandle(PedHandleSet& set, Ped ped);
// Empties the set and keeps its storage.
void clearHandles(PedHandleSet& set);

}  // namespace twinholster
