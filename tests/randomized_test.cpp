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
  long ticks = 0, natives = 0;
  HostileRun::Met met;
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
    met.gives += run.met.gives;
    met.drops += run.met.drops;
    met.rearms += run.met.rearms;
    met.unnamedWeapons += run.met.unnamedWeapons;
    met.componentsUnwritten += run.met.componentsUnwritten;
    met.outfitsNotYetReady += run.met.outfitsNotYetReady;
    met.refusedGives += run.met.refusedGives;
    met.givenAgain += run.met.givenAgain;
  }
  std::printf(
      "%llu worlds, %ld ticks, %ld natives checked, no difference from the reference: %ld gives "
      "(%ld refused, %ld of a weapon given at 2 again at 3), %ld drops, %ld re-armings; the game "
      "named %ld weapons WNS_INVALID, answered pedComponentAt false %ld times and had %ld "
      "outfits not yet ready\n",
      static_cast<unsigned long long>(worlds), ticks, natives, met.gives, met.refusedGives,
      met.givenAgain, met.drops, met.rearms, met.unnamedWeapons, met.componentsUnwritten,
      met.outfitsNotYetReady);
  // A generator that stopped reaching a path would leave every tick agreeing with the reference
  // and test nothing there. A rerun of one world need not meet them all.
  if (worlds < 100) return;
  EXPECT_GT(met.gives, 0) << "no world gave a weapon";
  EXPECT_GT(met.drops, 0) << "no world dropped a ped";
  EXPECT_GT(met.rearms, 0) << "no world armed a ped again";
  EXPECT_GT(met.refusedGives, 0) << "no world refused a give";
  EXPECT_GT(met.givenAgain, 0) << "no world gave the same weapon at both attach points";
  EXPECT_GT(met.unnamedWeapons, 0) << "no world named a weapon WNS_INVALID";
  EXPECT_GT(met.componentsUnwritten, 0) << "no world answered pedComponentAt false";
  EXPECT_GT(met.outfitsNotYetReady, 0) << "no world had an outfit not yet ready";
}

}  // namespace
}  // namespace twinholster::hostile
