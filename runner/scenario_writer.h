// A scenario written out as a file a person reads and the reader takes back (runner/scenario.h):
// one weapon, ped or event to a line, every key of a ped written, so that each default a world
// chose can be read and changed.
#pragma once

#include <string>

#include "runner/scenario.h"

namespace runner {

// The file's text. Weapons are named by their registered names where a name stands for one
// weapon, components by the names the scenario gives them (or the holster belts' own), and
// anything else by its hash.
std::string writeScenario(const Scenario& scenario);

}  // namespace runner
