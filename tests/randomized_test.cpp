// Random hostile worlds, every tick checked against the reference reading of the passes.
// TWINHOLSTER_WORLDS and TWINHOLSTER_FIRST_SEED run more or other worlds than the fixed set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "tests/hostile/hostile_run.h"

namespace twinholster::hostile {
namespace {

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoull(text, nullptr, 10) : fallback;
}

constexpr int kTicksPerWorld = 60;

TEST(RandomizedWorlds, EveryTickFollowsTheRules) {
  const std::uint64_t worlds = fromEnvironment("TWINHOLSTER_WORLDS", 300);
  const std::uint64_t firstSeed = fromEnvironment("TWINHOLSTER_FIRST_SEED", 1);
  long ticks = 0, natives = 0, gives = 0, drops = 0;
  for (std::uint64_t seed = firstSeed; seed < firstSeed + worlds; ++seed) {
    std::mt19937_64 generator(seed);
    Choices choices{&generator, {}, 0};
    HostileRun run;
    const std::string started = startHostileRun(run, choices);
    ASSERT_EQ(started, "") << "seed " << seed << " while loading";
    for (int tick = 1; tick <= kTicksPerWorld; ++tick) {
      const std::string broken = playHostileTick(run, choices);
      ASSERT_EQ(broken, "") << "seed " << seed << ", tick " << tick
                            << " (rerun: TWINHOLSTER_FIRST_SEED=" << seed
                            << " TWINHOLSTER_WORLDS=1)";
    }
    ticks += run.ticks;
    natives += run.nativesChecked;
    gives += run.gives;
    drops += run.drops;
  }
  std::printf(
      "%llu worlds, %ld ticks, %ld natives checked (%ld gives, %ld drops), "
      "no difference from the reference\n",
      static_cast<unsigned long long>(worlds), ticks, natives, gives, drops);
}

}  // namespace
}  // namespace twinholster::hostile
