// The in-process binding's script runner and clock: the script called on the caller's own stack.
// The host functions themselves are in inprocess_host.cpp, so that a layer between the plugin
// and the simulator (the recording layer) can bring its own.
#include "sim/inprocess.h"

#include "host/platform.h"

namespace sim {

void playRegisteredScript(int ticks) {
  Simulator& sim = simulator();
  if (sim.script == nullptr) {
    fault("no script registered");
    return;
  }
  sim.lastTick = sim.tick + ticks;
  if (!advanceTick()) return;
  const Context previous = sim.context;
  sim.context = Context::script;
  try {
    sim.script();
  } catch (const RunOver&) {
  } catch (...) {
    sim.context = previous;
    throw;
  }
  sim.context = previous;
}

}  // namespace sim

DWORD GetTickCount() {
  return sim::hostTickCount();
}
