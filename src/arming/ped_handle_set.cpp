// Linear probing with backward-shift removal: no tombstones, so a list that drops and gains
// peds every tick keeps its probes short without ever rebuilding the table.
#include "arming/ped_handle_set.h"

#include <algorithm>
#include <bit>

namespace twinholster {

namespace {

constexpr std::size_t kFirstTableSize = 16;

void grow(PedHandleSet& set) {
  std::vector<std::int64_t> old = std::move(set.slots);
  const std::size_t size = std::max(kFirstTableSize, old.size() * 2);
  set.slots.assign(size, kNoHandle);
  set.mask = size - 1;
  set.homeShift = std::countl_zero(size) + 1;
  for (std::int64_t handle : old) {
    if (handle != kNoHandle) set.slots[probeFor(set, static_cast<Ped>(handle))] = handle;
  }
}

}  // namespace

bool addHandle(PedHandleSet& set, Ped ped) {
  std::size_t at = 0;
  if (!set.slots.empty()) {
    at = probeFor(set, ped);
    if (set.slots[at] == ped) return false;
  }
  // Grown only for a handle it takes, and then probed afresh in the new table.
  if ((set.count + 1) * 2 > set.slots.size()) {
    grow(set);
    at = probeFor(set, ped);
  }
  set.slots[at] = ped;
  ++set.count;
  return true;
}

bool dropHandle(PedHandleSet& set, Ped ped) {
  if (set.slots.empty()) return false;
  std::size_t hole = probeFor(set, ped);
  if (set.slots[hole] != ped) return false;
  // Pull later members of the probe run back into the hole, as long as the hole lies between
  // a member's home slot and the slot where it sits; the first gap ends the run.
  const std::size_t mask = set.mask;
  for (std::size_t at = (hole + 1) & mask; set.slots[at] != kNoHandle; at = (at + 1) & mask) {
    const std::size_t home = homeSlotOf(set, set.slots[at]);
    if (((at - home) & mask) >= ((at - hole) & mask)) {
      set.slots[hole] = set.slots[at];
      hole = at;
    }
  }
  set.slots[hole] = kNoHandle;
  --set.count;
  return true;
}

void clearHandles(PedHandleSet& set) {
  std::fill(set.slots.begin(), set.slots.end(), kNoHandle);
  set.count = 0;
}

}  // namespace twinholster
