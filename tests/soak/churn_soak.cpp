// A million ticks of churn under fresh handles. The list must hold exactly the live peds, each
// armed with its pair, and memory must stay flat: resident size after 1,000 ticks and at the end
// are compared.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "arming/arming_pass.h"
#include "arming/discovery.h"
#include "bench/worlds.h"
#include "host/plugin_state.h"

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
  constexpr int kCrowd = 64;
  bench::BenchWorld churn;
  bench::buildChurnWorld(churn, kCrowd, bench::Handles::fresh);
  sim::Simulator& host = sim::simulator();
  const sim::Handle firstFresh = churn.nextHandle;

  PluginState state{buildHolsterBeltSet(holsterBeltNames), {}};
  PedListingBuffer listing{};
  long startKiB = 0;
  for (long tick = 1; tick <= ticks; ++tick) {
    host.tick = static_cast<std::int64_t>(tick);
    bench::changeChurn(churn);
    discoveryPass(state.trackedPeds, listing);
    armingPass(state);

    const std::size_t live = bench::livingPeds();
    if (state.trackedPeds.records.size() != live || !bench::everyLivingPedArmed(churn)) {
      std::fprintf(stderr, "tick %ld: %zu records for %zu live peds, %s\n", tick,
                   state.trackedPeds.records.size(), live,
                   bench::everyLivingPedArmed(churn) ? "all armed" : "not all armed");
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
      "%ld ticks of churn, %d peds, %ld fresh handles used; resident memory %ld KiB after "
      "%ld ticks, %ld KiB at the end\n",
      ticks, kCrowd, static_cast<long>(churn.nextHandle - firstFresh), startKiB, kWarmUp, endKiB);
  if (ticks > kWarmUp && endKiB - startKiB > kAllowedGrowthKiB) {
    std::fprintf(stderr, "memory grew by %ld KiB\n", endKiB - startKiB);
    return 1;
  }
  return 0;
}
