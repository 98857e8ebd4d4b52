// The "_DUALWIELD" toggle that names a weapon's counterpart: its worked examples, then every
// name that the rule has a case for, held against the rule as it is stated.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arming/counterpart.h"
#include "calls/printable.h"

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

// The rule as it is stated, written for clarity and apart from the plugin's code: a name
// without the marker gains it at the end; otherwise search from p, remove the occurrence found
// at q, set p to q, and search again.
std::string counterpartAsStated(std::string name) {
  const std::string marker = "_DUALWIELD";
  if (name.find(marker) == std::string::npos) return name + marker;
  std::size_t p = 0;
  for (std::size_t q = name.find(marker, p); q != std::string::npos; q = name.find(marker, p)) {
    name.erase(q, marker.size());
    p = q;
  }
  return name;
}

// What a search that reads past a name's end could find there: the rest of the marker whose
// start the name ends with (nothing when it ends with no start of the marker).
std::string markersRestAfter(std::string_view name) {
  const std::string_view marker = "_DUALWIELD";
  for (std::size_t k = std::min(name.size(), marker.size() - 1); k > 0; --k) {
    if (name.ends_with(marker.substr(0, k))) return std::string(marker.substr(k));
  }
  return {};
}

// A text between quotes, its bytes outside printable ASCII escaped.
std::string quoted(std::string_view text) {
  return '"' + calls::printable(text) + '"';
}

// The counterpart of a name that lies in an allocation of its own, its bytes and its NUL and no
// more, against the rule: under AddressSanitizer a read past the name is a fault (the sanitize
// build calls memcmp rather than inlining it, so the sanitizer checks every byte a compare
// reads). Then the same name with the rest of a marker right behind its end, in the allocation
// but outside the name: a search that reads past the end finds that marker in any build.
::testing::AssertionResult agreesWithTheRule(std::string_view name) {
  const std::string expected = counterpartAsStated(std::string(name));
  const std::string behind = markersRestAfter(name);
  for (const std::string_view after : {std::string_view(), std::string_view(behind)}) {
    if (!after.empty() && behind.empty()) continue;
    const std::size_t room = name.size() + after.size() + 1;
    const std::unique_ptr<char[]> bytes(new char[room]);
    std::copy(name.begin(), name.end(), bytes.get());
    std::copy(after.begin(), after.end(), bytes.get() + name.size());
    bytes[room - 1] = '\0';
    const WeaponName counterpart = dualWieldCounterpart(std::string_view(bytes.get(), name.size()));
    // No piece of a case holds a NUL: the counterpart reads the same as a C string.
    if (counterpart.view() != expected || std::string_view(counterpart.c_str()) != expected) {
      return ::testing::AssertionFailure()
             << quoted(name)
             << (after.empty() ? std::string() : " with " + quoted(after) + " behind it")
             << ": the counterpart is " << quoted(counterpart.view()) << " as a view and "
             << quoted(counterpart.c_str()) << " as a C string; the rule gives "
             << quoted(expected);
    }
  }
  return ::testing::AssertionSuccess();
}

// Pieces from which every case of the rule is made: the marker, pieces of it that a removal can
// join into a new one, the marker in lower case, a plain letter, and two bytes from 0x80 on
// (0xFF is not UTF-8 at all): no encoding is assumed.
constexpr std::array<std::string_view, 9> kPieces = {
    "_", "_DUAL", "WIELD", "DUALWIELD", "_DUALWIELD", "_dualwield", "A", "\xC9", "\xFF"};
constexpr std::size_t kMostPieces = 6;

TEST(DualWieldCounterpart, EveryNameOfUpToSixPiecesFollowsTheRule) {
  std::size_t names = 0;
  int failures = 0;
  for (std::size_t count = 0; count <= kMostPieces && failures < 10; ++count) {
    std::array<std::size_t, kMostPieces> digits{};
    for (bool more = true; more && failures < 10;) {
      std::string name;
      for (std::size_t i = 0; i < count; ++i) name += kPieces[digits[i]];
      const ::testing::AssertionResult agrees = agreesWithTheRule(name);
      if (!agrees) ++failures;
      EXPECT_TRUE(agrees);
      ++names;
      more = false;
      for (std::size_t i = 0; i < count && !more; ++i) {
        more = ++digits[i] < kPieces.size();
        if (!more) digits[i] = 0;
      }
    }
  }
  if (failures == 0) {
    EXPECT_EQ(names, std::size_t{597871});  // 9^0 + 9^1 + ... + 9^6
  }
}

// Every length around the name strings' own room and the search's steps of ten, with the marker
// nowhere, at the start, in the middle and at the end, in two fillers: a plain letter, and the
// marker's letters but its last, over and over, so that each probe of the search lands on a
// letter of the marker and candidates run up to the name's last byte.
TEST(DualWieldCounterpart, EveryLengthUpTo80FollowsTheRule) {
  const std::string marker = "_DUALWIELD";
  for (const std::string_view letters : {std::string_view("L"), std::string_view("_DUALWIEL")}) {
    const auto filler = [letters](std::size_t bytes, std::size_t phase = 0) {
      std::string text;
      for (std::size_t i = 0; i < bytes; ++i) text += letters[(phase + i) % letters.size()];
      return text;
    };
    for (std::size_t bytes = 0; bytes <= 80; ++bytes) {
      std::vector<std::string> names = {filler(bytes)};
      if (bytes >= marker.size()) {
        const std::size_t rest = bytes - marker.size(), half = rest / 2;
        names.push_back(marker + filler(rest));
        names.push_back(filler(half) + marker + filler(rest - half, half));
        names.push_back(filler(rest) + marker);
      }
      for (const std::string& name : names)
        EXPECT_TRUE(agreesWithTheRule(name)) << bytes << " bytes";
    }
  }
}

}  // namespace
}  // namespace twinholster
