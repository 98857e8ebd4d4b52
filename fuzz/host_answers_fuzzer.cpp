// libFuzzer target: the input bytes choose the world, its changes and the host's answers, tick
// by tick, and every tick is checked against the reference reading of the passes.
#include <cstdio>
#include <cstdlib>

#include "tests/hostile/hostile_run.h"

namespace {

constexpr int kMostTicks = 64;

void require(const std::string& broken, int tick) {
  if (broken.empty()) return;
  std::fprintf(stderr, "tick %d: %s\n", tick, broken.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace twinholster::hostile;
  Choices choices{nullptr, {data, size}, 0};
  HostileRun run;
  require(startHostileRun(run, choices), 0);
  for (int tick = 1; tick <= kMostTicks && !choices.exhausted(); ++tick) {
    require(playHostileTick(run, choices), tick);
  }
  return 0;
}
