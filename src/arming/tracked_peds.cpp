// Find and append for the tracked-ped list; a linear search from the first record.
#include "arming/tracked_peds.h"

#include <algorithm>

namespace twinholster {

TrackedPed* findTracked(TrackedPedList& list, Ped ped) {
  auto it = std::find_if(list.records.begin(), list.records.end(),
                         [ped](const TrackedPed& record) { return record.ped == ped; });
  return it == list.records.end() ? nullptr : &*it;
}

void appendTracked(TrackedPedList& list, Ped ped) {
  list.records.push_back(TrackedPed{ped, 0, 0, 0, 0});
}

}  // namespace twinholster
