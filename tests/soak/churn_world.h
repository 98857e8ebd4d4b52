// A crowd in constant turnover: every tick a tenth of it dies, and last tick's dead are carried
// off and replaced by newcomers under fresh handles. Shared by the native and the Wine soak.
#pragma once

#include <cstddef>
#include <vector>

#include "sim/simulator.h"

namespace twinholster::soak {

struct ChurnWorld {
  int crowd = 64;
  sim::Handle nextHandle = 1;
  std::uint32_t weapon = 0;
  std::vector<sim::Handle> dying;
};

void setUpChurnWorld(ChurnWorld& churn, sim::World& world);
void churnTick(ChurnWorld& churn, sim::World& world, int tick);
std::size_t livePeds(const sim::World& world);

}  // namespace twinholster::soak
