// The runner: loads a scenario, plays the plugin in it (in this process, or twinholster.asi
// under Wine) and tells what the plugin did as the run goes: a timeline in words or the raw call
// log, then a summary, and a chart if asked.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calls/call.h"
#include "calls/call_line.h"
#include "calls/departure.h"
#include "runner/options.h"
#include "runner/output_file.h"
#include "runner/play.h"
#include "runner/replay_file.h"
#include "runner/report.h"
#include "runner/scenario.h"
#include "runner/shown_text.h"
#include "runner/wine_play.h"

namespace {

constexpr int kRunFailed = 1;
constexpr int kBadInput = 2;

// Thrown by the first failed write to standard output: a run whose output has nowhere to go
// is not played on.
struct OutputFailed {
  std::string reason;
};

// Standard output through one buffer: a long run writes millions of lines.
struct Output {
  std::string buffer;

  void add(const std::string& text) {
    buffer += text;
    if (buffer.size() >= (1u << 16)) flush();
  }
  void flush() {
    if (buffer.empty()) return;
    const bool written = std::fwrite(buffer.data(), 1, buffer.size(), stdout) == buffer.size();
    const int failure = errno;
    buffer.clear();
    if (!written) throw OutputFailed{std::strerror(failure)};
  }
  void finish() {
    flush();
    if (std::fflush(stdout) != 0) throw OutputFailed{std::strerror(errno)};
  }
  // What was shown is shown before a failure is said, if it can be; a standard output that
  // fails too leaves the failure's own words to say.
  void settle() noexcept {
    if (!buffer.empty()) std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    buffer.clear();
    std::fflush(stdout);
  }
};

// A refusal before anything is played: what is wrong, on standard error.
int refuse(const std::string& error) {
  std::cerr << "twinholster_runner: " << error << "\n";
  return kBadInput;
}

// A run that ends without its whole output: what was shown, then why it stopped.
int failRun(Output& out, const std::string& error, int status = kRunFailed) {
  out.settle();
  std::cerr << "twinholster_runner: " << error << "\n";
  return status;
}

// Where an output went. Under --log on standard error, where it cannot spoil a log that is being
// compared; otherwise after the summary.
void announce(Output& out, bool log, const std::string& what) {
  if (log) {
    std::cerr << what << "\n";
  } else {
    out.add(what + "\n");
  }
}

std::string playedBy(bool native) {
  return native ? "the in-process build" : "twinholster.asi under Wine";
}

// The bundled town as the person at the terminal would name it: from where they stand, when
// that is inside the tree.
std::string shownName(const std::string& file, bool given) {
  if (file == "-") return "standard input";
  if (given) return runner::shownPath(file);
  std::error_code ignored;
  const std::string relative = std::filesystem::proximate(file, ignored).string();
  return runner::shownPath(relative.empty() || relative.rfind("..", 0) == 0 ? file : relative);
}

// The traces the recording build has left in a folder.
std::set<std::string> tracesIn(const std::string& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> traces;
  std::error_code failed;
  for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("twinholster-trace-", 0) == 0 && name.ends_with(".txt.zst")) {
      traces.insert(it->path().string());
    }
  }
  return traces;
}

// Moves the one trace the run left to where the caller wants it.
bool keepTrace(const std::set<std::string>& before, const std::string& to, std::string& error) {
  namespace fs = std::filesystem;
  const std::string folder = runner::windowsBuildFolder();
  std::vector<std::string> made;
  for (const std::string& trace : tracesIn(folder)) {
    if (before.count(trace) == 0) made.push_back(trace);
  }
  if (made.size() != 1) {
    // Recording runs of this runner take turns; a program that records otherwise does not.
    error = "twinholster-trace.asi left " + std::to_string(made.size()) + " new traces in " +
            runner::shownPath(folder) + ", not one: another program may be recording there too";
    return false;
  }
  std::error_code failed;
  fs::rename(made[0], to, failed);
  if (failed) {
    // Another file system: copied, then removed.
    failed.clear();
    fs::copy_file(made[0], to, fs::copy_options::overwrite_existing, failed);
    if (!failed) fs::remove(made[0], failed);
  }
  if (failed) {
    error = runner::shownPath(to) + ": cannot be written: " + failed.message();
    return false;
  }
  return true;
}

// The recording build names its trace by the second it starts, and a run finds its own as the
// one new trace beside the .asi: so recording runs take turns in that folder, each holding a lock
// on it from before its look at the folder to after its trace is moved.
class RecordingTurn {
 public:
  RecordingTurn() = default;
  RecordingTurn(const RecordingTurn&) = delete;
  RecordingTurn& operator=(const RecordingTurn&) = delete;
  ~RecordingTurn() {
    if (folder_ >= 0) ::close(folder_);
  }

  // Waits for the run before, saying so. A folder that cannot be opened is left for the play to
  // name: it has no Windows build to run.
  void take(const std::string& folder) {
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0 || ::flock(folder_, LOCK_EX | LOCK_NB) == 0) return;
    std::cerr << "twinholster_runner: another recording run is writing in "
              << runner::shownPath(folder) << "; waiting for it to end\n";
    while (::flock(folder_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }

 private:
  int folder_ = -1;
};

}  // namespace

int run(int argc, char** argv) {
  // A player that goes away, or a limit on file sizes, must not take the runner with it; writes
  // then fail and say so.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  runner::Options options;
  std::string error;
  if (!runner::parseOptions(args, options, error)) return refuse(error + " (see --help)");
  if (options.help) {
    Output help;
    help.add(runner::usage());
    help.finish();
    return 0;
  }
  const bool replaying = !options.replay.empty();
  const std::string file = replaying ? options.replay
                           : options.scenario.empty()
                               ? runner::defaultScenarioFile(argc > 0 ? argv[0] : "")
                               : options.scenario;
  // Shared with the play, which reads it as the timeline does.
  const auto scenario = std::make_shared<runner::Scenario>();
  std::string text;
  runner::ReplayFile replay;
  if (replaying) {
    if (!runner::readReplayFile(file, replay, error)) return refuse(error);
    *scenario = std::move(replay.scenario);
  } else if (!runner::readScenarioFile(file, text, error) ||
             !runner::parseScenario(text, file, *scenario, error)) {
    return refuse(error);
  }
  // Only the Windows player reads the text; the in-process play has the scenario.
  if (options.native) std::string().swap(text);
  // A trace may hold more ticks than any scenario may ask for.
  const std::int64_t ticks = options.ticks > 0 ? options.ticks
                             : replaying       ? replay.ending.completeTicks
                                               : scenario->ticks;
  // No output may be a file the run reads, nor the other output.
  std::vector<runner::RunFile> taken;
  if (file != "-") {
    taken.push_back({file, replaying ? "the trace to replay itself" : "the scenario file itself"});
  }
  if (!options.svg.empty() && !runner::checkOutputFile(options.svg, taken, error)) {
    return refuse(error);
  }
  if (!options.svg.empty()) {
    taken.push_back(
        {options.svg, "given to both --svg and --record; each output needs a file of its own"});
  }
  if (!options.record.empty() && !runner::checkOutputFile(options.record, taken, error)) {
    return refuse(error);
  }
  RecordingTurn turn;
  std::set<std::string> tracesBefore;
  if (!options.record.empty()) {
    turn.take(runner::windowsBuildFolder());
    tracesBefore = tracesIn(runner::windowsBuildFolder());
  }

  Output out;
  const std::string length = std::to_string(ticks) + (ticks == 1 ? " tick" : " ticks");
  // A log's lines stand alone, so that two logs compare; a timeline first says what plays.
  if (!options.log && replaying) {
    out.add("replaying " + runner::shownPath(file) + " (plugin " + replay.header.pluginVersion +
            ", recorded " + replay.header.started + ") with " + playedBy(options.native) + ", " +
            length + "\n\n");
  } else if (!options.log) {
    out.add("playing " + playedBy(options.native) + " in " +
            shownName(file, !options.scenario.empty()) +
            (scenario->title.empty() ? std::string() : " (" + scenario->title + ")") + ", " +
            length + "\n\n");
  }
  runner::TimelineLayout layout = runner::layoutFor(*scenario, ticks);
  layout.subjectWidth = std::max(layout.subjectWidth, replay.widestSubject);
  runner::Report report;
  runner::startReport(report, *scenario, ticks, [&](const runner::TimelineLine& line) {
    if (!options.log) out.add(runner::formatLine(layout, line));
  });
  std::string line;
  bool anyCall = false;
  const sim::CallConsumer onCall = [&](const calls::Call& call) {
    anyCall = true;
    if (options.log) {
      line.clear();
      calls::appendLine(line, call);
      line += '\n';
      out.add(line);
    }
    runner::reportCall(report, call);
  };
  runner::PlayOutcome outcome;
  if (!options.native) {
    outcome = runner::playUnderWine(
        runner::WineRun{replaying, std::move(text), file, !options.record.empty()}, ticks, onCall);
  } else if (!replaying) {
    outcome = runner::playHere(scenario, ticks, onCall);
  } else {
    std::ifstream trace(file, std::ios::binary);
    outcome = runner::replayHere(trace, ticks, onCall);
  }
  runner::finishReport(report);
  // A trace that changed since it was checked is bad input like any other, never a departure
  // of the plugin's: what it played and met is not what was checked.
  if (replaying && outcome.traceRead) {
    if (std::string changed = runner::changedSinceChecked(file, replay, *outcome.traceRead);
        !changed.empty()) {
      if (outcome.malformed) {
        changed += "; playing it met line " + std::to_string(outcome.problem.line) + ": " +
                   outcome.problem.what;
      }
      return failRun(out, changed, kBadInput);
    }
  }
  if (outcome.malformed) {
    return failRun(out, trace::describeProblem(runner::shownPath(file), outcome.problem),
                   kBadInput);
  }
  if (outcome.departure) {
    runner::departReport(report, outcome.departure);
  } else if (const runner::RecordingEnd end = runner::recordingEnd(replay);
             replaying && end.early) {
    runner::endRecordingReport(report, end.tick, end.where + ": " + end.why);
  }
  for (const runner::ScenarioEvent& event : scenario->events) {
    if (event.tick > ticks) ++report.summary.eventsNotPlayed;
  }
  if (!outcome.played) {
    // What was played is shown; a run that never began shows nothing, not even its heading.
    if (!anyCall) out.buffer.clear();
    return failRun(out, outcome.error);
  }
  if (!options.log) {
    out.add("\n");
    out.add(runner::formatSummary(report.summary));
    if (const std::string ending = runner::describeEnding(replay); replaying && !ending.empty()) {
      out.add(ending + "\n");
    }
  }

  if (!options.svg.empty()) {
    if (!runner::writeOutputFile(options.svg, runner::svgChart(report.chart), error)) {
      return failRun(out, error);
    }
    announce(out, options.log, "chart: " + runner::shownPath(options.svg));
  }
  if (!options.record.empty()) {
    if (!keepTrace(tracesBefore, options.record, error)) return failRun(out, error);
    announce(out, options.log, "trace: " + runner::shownPath(options.record));
  }
  out.finish();

  if (outcome.faultCount > 0) {
    std::cerr << "twinholster_runner: the simulated host saw " << outcome.faultCount
              << " misuse(s):\n";
    for (const std::string& fault : outcome.faults) std::cerr << "  " << fault << "\n";
    if (outcome.faultCount > outcome.faults.size()) {
      std::cerr << "  and " << outcome.faultCount - outcome.faults.size() << " more\n";
    }
  }
  if (outcome.departure) {
    std::cerr << "twinholster_runner: " << calls::describeDeparture(outcome.departure) << "\n";
  }
  if (outcome.faultCount > 0 || outcome.departure) return kRunFailed;
  return 0;
}

int main(int argc, char** argv) {
  // Whatever gets this far is the runner's own failure: said, never an abort.
  try {
    return run(argc, argv);
  } catch (const OutputFailed& failed) {
    // The first failed write ends the run, played in-process or under Wine alike.
    std::cerr << "twinholster_runner: standard output: " << failed.reason << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << "twinholster_runner: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "twinholster_runner: " << e.what() << "\n";
  }
  return kRunFailed;
}
