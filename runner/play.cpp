#include "runner/play.h"

#include "runner/player.h"
#include "sim/replay.h"

namespace runner {

namespace {

PlayOutcome play(int ticks, const sim::CallConsumer& onCall) {
  sim::Simulator& simulator = sim::simulator();
  simulator.onCall = onCall;
  PlayOutcome outcome;
  outcome.played = playPlugin(ticks, outcome.error);
  outcome.faults = simulator.faults;
  outcome.faultCount = simulator.faultCount;
  // The consumer may hold references that end with the caller's run.
  simulator.onCall = nullptr;
  return outcome;
}

}  // namespace

PlayOutcome playHere(const Scenario& scenario, int ticks, const sim::CallConsumer& onCall) {
  sim::resetSimulator();
  stageScenario(scenario, sim::simulator());
  return play(ticks, onCall);
}

PlayOutcome replayHere(std::istream& trace, int ticks, const sim::CallConsumer& onCall) {
  sim::resetSimulator();
  sim::Replay replay;
  if (!sim::openReplay(replay, trace)) {
    PlayOutcome outcome;
    outcome.error =
        "line " + std::to_string(replay.reader.problem.line) + ": " + replay.reader.problem.what;
    return outcome;
  }
  sim::simulator().replay = &replay;
  PlayOutcome outcome = play(ticks, onCall);
  sim::simulator().replay = nullptr;
  outcome.departure = replay.departure;
  return outcome;
}

}  // namespace runner
