// Appending records, and bringing the handle set back in step with the records.
#include "arming/tracked_peds.h"

namespace twinholster {

void catchUpHandles(TrackedPedList& list) {
  clearHandles(list.handles);
  for (const TrackedPed& record : list.records) addHandle(list.handles, record.ped);
}

void appendTracked(TrackedPedList& list, Ped ped) {
  list.records.push_back(TrackedPed{ped, 0, 0, 0, 0});
  addHandle(list.handles, ped);
}

}  // namespace twinholster
