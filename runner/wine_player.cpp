// The Windows side of a run under Wine: reads a scenario's text, or a trace, on standard input,
// plays twinholster.asi (or, to record, twinholster-trace.asi) in it beside the stand-in host, and
// streams every call, the host's faults and the run's end to standard output as frames, as the
// run goes. The Linux runner shows them.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "calls/call_frames.h"
#include "runner/play.h"

namespace {

constexpr std::size_t kFlushAt = 1u << 16;

struct Output {
  std::string buffer;
  bool failed = false;
  int failure = 0;  // errno of the write that failed

  void flush() {
    if (!buffer.empty() && !failed) {
      failed = std::fwrite(buffer.data(), 1, buffer.size(), stdout) != buffer.size();
      if (failed) failure = errno;
    }
    buffer.clear();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Text mode would turn every line end into CR LF, and every frame with it.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  // A trace is read character by character; unsynced, the stream reads it in blocks.
  std::ios::sync_with_stdio(false);
  std::int64_t ticks = -1;
  const std::string mode = argc == 3 ? argv[1] : "";
  const char* last = argc == 3 ? argv[2] + std::char_traits<char>::length(argv[2]) : nullptr;
  if ((mode != "scenario" && mode != "record" && mode != "replay") ||
      std::from_chars(argv[2], last, ticks).ptr != last || ticks < 0) {
    std::fprintf(stderr,
                 "usage: twinholster_wine_player scenario TICKS < scenario.json\n"
                 "       twinholster_wine_player record TICKS < scenario.json\n"
                 "       twinholster_wine_player replay TICKS < trace.txt\n");
    return 2;
  }

  Output out;
  const sim::CallConsumer send = [&out](const calls::Call& call) {
    calls::appendCallFrame(out.buffer, call);
    if (out.buffer.size() >= kFlushAt) out.flush();
  };
  calls::RunEnd result;
  runner::PlayOutcome outcome;
  if (mode == "replay") {
    outcome = runner::replayHere(std::cin, ticks, send);
  } else {
    const std::string text((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
    runner::Scenario scenario;
    if (runner::parseScenario(text, "-", scenario, outcome.error)) {
      // The recording build leaves its trace beside it, in this program's folder.
      outcome = runner::playHere(scenario, ticks, send,
                                 mode == "record" ? "twinholster-trace.asi" : "twinholster.asi");
    }
  }
  for (const std::string& fault : outcome.faults) calls::appendFaultFrame(out.buffer, fault);
  result.played = outcome.played;
  result.error = outcome.error;
  result.faultCount = outcome.faultCount;
  result.departure = outcome.departure;
  result.malformed = outcome.malformed;
  result.problemLine = outcome.problem.line;
  result.problem = outcome.problem.what;
  calls::appendEndFrame(out.buffer, result);
  out.flush();
  if (!out.failed && std::fflush(stdout) != 0) {
    out.failed = true;
    out.failure = errno;
  }
  // A run whose frames could not all be sent ends without its last one; the runner says that it
  // stopped early, and this says why.
  if (out.failed) {
    std::fprintf(stderr, "twinholster_wine_player: standard output: %s\n",
                 std::strerror(out.failure));
  }
  return out.failed ? 1 : 0;
}
