// The in-process binding's script runner and clock: the script called on the caller's own stack.
// The host functions themselves are in inprocess_host.cpp, which the recording layer's native
// build binds under other names.
#include "sim/inprocess.h"

#include "host/platform.h"

namespace sim {

namespace {

// The script runs on the caller's stack, so the end of the run, and a fresh start of the
// script, are thrown out through it.
void playOnInProcess() {
  Simulator& sim = simulator();
  if (!advanceTick()) throw RunOver{};
  if (sim.restartScript) {
    sim.restartScript = false;
    throw ScriptRestart{};
  }
}

}  // namespace

void playRegisteredScript(std::int64_t ticks) {
  Simulator& sim = simulator();
  if (sim.script == nullptr) {
    fault("no script registered");
    return;
  }
  sim.lastTick = sim.tick + ticks;
  sim.yield = playOnInProcess;
  if (!advanceTick()) return;
  sim.restartScript = false;
  const Context previous = sim.context;
  for (bool again = true; again;) {
    again = false;
    noteScriptStart();
    sim.context = Context::script;
    try {
      sim.script();
      fault("the script returned");
    } catch (const RunOver&) {
    } catch (const ScriptRestart&) {
      // The call that was suspended unwinds, as the game's own host would never resume it.
      again = true;
    } catch (...) {
      sim.context = previous;
      throw;
    }
    sim.context = previous;
  }
}

}  // namespace sim

DWORD GetTickCount() {
  return sim::hostTickCount();
}
