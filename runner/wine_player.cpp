// The Windows side of a run under Wine: reads a scenario's text on standard input, plays
// twinholster.asi in it beside the stand-in host, and streams every call, the host's faults and
// the run's end to standard output as frames, as the run goes. The Linux runner shows them.
#include <fcntl.h>
#include <io.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "runner/play.h"
#include "sim/call_wire.h"

namespace {

constexpr std::size_t kFlushAt = 1u << 16;

struct Output {
  std::string buffer;
  bool failed = false;

  void flush() {
    if (!buffer.empty() && !failed) {
      failed = std::fwrite(buffer.data(), 1, buffer.size(), stdout) != buffer.size();
    }
    buffer.clear();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Text mode would turn every line end into CR LF, and every frame with it.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  int ticks = 0;
  const char* end = argc == 2 ? argv[1] + std::char_traits<char>::length(argv[1]) : nullptr;
  if (argc != 2 || std::from_chars(argv[1], end, ticks).ptr != end || ticks < 1) {
    std::fprintf(stderr, "usage: twinholster_wine_player TICKS < scenario.json\n");
    return 2;
  }

  Output out;
  sim::RunEnd result;
  const std::string text((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
  runner::Scenario scenario;
  if (runner::parseScenario(text, "-", scenario, result.error)) {
    const runner::PlayOutcome outcome =
        runner::playHere(scenario, ticks, [&out](const sim::LoggedCall& call) {
          sim::appendCallFrame(out.buffer, call);
          if (out.buffer.size() >= kFlushAt) out.flush();
        });
    for (const std::string& fault : outcome.faults) sim::appendFaultFrame(out.buffer, fault);
    result.played = outcome.played;
    result.error = outcome.error;
    result.faultCount = outcome.faultCount;
  }
  sim::appendEndFrame(out.buffer, result);
  out.flush();
  return out.failed || std::fflush(stdout) != 0 ? 1 : 0;
}
