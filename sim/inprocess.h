// The in-process binding: the host functions linked straight into the test or runner, the
// script called on the caller's own stack, and the end of a run thrown through it.
#pragma once

#include "sim/simulator.h"

namespace sim {

// Thrown out of scriptWait when the run is over: the script's loop has no other way out.
struct RunOver {};

// Runs fn in the loader's context, as the host's loader runs DllMain.
template <typename Load>
void asLoader(const void* module, Load&& load) {
  Simulator& sim = simulator();
  sim.expectedModule = module;
  const Context previous = sim.context;
  sim.context = Context::loader;
  load();
  sim.context = previous;
}

// Plays the registered script for that many ticks; returns when the run is over.
void playRegisteredScript(int ticks);

}  // namespace sim
