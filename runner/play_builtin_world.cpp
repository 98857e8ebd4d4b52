// Plays the built-in world with the plugin and writes the host's call log to a file, so that
// the native and the Windows builds can be compared byte for byte. Faults go to stderr.
#include <cstdio>
#include <string>

#include "runner/builtin_world.h"
#include "runner/player.h"
#include "sim/call_log.h"
#include "sim/simulator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: play_builtin_world <log file>\n");
    return 2;
  }
  sim::resetSimulator();
  runner::setUpBuiltinWorld(sim::simulator());
  std::string error;
  if (!runner::playPlugin(runner::kBuiltinWorldTicks, error)) {
    std::fprintf(stderr, "play_builtin_world: %s\n", error.c_str());
    return 1;
  }
  const sim::Simulator& sim = sim::simulator();
  for (const std::string& fault : sim.faults) std::fprintf(stderr, "fault: %s\n", fault.c_str());

  // Binary mode: Windows would otherwise write every line end as CR LF.
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "play_builtin_world: cannot write %s\n", argv[1]);
    return 1;
  }
  const std::string log = sim::formatLog(sim.log);
  const bool written = std::fwrite(log.data(), 1, log.size(), out) == log.size();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed || !sim.faults.empty()) return 1;
  // Under Wine a crash can end the process with status 0; this line says the run got here.
  std::printf("%zu calls logged\n", sim.log.size());
  return 0;
}
