// The in-process binding: the host functions linked straight into the test or runner, the
// script called on the caller's own stack, and the end of a run thrown through it.
#pragma once

#include <cstdint>

#include "sim/simulator.h"

namespace sim {

// Thrown out of scriptWait when the run is over: the script's loop has no other way out.
struct RunOver {};
// Thrown out of scriptWait when the host starts the script afresh: the suspended call is left
// behind, never to be resumed, and the script is called again.
struct ScriptRestart {};

// The module handle a plugin linked in-process is loaded as: any address will do, since the host
// only compares it with what the loader passed.
inline constexpr std::uintptr_t kInProcessModule = 0x180000000;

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
void playRegisteredScript(std::int64_t ticks);

}  // namespace sim
