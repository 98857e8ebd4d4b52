// Ten thousand ticks of the benchmarks' churn under fresh handles, played by the real
// twinholster.asi under Wine: no crash, no misuse of the host, and at the end every live ped
// armed with its pair.
#include <cstdio>
#include <string>

#include "bench/worlds.h"
#include "runner/player.h"
#include "sim/simulator.h"
#include "tests/windows/expect.h"

int main() {
  constexpr int kTicks = 10000;
  constexpr int kCrowd = 64;
  bench::BenchWorld churn;
  bench::buildChurnWorld(churn, kCrowd, bench::Handles::fresh);
  sim::Simulator& host = sim::simulator();
  // The player loads the plugin and plays the ticks from the start.
  host.context = sim::Context::outside;
  host.tick = 0;
  const sim::Handle firstFresh = churn.nextHandle;
  host.changes = [&churn](sim::World&, std::int64_t) { bench::changeChurn(churn); };

  std::string error;
  windows_check::expect(runner::playPlugin(kTicks, error), error);
  windows_check::expect(host.faults.empty(),
                        host.faults.empty() ? std::string() : "host fault: " + host.faults[0]);
  // After the last yield the host counts the tick that never comes.
  windows_check::expect(host.tick == kTicks + 1, "played every tick");
  windows_check::expect(bench::everyLivingPedArmed(churn),
                        "every live ped holds its second weapon");
  std::printf("%lld ticks played, %d fresh handles used, %zu live peds armed\n",
              static_cast<long long>(host.lastTick), churn.nextHandle - firstFresh,
              bench::livingPeds());
  return windows_check::finish();
}
