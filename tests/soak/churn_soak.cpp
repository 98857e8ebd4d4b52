// A million ticks of churn under fresh handles. The list must hold exactly the live peds, each
// armed with its pair, and memory must stay flat: resident size after 1,000 ticks and at the end
// are compared. Usage: churn_soak [TICKS]. Status: 0 the run held; 1 a tick broke a rule or
// memory grew; 2 a bad argument.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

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

constexpr const char* kUsage = "usage: churn_soak [TICKS]\n";

// The ticks to play, a whole number from 1 up; 0 when `text` is none.
long ticksFrom(std::string_view text) {
  long ticks = 0;
  const auto [stop, fault] = std::from_chars(text.data(), text.data() + text.size(), ticks);
  return fault == std::errc() && stop == text.data() + text.size() && ticks > 0 ? ticks : 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace twinholster;
  if (argc > 2) {
    std::fprintf(stderr, "churn_soak: one argument at most, the ticks to play\n%s", kUsage);
    return 2;
  }
  const long ticks = argc == 2 ? ticksFrom(argv[1]) : 1000000;
  if (ticks == 0) {
    std::fprintf(stderr, "churn_soak: \"%s\": the ticks to play are a whole number from 1 up\n%s",
                 argv[1], kUsage);
    return 2;
  }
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
  std::printf("%ld ticks of churn, %d peds, %ld fresh handles used; resident memory ", ticks,
              kCrowd, static_cast<long>(churn.nextHandle - firstFresh));
  if (ticks >= kWarmUp) std::printf("%ld KiB after %ld ticks, ", startKiB, kWarmUp);
  std::printf("%ld KiB at the end\n", endKiB);
  if (ticks > kWarmUp && endKiB - startKiB > kAllowedGrowthKiB) {
    std::fprintf(stderr, "memory grew by %ld KiB\n", endKiB - startKiB);
    return 1;
  }
  return 0;
}
