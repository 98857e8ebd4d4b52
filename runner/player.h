// The one seam between the runner and a binding of the simulated host: load the plugin, play
// the run the simulator is set up for, unload it. Each binding provides its own definition.
#pragma once

#include <string>

namespace runner {

// Plays that many ticks of the simulator's world and changes; false, with the reason, when the
// plugin could not be loaded or played to the end.
bool playPlugin(int ticks, std::string& error);

}  // namespace runner
