#include "runner/play.h"

#include "runner/player.h"

namespace runner {

PlayOutcome playHere(const Scenario& scenario, int ticks, const sim::CallConsumer& onCall) {
  sim::resetSimulator();
  sim::Simulator& simulator = sim::simulator();
  stageScenario(scenario, simulator);
  simulator.onCall = onCall;
  PlayOutcome outcome;
  outcome.played = playPlugin(ticks, outcome.error);
  outcome.faults = simulator.faults;
  outcome.faultCount = simulator.faultCount;
  // The consumer may hold references that end with the caller's run.
  simulator.onCall = nullptr;
  return outcome;
}

}  // namespace runner
