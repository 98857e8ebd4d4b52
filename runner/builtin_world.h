// A world built in code, the same in every build: peds that are armed, lose their second weapon
// and are armed again, die, vanish, arrive late, or are never eligible, and a few key presses.
#pragma once

#include "sim/simulator.h"

namespace runner {

// Enough ticks for every event of the world to happen and be answered.
inline constexpr int kBuiltinWorldTicks = 12;

// Fills a fresh simulator's world and sets its tick changes.
void setUpBuiltinWorld(sim::Simulator& sim);

}  // namespace runner
