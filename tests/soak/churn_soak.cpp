// A million ticks of churn. The list must never hold more records than there are live peds,
// and memory must stay flat: resident size after 1,000 ticks and at the end are compared.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "arming/arming_pass.h"
#include "arming/discovery.h"
#include "host/plugin_state.h"
#include "tests/soak/churn_world.h"

namespace {

long residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace twinholster;
  const long ticks = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  constexpr long kWarmUp = 1000;
  constexpr long kAllowedGrowthKiB = 1024;
  sim::resetSimulator();
  sim::Simulator& host = sim::simulator();
  host.context = sim::Context::script;
  soak::ChurnWorld churn;
  soak::setUpChurnWorld(churn, host.world);

  PluginState state{buildHolsterBeltSet(holsterBeltNames), {}};
  PedListingBuffer listing{};
  long startKiB = 0;
  for (long tick = 1; tick <= ticks; ++tick) {
    host.tick = static_cast<std::int64_t>(tick);
    soak::churnTick(churn, host.world, static_cast<int>(tick));
    discoveryPass(state.trackedPeds, listing);
    armingPass(state);

    const std::size_t live = soak::livePeds(host.world);
    if (state.trackedPeds.records.size() > live) {
      std::fprintf(stderr, "tick %ld: %zu records for %zu live peds\n", tick,
                   state.trackedPeds.records.size(), live);
      return 1;
    }
    if (!host.faults.empty()) {
      std::fprintf(stderr, "tick %ld: %s\n", tick, host.faults.front().c_str());
      return 1;
    }
    if (tick == kWarmUp) startKiB = residentKiB();
  }
  const long endKiB = residentKiB();
  std::printf(
      "%ld ticks of churn, %d peds, %d handles used; resident memory %ld KiB after "
      "%ld ticks, %ld KiB at the end\n",
      ticks, churn.crowd, churn.nextHandle - 1, startKiB, kWarmUp, endKiB);
  if (ticks > kWarmUp && endKiB - startKiB > kAllowedGrowthKiB) {
    std::fprintf(stderr, "memory grew by %ld KiB\n", endKiB - startKiB);
    return 1;
  }
  return 0;
}
