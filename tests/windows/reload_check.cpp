// Loads, plays and unloads twinholster.asi 2,000 times in one process, as hosts reload
// scripts, in the scenario file it is given (the bundled town). A DLL that leaks a TLS index
// per load runs out after about 1,100; every round must also play exactly as the first.
#include "boundary/host_types.h"

#include <cstdio>
#include <string>

#include "calls/call_line.h"
#include "runner/player.h"
#include "runner/scenario.h"
#include "sim/simulator.h"
#include "tests/windows/expect.h"

namespace {

constexpr int kRounds = 2000;

// One round; returns its log, or an empty string after reporting why it failed.
std::string playRound(const runner::Scenario& scenario, int round) {
  sim::resetSimulator();
  runner::stageScenario(scenario, sim::simulator());
  std::string log;
  sim::simulator().onCall = [&log](const calls::Call& call) {
    calls::appendLine(log, call);
    log += '\n';
  };
  std::string error;
  const std::string at = "round " + std::to_string(round) + ": ";
  if (!runner::playPlugin(scenario.ticks, error)) {
    windows_check::expect(false, at + error);
    return {};
  }
  const sim::Simulator& sim = sim::simulator();
  if (!sim.faults.empty()) {
    windows_check::expect(false, at + "host fault: " + sim.faults.front());
    return {};
  }
  if (GetModuleHandleW(L"twinholster.asi") != nullptr) {
    windows_check::expect(false, at + "twinholster.asi is still loaded after unloading");
    return {};
  }
  return log;
}

}  // namespace

int main(int argc, char** argv) {
  runner::Scenario scenario;
  std::string error;
  if (argc != 2 || !runner::loadScenario(argv[1], scenario, error)) {
    windows_check::expect(false, argc != 2 ? "usage: reload_check <scenario file>" : error);
    return windows_check::finish();
  }
  const std::string first = playRound(scenario, 1);
  windows_check::expect(first.find("giveWeaponToPed") != std::string::npos,
                        "the first round arms peds");
  for (int round = 2; round <= kRounds && windows_check::failures == 0; ++round) {
    windows_check::expect(playRound(scenario, round) == first,
                          "round " + std::to_string(round) + " plays as the first");
    // A leak ends in an abort inside the plugin; the last line printed tells how far it got.
    if (round % 250 == 0) {
      std::printf("%d rounds played\n", round);
      std::fflush(stdout);
    }
  }
  return windows_check::finish();
}
