// The simulated world's answers: every native of the boundary as the simulated game knows it,
// and the listing of its peds. The simulator asks them whenever no recorded game answers in the
// world's place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boundary/boundary.h"
#include "calls/call.h"

namespace sim {

struct Simulator;

// Answers one native whose arguments are as its row names: fills the result slot (and the name
// buffer, the out-values).
void answerNative(Simulator& sim, boundary::Native native, const std::uint64_t* words);
// Writes the world's listing into the plugin's array and returns the count; the handles that
// do not fit go to sim.beyond when noteBeyond is set.
int listWorld(Simulator& sim, int* handles, int capacity, bool noteBeyond);

}  // namespace sim
