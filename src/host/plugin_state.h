// The script's whole working state: a local of scriptMain, never a global.
#pragma once

#include "arming/tracked_peds.h"
#include "catalogue/holster_belts.h"

namespace twinholster {

struct PluginState {
  HolsterBeltSet holsterBelts;  // built before the first tick, read-only afterwards
  TrackedPedList trackedPeds;   // filled by discovery, updated and pruned by arming
};

}  // namespace twinholster
