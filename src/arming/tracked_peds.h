// The peds under watch: one record per ped, in the order discovery first appended them, with a
// set of their handles beside the records so that finding a ped costs no scan of the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "arming/ped_handle_set.h"
#include "natives/natives.h"

namespace twinholster {

struct TrackedPed {
  Ped ped;                   // never changes
  std::uint8_t armed;        // 1 once armed (or found to have nothing valid to give)
  NameHash holsterHash;      // the belt found on the ped; 0 until found, never cleared
  NameHash primaryWeapon;    // given at attach point 2 by the latest arming
  NameHash secondaryWeapon;  // given at attach point 3; the armed check tests for it
};

struct TrackedPedList {
  std::vector<TrackedPed> records;  // insertion order, at most one record per ped
  PedHandleSet handles;             // the peds of records; appendTracked and visitTracked keep it
};

// Whether the list holds a record of that ped.
inline bool isTracked(const TrackedPedList& list, Ped ped) {
  return holdsHandle(list.handles, ped);
}

// Appends a fresh record: every field but ped zero. The caller ensures the ped is not listed.
void appendTracked(TrackedPedList& list, Ped ped);
// Appends a fresh record unless the list holds one of that ped, with one search of the handles
// for both; true when it appended.
bool trackIfNew(TrackedPedList& list, Ped ped);
// Visits every record once, in order, and removes those for which visit returns false; the
// records behind a removed one move down and keep their order. Gaps close as the visits go,
// so a pass that drops many records still moves each survivor at most once. A visit must not
// append: the records' bounds are held in locals, never reloaded after a visit's host calls.
template <typename Visit>
void visitTracked(TrackedPedList& list, Visit&& visit) {
  TrackedPed* const first = list.records.data();
  TrackedPed* const end = first + list.records.size();
  TrackedPed* kept = first;
  for (TrackedPed* record = first; record != end; ++record) {
    if (!visit(*record)) {
      dropHandle(list.handles, record->ped);
      continue;
    }
    if (kept != record) *kept = *record;
    ++kept;
  }
  list.records.resize(static_cast<std::size_t>(kept - first));
}

}  // namespace twinholster
