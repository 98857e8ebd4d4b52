// The name hash and the holster-belt set.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "catalogue/holster_belts.h"
#include "catalogue/name_hash.h"

namespace twinholster {
namespace {

// Holds hashName to a table of known values, then uses that table to test the set built from belt
// names. The set stores hashes, not names, so whatever makes two names hash alike, such as case,
// makes them one member. Lookups are tried with members, near misses, repeated names and names
// that fall into the same slot.
struct HashCase {
  std::string_view name;
  std::uint32_t hash;
};

// The first five entries must stay the five holster belts: the set tests take them by position
// with std::span(kWorkedValues, 5).
constexpr HashCase kWorkedValues[] = {
    {"belt_mr1_002_holster", 0x9E6BDFDF},
    {"belt_mr1_002_holster_undercoat", 0xB749B020},
    {"belt_mr1_002_holster_overcoat", 0x4E883FF2},
    {"belt_mr1_002_holster_undercoatwestright", 0x726DF0D7},
    {"mp_belt_mr1_002_full", 0xBDE382E4},
    {"BELT_MR1_002_HOLSTER", 0x9E6BDFDF},  // folding makes case irrelevant
    {"Mp_Belt_Mr1_002_Full", 0xBDE382E4},
    {"a", 0xCA2E9442},
    {"A", 0xCA2E9442},
    {"abc", 0xED131F5B},
    {"", 0},
    {"belt_mr1_002", 0xAF61CCF2},
    // Only A-Z fold, 'Z' included: '@' (0x40) and '[' (0x5B) sit beside them, and '`' (0x60)
    // and '{' (0x7B) beside a-z, and must stay as they are.
    {"Z", 0xB6606C9E},
    {"z", 0xB6606C9E},
    {"@", 0x93BFA76D},
    {"[", 0x5C6338AD},
    {"`", 0xDC7CB8DE},
    {"{", 0xA42AC833},
};

TEST(NameHash, GivesTheWorkedValues) {
  for (const HashCase& c : kWorkedValues) {
    EXPECT_EQ(hashName(c.name), c.hash) << '"' << c.name << '"';
  }
}

TEST(NameHash, HashesEveryByteOfTheGivenLengthAndNoTerminator) {
  // An array with a given length keeps the NUL as a second byte to hash; read as a C string it
  // would be just "a".
  constexpr char kWithNul[] = {'a', '\0'};
  EXPECT_NE(hashName(std::string_view(kWithNul, 2)), hashName("a"));
  EXPECT_EQ(hashName(std::string_view("abc", 1)), hashName("a"));
}

TEST(HolsterBeltSet, HoldsExactlyTheFiveBelts) {
  const HolsterBeltSet set = buildHolsterBeltSet(holsterBeltNames);
  EXPECT_EQ(set.members.size(), 5u);
  for (const HashCase& belt : std::span(kWorkedValues, 5)) {
    EXPECT_TRUE(contains(set, belt.hash)) << belt.name;
  }
  // A tracked ped's holsterHash is 0 until a belt is found, so 0 as a member would make every such
  // ped count as wearing one.
  EXPECT_FALSE(contains(set, 0));
  EXPECT_FALSE(contains(set, 0xAF61CCF2));  // belt_mr1_002 is no holster
}

TEST(HolsterBeltSet, MatchesOnAllThirtyTwoBits) {
  const HolsterBeltSet set = buildHolsterBeltSet(holsterBeltNames);
  for (const HashCase& belt : std::span(kWorkedValues, 5)) {
    // Flipping bits 0 to 5 moves the hash to another slot of the 64, while bits 6 to 31 leave it
    // in the member's own slot, where only a compare of the full hash tells them apart.
    for (int bit = 0; bit < 32; ++bit) {
      EXPECT_FALSE(contains(set, belt.hash ^ (1u << bit))) << belt.name << " bit " << bit;
    }
  }
}

TEST(HolsterBeltSet, KeepsEachHashOnce) {
  // Seven names but five hashes: the first belt comes three times, once in upper case, so repeats
  // must be found by hash and not by spelling.
  constexpr std::array<std::string_view, 7> kRepeats = {"belt_mr1_002_holster",
                                                        "BELT_MR1_002_HOLSTER",
                                                        "belt_mr1_002_holster_undercoat",
                                                        "belt_mr1_002_holster_overcoat",
                                                        "belt_mr1_002_holster_undercoatwestright",
                                                        "mp_belt_mr1_002_full",
                                                        "belt_mr1_002_holster"};
  const HolsterBeltSet repeated = buildHolsterBeltSet(kRepeats);
  const HolsterBeltSet plain = buildHolsterBeltSet(holsterBeltNames);
  EXPECT_EQ(repeated.members, plain.members);
}

// belt_073, belt_175 and belt_290 all have the slot of belt_mr1_002_holster (hash % 64 == 31).
TEST(HolsterBeltSet, MembersThatShareASlotAreEachFound) {
  constexpr std::array<std::string_view, 3> kShared = {"belt_mr1_002_holster", "belt_073",
                                                       "belt_175"};
  const HolsterBeltSet set = buildHolsterBeltSet(kShared);
  for (std::string_view name : kShared) {
    EXPECT_TRUE(contains(set, hashName(name))) << name;
  }
  // The hard miss: the slot is taken by other members, so the lookup has to go through them and
  // still end with no match.
  EXPECT_FALSE(contains(set, hashName("belt_290")));
  // Guards the line above: if the hash changed and belt_290 left slot 31, that miss would no
  // longer test a shared slot. The first belt is there too, as 0x9E6BDFDF ends in 0xDF, 223, and
  // 223 % 64 is 31.
  EXPECT_EQ(hashName("belt_290") % 64, 31u);
}

}  // namespace
}  // namespace twinholster
