// The "_DUALWIELD" toggle that names a weapon's counterpart.
#include <gtest/gtest.h>

#include <string_view>

#include "arming/counterpart.h"

namespace twinholster {
namespace {

struct CounterpartCase {
  std::string_view name;
  std::string_view counterpart;
};

constexpr CounterpartCase kCases[] = {
    {"AB", "AB_DUALWIELD"},
    {"AB_DUALWIELD", "AB"},
    {"_DUALWIELDX", "X"},                      // marker at the start
    {"A_DUALWIELDB_DUALWIELD", "AB"},          // apart: both go
    {"A_DUALWIELD_DUALWIELD", "A"},            // side by side: both go
    {"X_DUAL_DUALWIELDWIELD", "X_DUALWIELD"},  // a marker formed by the join starts earlier
    {"_DUALWIELD", ""},
    {"", "_DUALWIELD"},
    {"ab_dualwield", "ab_dualwield_DUALWIELD"},  // case-sensitive
    {"AB_DualWield", "AB_DualWield_DUALWIELD"},
    {"AB_DUALWIEL", "AB_DUALWIEL_DUALWIELD"},  // one byte short of the marker
    {"WEAPON_REVOLVER_CATTLEMAN", "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD"},
    {"WEAPON_PISTOL_MAUSER_DUALWIELD", "WEAPON_PISTOL_MAUSER"},
};

TEST(DualWieldCounterpart, TogglesTheMarker) {
  for (const CounterpartCase& c : kCases) {
    EXPECT_EQ(dualWieldCounterpart(c.name), c.counterpart) << '"' << c.name << '"';
  }
}

TEST(DualWieldCounterpart, TwiceGivesBackANameWithoutTheMarker) {
  for (std::string_view name : {"AB", "", "WEAPON_X", "ab_dualwield", "AB_DUALWIEL"}) {
    EXPECT_EQ(dualWieldCounterpart(dualWieldCounterpart(name)), name) << '"' << name << '"';
  }
}

TEST(DualWieldCounterpart, TreatsEmbeddedNulAsAnOrdinaryByte) {
  const std::string name("A\0B_DUALWIELD", 13);
  EXPECT_EQ(dualWieldCounterpart(name), std::string_view("A\0B", 3));
}

}  // namespace
}  // namespace twinholster
