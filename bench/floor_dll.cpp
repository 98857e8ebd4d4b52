// The floor as a Windows DLL beside twinholster.asi: a script that the host's loader registers
// as it registers the plugin's, making the floors' calls through the same imports of the host,
// one tick per scriptWait, as the program's orders say.
#include "bench/floor_orders.h"
#include "bench/floors.h"
#include "host/host_api.h"

namespace {

const bench::FloorOrders* orders = nullptr;

void playFloorTick(const bench::FloorOrders& now) {
  bench::BenchWorld& world = *now.world;
  switch (now.tick) {
    case bench::FloorTick::firstContact:
      bench::firstContactFloor(world);
      break;
    case bench::FloorTick::steadyState:
      bench::steadyStateFloor(world);
      break;
    case bench::FloorTick::churn:
      bench::churnFloor(world);
      break;
    case bench::FloorTick::retired:
      bench::retiredFloor(world);
      break;
  }
}

void floorScript() {
  for (;;) {
    if (orders != nullptr) playFloorTick(*orders);
    scriptWait(0);
  }
}

}  // namespace

extern "C" __declspec(dllexport) void floorOrdersInstall(const bench::FloorOrders* installed) {
  orders = installed;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) scriptRegister(module, floorScript);
  if (reason == DLL_PROCESS_DETACH) scriptUnregister(module);
  return TRUE;
}
