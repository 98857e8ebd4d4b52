// Finding and appending records; the handle set answers for the records.
#include "arming/tracked_peds.h"

namespace twinholster {

namespace {

// Code that changes the records directly (a test that clears the list, say) leaves the set
// behind. With one record per ped the two counts then differ, and the set is built anew.
void catchUpHandles(TrackedPedList& list) {
  clearHandles(list.handles);
  for (const TrackedPed& record : list.records) addHandle(list.handles, record.ped);
}

}  // namespace

bool isTracked(TrackedPedList& list, Ped ped) {
  if (list.handles.count != list.records.size()) [[unlikely]]
    catchUpHandles(list);
  return holdsHandle(list.handles, ped);
}

void appendTracked(TrackedPedList& list, Ped ped) {
  list.records.push_back(TrackedPed{ped, 0, 0, 0, 0});
  addHandle(list.handles, ped);
}

}  // namespace twinholster
