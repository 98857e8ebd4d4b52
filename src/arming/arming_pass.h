// The second step of every tick: drop dead or vanished peds, re-check armed ones, and arm the
// ones that wear a holster belt. The only code that changes the game.
#pragma once

#include "host/plugin_state.h"

namespace twinholster {

void armingPass(PluginState& state);

}  // namespace twinholster
