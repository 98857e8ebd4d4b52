/*
 * Runs the plugin against the process-wide simulator and gathers the result into a PlayOutcome.
 * Each entry point resets the simulator, sets up its world or its recorded answers, and then hands
 * over to one shared routine that plays the ticks. That order matters, as the reset comes before
 * any staging.
 */
#include "runner/play.h"

#include "replay/replay_host.h"
#include "runner/player.h"

namespace runner {

namespace {

PlayOutcome play(std::int64_t ticks, const sim::CallConsumer& onCall,
                 const std::string& pluginFile = "twinholster.asi") {
  sim::Simulator& simulator = sim::simulator();
  simulator.onCall = onCall;
  PlayOutcome outcome;
  outcome.played = playPlugin(ticks, outcome.error, pluginFile);
  // Copied out, because the next run resets the shared simulator.
  outcome.faults = simulator.faults;
  outcome.faultCount = simulator.faultCount;
  // The consumer may hold references that end with the caller's run.
  simulator.onCall = nullptr;
  return outcome;
}

}  // namespace

PlayOutcome playHere(const Scenario& scenario, std::int64_t ticks, const sim::CallConsumer& onCall,
                     const std::string& pluginFile) {
  sim::resetSimulator();
  stageScenario(scenario, sim::simulator());
  return play(ticks, onCall, pluginFile);
}

PlayOutcome playHere(std::shared_ptr<const Scenario> scenario, std::int64_t ticks,
                     const sim::CallConsumer& onCall) {
  sim::resetSimulator();
  stageScenario(std::move(scenario), sim::simulator());
  return play(ticks, onCall);
}

PlayOutcome replayHere(std::istream& trace, std::int64_t ticks, const sim::CallConsumer& onCall) {
  sim::resetSimulator();
  replay::Replay replay;
  PlayOutcome outcome;
  if (replay::startReplay(replay, trace, sim::simulator())) {
    outcome = play(ticks, onCall);
    // The simulator outlives the local replay, so its answers are cleared before that goes.
    sim::simulator().answers = sim::Answers{};
    outcome.departure = replay.departure;
  }
  // Read after the play, and also when the replay could not start: played is then false, error
  // empty.
  outcome.malformed = replay.reader.status == trace::ReadStatus::malformed;
  outcome.problem = replay.reader.problem;
  if (replay.reader.text != nullptr) {
    replay.reader.text->drainSource();
    outcome.traceRead = replay.reader.text->sourceRead();
  }
  return outcome;
}

}  // namespace runner
