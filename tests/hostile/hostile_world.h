// Worlds built to make the host's answers as awkward as they can legally be (and some that are
// not legal): junk high halves, odd names, strange handles, listings that lie about their size.
#pragma once

#include "sim/simulator.h"
#include "tests/hostile/choices.h"

namespace twinholster::hostile {

// A fresh weapon registry and a first crowd of peds.
void buildHostileWorld(sim::Simulator& host, Choices& choices);

// The changes of one tick: deaths, vanishings, returns under the same handle, a new player,
// lost weapons, clothes, listings and knobs.
void changeHostileWorld(sim::Simulator& host, Choices& choices);

}  // namespace twinholster::hostile
