// The in-process binding's script runner and clock: the script called on the caller's own stack.
// The host functions themselves are in inprocess_host.cpp, which the recording layer's native
// build binds under other names.
#include "sim/inprocess.h"

#include "host/platform.h"

namespace sim {

namespace {

// The script runs on the caller's stack, so the end of the run is thrown out through it.
void playOnInProcess() {
  if (!advanceTick()) throw RunOver{};
}

}  // namespace

void playRegisteredScript(int ticks) {
  Simulator& sim = simulator();
  if (sim.script == nullptr) {
    fault("no script registered");
    return;
  }
  sim.lastTick = sim.tick + ticks;
  sim.yield = playOnInProcess;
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
