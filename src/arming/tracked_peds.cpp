// Appending records, with their handles.
#include "arming/tracked_peds.h"

namespace twinholster {

void appendTracked(TrackedPedList& list, Ped ped) {
  list.records.push_back(TrackedPed{ped, 0, 0, 0, 0});
  // For a ped already listed this adds nothing, leaving two records behind one handle.
  addHandle(list.handles, ped);
}

bool trackIfNew(TrackedPedList& list, Ped ped) {
  // A held handle is refused before the set changes or grows, so both containers stay as they
  // were.
  if (!addHandle(list.handles, ped)) return false;
  list.records.push_back(TrackedPed{ped, 0, 0, 0, 0});
  return true;
}

}  // namespace twinholster
