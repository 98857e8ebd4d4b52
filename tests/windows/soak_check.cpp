// Ten thousand ticks of churn played by the real twinholster.asi under Wine: no crash, no
// misuse of the host, and at the end every live ped armed with its pair.
#include <cstdio>
#include <string>

#include "runner/player.h"
#include "sim/game_hash.h"
#include "sim/simulator.h"
#include "tests/soak/churn_world.h"
#include "tests/windows/expect.h"

int main() {
  constexpr int kTicks = 10000;
  sim::resetSimulator();
  sim::Simulator& host = sim::simulator();
  twinholster::soak::ChurnWorld churn;
  twinholster::soak::setUpChurnWorld(churn, host.world);
  host.changes = [&churn](sim::World& world, int tick) {
    twinholster::soak::churnTick(churn, world, tick);
  };

  std::string error;
  windows_check::expect(runner::playPlugin(kTicks, error), error);
  windows_check::expect(host.faults.empty(),
                        host.faults.empty() ? std::string() : "host fault: " + host.faults[0]);
  // After the last yield the host counts the tick that never comes.
  windows_check::expect(host.tick == kTicks + 1, "played every tick");

  const std::uint32_t dual = sim::gameHash("WEAPON_REVOLVER_SCHOFIELD_DUALWIELD");
  std::size_t armed = 0;
  for (const sim::SimPed& ped : host.world.peds) {
    if (ped.exists && !ped.dead && sim::holdsWeapon(ped, dual)) ++armed;
  }
  windows_check::expect(armed == twinholster::soak::livePeds(host.world),
                        "every live ped holds its second weapon");
  std::printf("%lld ticks played, %d handles used, %zu live peds armed\n",
              static_cast<long long>(host.lastTick), churn.nextHandle - 1, armed);
  return windows_check::finish();
}
