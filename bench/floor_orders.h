// What the Windows benchmark tells the floor DLL before each tick: the world it plays in and
// which of the plugin's ticks to make the calls of. The program and the DLL share one address
// space and one compiler, so the record travels as a pointer.
#pragma once

#include "bench/worlds.h"

namespace bench {

enum class FloorTick { firstContact, steadyState, churn, retired };

struct FloorOrders {
  BenchWorld* world = nullptr;
  FloorTick tick = FloorTick::firstContact;
};

// The floor DLL's one export, taking the program's orders for the rest of its run.
using FloorOrdersInstall = void (*)(const FloorOrders* orders);
inline constexpr const char* kFloorOrdersExport = "floorOrdersInstall";
inline constexpr const char* kFloorFile = "twinholster_floor.dll";

}  // namespace bench
