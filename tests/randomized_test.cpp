// Random hostile worlds, every tick checked against the reference reading of the passes.
// TWINHOLSTER_WORLDS and TWINHOLSTER_FIRST_SEED run more or other worlds than the fixed set; a
// value that is no whole number in range fails the test, naming the variable.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/hostile/hostile_run.h"

namespace twinholster::hostile {
namespace {

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

struct Setting {
  std::uint64_t value = 0;
  std::string problem;  // empty: the value holds
};

// A whole number from `least` up, or `fallback` when the variable is not set; anything else is
// refused by name rather than run as some other number of worlds.
Setting fromEnvironment(const char* name, std::uint64_t fallback, std::uint64_t least) {
  const char* text = std::getenv(name);
  if (text == nullptr) return {fallback, {}};
  std::uint64_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, fault] = std::from_chars(text, end, value);
  if (fault != std::errc() || stop != end || value < least) {
    return {0, std::string(name) + " takes a whole number from " + std::to_string(least) + " to " +
                   std::to_string(kLargest) + ", not \"" + text + "\""};
  }
  return {value, {}};
}

constexpr int kTicksPerWorld = 60;

TEST(RandomizedWorlds, EveryTickFollowsTheRules) {
  const Setting worlds = fromEnvironment("TWINHOLSTER_WORLDS", 300, 1);
  ASSERT_TRUE(worlds.problem.empty()) << worlds.problem;
  const Setting firstSeed = fromEnvironment("TWINHOLSTER_FIRST_SEED", 1, 0);
  ASSERT_TRUE(firstSeed.problem.empty()) << firstSeed.problem;
  ASSERT_LE(worlds.value - 1, kLargest - firstSeed.value)
      << "TWINHOLSTER_FIRST_SEED=" << firstSeed.value << " with TWINHOLSTER_WORLDS=" << worlds.value
      << " runs past the last seed, " << kLargest;
  long ticks = 0, natives = 0;
  HostileRun::Met met;
  for (std::uint64_t world = 0; world < worlds.value; ++world) {
    const std::uint64_t seed = firstSeed.value + world;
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
    met += run.met;
  }
  std::printf(
      "%llu worlds, %ld ticks, %ld natives checked, no difference from the reference: %ld gives "
      "(%ld refused, %ld of a weapon given at 2 again at 3), %ld drops, %ld re-armings; the game "
      "named %ld weapons WNS_INVALID, answered pedComponentAt false %ld times and had %ld "
      "outfits not yet ready\n",
      static_cast<unsigned long long>(worlds.value), ticks, natives, met.gives, met.refusedGives,
      met.givenAgain, met.drops, met.rearms, met.unnamedWeapons, met.componentsUnwritten,
      met.outfitsNotYetReady);
  // A generator that stopped reaching a path would leave every tick agreeing with the reference
  // and test nothing there. A rerun of one world need not meet them all.
  if (worlds.value < 100) return;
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
