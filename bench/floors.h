// The floor under each plugin benchmark: a bare loop making exactly the host calls that the
// plugin's tick makes in that world, in the same order, with no list, no set and no names of
// its own. What the plugin costs beyond a floor is its own overhead.
#pragma once

#include "bench/worlds.h"

namespace bench {

void steadyStateFloor(BenchWorld& world);
void churnFloor(BenchWorld& world);
void firstContactFloor(BenchWorld& world);
// The tick after every ped died and left the listing: each of the dying dropped.
void retiredFloor(BenchWorld& world);

}  // namespace bench
