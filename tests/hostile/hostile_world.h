// Worlds built to make the host's answers as awkward as they can legally be (and some that are
// not legal): junk high halves, odd names, strange handles, listings that lie about their size.
#pragma once

#include "sim/simulator.h"
#include "tests/hostile/choices.h"

namespace twinholster::hostile {

// A fresh weapon registry and a first crowd of peds.
void buildHostileWorld(sim::Simulator& host, Choices& choices);

// The changes of one tick (deaths, vanishings, returns under the same handle, a new player, lost
// weapons, clothes, refused gives, listings and knobs), then the keyboard messages the host
// forwards before the script's step.
void changeHostileTick(sim::Simulator& host, Choices& choices);
// For a binding that plays the ticks itself: the world built, and its tick's changes made at
// the start of each tick the host plays.
void stageHostileWorld(sim::Simulator& host, Choices& choices);

}  // namespace twinholster::hostile
