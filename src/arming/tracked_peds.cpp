// Appending records, with their handles.
#include "arming/tracked_peds.h"

namespace twinholster {

void appendTracked(TrackedPedList& list, Ped ped) {
  list.records.push_back(TrackedPed{ped, 0, 0, 0, 0});
  addHandle(list.handles, ped);
}

}  // namespace twinholster
