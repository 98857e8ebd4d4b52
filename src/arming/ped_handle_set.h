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
};

// No 32-bit handle has this value, so an empty slot is never mistaken for a ped.
inline constexpr std::int64_t kNoHandle = INT64_MIN;

bool holdsHandle(const PedHandleSet& set, Ped ped);
// False when the handle was already held.
bool addHandle(PedHandleSet& set, Ped ped);
// False when the handle was not held.
bool dropHandle(PedHandleSet& set, Ped ped);
// Empties the set and keeps its storage.
void clearHandles(PedHandleSet& set);

}  // namespace twinholster
