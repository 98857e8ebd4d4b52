// The natives' rows as constants, made from natives.def beside this file, their meanings to a
// tick checked against their kinds, and the words for what their arguments' values mean; each layer
// that speaks to the host includes host_functions.def itself. Depends on nothing but the standard
// library, so that the plugin, the simulated host, the recording layer and the runner can all
// derive from the same rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace boundary {

// What a native's argument or answer is.
enum class Kind : std::uint8_t { none, handle, integer, hash, float32, truth, text, out };

// Whether an argument word is an address, which the call log records by what it points to.
constexpr bool isPointer(Kind kind) {
  return kind == Kind::text || kind == Kind::out;
}

enum class Native : std::uint8_t {
#define TWINHOLSTER_NATIVE(label, ...) label,
#include "boundary/natives.def"
};

// What a native is to a tick: the runner reads a call by its row's meaning, never by a list of
// natives, so that a native added with its row reads as what it is.
enum class Role : std::uint8_t {
  playerQuery,  // answers the player's ped
  screening,    // asked of a listed ped before the plugin takes it: no visit
  question,     // asked of a ped the plugin visits as one of its own
  act,          // changes the game for a ped the plugin visits
};

// What a question's answer or an act's arguments tell, beyond its role.
enum class Fact : std::uint8_t {
  none,
  clothingReady,
  componentCount,
  component,
  carriedWeapon,
  weaponCheck,
  weaponName,
  nameHash,
  weaponValidity,
  dualWieldSwitch,
  give,
  attribute,
};

// The truth value that settles a ped.
enum class Answer : std::uint8_t { ifFalse, ifTrue };

// An answer that settles a ped, and the words for the ped it settles.
struct Verdict {
  bool given = false;  // the native settles a ped so at all
  Answer answer = Answer::ifTrue;
  std::string_view words;       // the timeline's
  std::string_view chartWords;  // the chart's

  constexpr bool settles(bool truth) const { return given && truth == (answer == Answer::ifTrue); }
};

struct Meaning {
  Role role = Role::question;
  Fact fact = Fact::none;
  Verdict passOver;  // a screening question's answer that passes a listed ped over
  Verdict end;       // the answer that ends a tracked ped
  // The arguments the fact reads, counted from 1; 0 where it reads none.
  std::uint8_t weapon = 0;
  std::uint8_t index = 0;        // a component's index
  std::uint8_t found = 0;        // the out argument the component is written to
  std::uint8_t attachPoint = 0;  // where a given weapon goes
  std::uint8_t attribute = 0;    // an attribute's id
  std::uint8_t value = 0;        // ... and the value it is set to

  constexpr Meaning ends(Answer answer, std::string_view words) const {
    Meaning out = *this;
    out.end = Verdict{true, answer, words, words};
    return out;
  }
};

// The meanings natives.def's rows are written in.
namespace meanings {

constexpr Meaning meaning(Role role, Fact fact = Fact::none) {
  Meaning out;
  out.role = role;
  out.fact = fact;
  return out;
}
constexpr Meaning playerQuery() {
  return meaning(Role::playerQuery);
}
constexpr Meaning screening(Answer answer, std::string_view words, std::string_view chartWords) {
  Meaning out = meaning(Role::screening);
  out.passOver = Verdict{true, answer, words, chartWords};
  return out;
}
constexpr Meaning screening(Answer answer, std::string_view words) {
  return screening(answer, words, words);
}
constexpr Meaning question() {
  return meaning(Role::question);
}
constexpr Meaning clothingReady() {
  return meaning(Role::question, Fact::clothingReady);
}
constexpr Meaning componentCount() {
  return meaning(Role::question, Fact::componentCount);
}
constexpr Meaning component(std::uint8_t index, std::uint8_t found) {
  Meaning out = meaning(Role::question, Fact::component);
  out.index = index;
  out.found = found;
  return out;
}
constexpr Meaning carriedWeapon() {
  return meaning(Role::question, Fact::carriedWeapon);
}
constexpr Meaning weaponCheck(std::uint8_t weapon) {
  Meaning out = meaning(Role::question, Fact::weaponCheck);
  out.weapon = weapon;
  return out;
}
constexpr Meaning weaponName(std::uint8_t weapon) {
  Meaning out = meaning(Role::question, Fact::weaponName);
  out.weapon = weapon;
  return out;
}
constexpr Meaning nameHash() {
  return meaning(Role::question, Fact::nameHash);
}
constexpr Meaning weaponValidity(std::uint8_t weapon) {
  Meaning out = meaning(Role::question, Fact::weaponValidity);
  out.weapon = weapon;
  return out;
}
constexpr Meaning dualWieldSwitch() {
  return meaning(Role::act, Fact::dualWieldSwitch);
}
constexpr Meaning give(std::uint8_t weapon, std::uint8_t attachPoint) {
  Meaning out = meaning(Role::act, Fact::give);
  out.weapon = weapon;
  out.attachPoint = attachPoint;
  return out;
}
constexpr Meaning attribute(std::uint8_t id, std::uint8_t value) {
  Meaning out = meaning(Role::act, Fact::attribute);
  out.attribute = id;
  out.value = value;
  return out;
}

}  // namespace meanings

namespace detail {

template <typename... Kinds>
constexpr std::size_t countOf(Kinds...) {
  return sizeof...(Kinds);
}

constexpr std::size_t mostArguments() {
  using enum Kind;
  std::size_t most = 0;
#define TWINHOLSTER_NATIVE(label, hash, meaning, result, ...) \
  most = countOf(__VA_ARGS__) > most ? countOf(__VA_ARGS__) : most;
#include "boundary/natives.def"
  return most;
}

}  // namespace detail

// The most arguments any row names.
inline constexpr std::size_t kMostArguments = detail::mostArguments();

struct NativeRow {
  std::string_view label;
  std::uint64_t hash = 0;
  Kind result = Kind::none;
  std::size_t argumentCount = 0;
  std::array<Kind, kMostArguments> arguments{};
};

namespace detail {

template <typename... Kinds>
constexpr NativeRow row(std::string_view label, std::uint64_t hash, Kind result, Kinds... kinds) {
  return NativeRow{label, hash, result, sizeof...(Kinds), {kinds...}};
}

constexpr auto makeNatives() {
  using enum Kind;
  return std::array{
#define TWINHOLSTER_NATIVE(label, hash, meaning, result, ...) \
  row(#label, hash, result __VA_OPT__(, ) __VA_ARGS__),
#include "boundary/natives.def"
  };
}

constexpr auto makeMeanings() {
  using enum Answer;
  using namespace meanings;
  return std::array{
#define TWINHOLSTER_NATIVE(label, hash, meaning, ...) meaning,
#include "boundary/natives.def"
  };
}

}  // namespace detail

inline constexpr auto kNatives = detail::makeNatives();
inline constexpr std::size_t kNativeCount = kNatives.size();
// The rows' meanings, apart from their kinds: what speaks to the host keeps only the kinds.
inline constexpr auto kMeanings = detail::makeMeanings();
static_assert(kMeanings.size() == kNativeCount);

constexpr const NativeRow& rowOf(Native native) {
  return kNatives[static_cast<std::size_t>(native)];
}
constexpr const Meaning& meaningOf(Native native) {
  return kMeanings[static_cast<std::size_t>(native)];
}

// The native a hash selects; a switch, since the simulated host asks it on every call.
constexpr std::optional<Native> nativeWithHash(std::uint64_t hash) {
  switch (hash) {
#define TWINHOLSTER_NATIVE(label, hash, ...) \
  case hash:                                 \
    return Native::label;
#include "boundary/natives.def"
    default:
      return std::nullopt;
  }
}

// The rows the call log relies on: at most one text per call, at most four out-values.
constexpr bool rowsFit() {
  for (const NativeRow& row : kNatives) {
    std::size_t texts = row.result == Kind::text ? 1u : 0u;
    std::size_t outs = 0;
    for (std::size_t i = 0; i < row.argumentCount; ++i) {
      texts += row.arguments[i] == Kind::text ? 1u : 0u;
      outs += row.arguments[i] == Kind::out ? 1u : 0u;
      if (row.arguments[i] == Kind::none || row.arguments[i] == Kind::truth) return false;
    }
    if (texts > 1 || outs > 4 || row.result == Kind::out) return false;
  }
  return true;
}
static_assert(rowsFit(), "a native row the call log cannot hold");

namespace detail {

// Whether argument `at` (from 1; 0 for none) of the row is of that kind.
constexpr bool argumentIs(const NativeRow& row, std::uint8_t at, Kind kind) {
  return at >= 1 && at <= row.argumentCount && row.arguments[at - 1] == kind;
}

constexpr bool hasText(const NativeRow& row) {
  for (std::size_t i = 0; i < row.argumentCount; ++i) {
    if (row.arguments[i] == Kind::text) return true;
  }
  return false;
}

constexpr bool verdictFits(const NativeRow& row, const Verdict& verdict) {
  return !verdict.given || (row.result == Kind::truth && argumentIs(row, 1, Kind::handle) &&
                            !verdict.words.empty() && !verdict.chartWords.empty());
}

// What each fact reads is there, of the kind it reads.
constexpr bool factFits(const NativeRow& row, const Meaning& m) {
  const bool aboutPed = argumentIs(row, 1, Kind::handle);
  switch (m.fact) {
    case Fact::none:
      return true;
    case Fact::clothingReady:
    case Fact::weaponCheck:
      return aboutPed && row.result == Kind::truth &&
             (m.fact != Fact::weaponCheck || argumentIs(row, m.weapon, Kind::hash));
    case Fact::componentCount:
      return aboutPed && row.result == Kind::integer;
    case Fact::component:
      return aboutPed && argumentIs(row, m.index, Kind::integer) &&
             argumentIs(row, m.found, Kind::out);
    case Fact::carriedWeapon:
      return aboutPed && row.result == Kind::hash;
    case Fact::weaponName:
      return row.result == Kind::text && argumentIs(row, m.weapon, Kind::hash);
    case Fact::nameHash:
      return row.result == Kind::hash && hasText(row);
    case Fact::weaponValidity:
      return row.result == Kind::truth && argumentIs(row, m.weapon, Kind::hash);
    case Fact::dualWieldSwitch:
      return aboutPed;
    case Fact::give:
      return aboutPed && argumentIs(row, m.weapon, Kind::hash) &&
             argumentIs(row, m.attachPoint, Kind::integer);
    case Fact::attribute:
      return aboutPed && argumentIs(row, m.attribute, Kind::integer) &&
             argumentIs(row, m.value, Kind::integer);
  }
  return false;
}

}  // namespace detail

// Every row's meaning fits its kinds: the player query asks nothing and answers a handle, a
// screening question asks about a ped and says why it passes it over, and what a fact reads is
// an argument of the kind it reads.
constexpr bool meaningsFit() {
  for (std::size_t n = 0; n < kNativeCount; ++n) {
    const NativeRow& row = kNatives[n];
    const Meaning& m = kMeanings[n];
    if (m.role == Role::playerQuery &&
        (row.argumentCount != 0 || row.result != Kind::handle || m.fact != Fact::none)) {
      return false;
    }
    if ((m.role == Role::screening) != m.passOver.given) return false;
    if (!detail::verdictFits(row, m.passOver) || !detail::verdictFits(row, m.end)) return false;
    if (!detail::factFits(row, m)) return false;
  }
  return true;
}
static_assert(meaningsFit(), "a native's meaning that its row's kinds cannot carry");

// What a value of one argument of a native means in the game: natives.def's value words.
struct ValueWords {
  Native native{};
  std::uint8_t argument = 0;  // from 1
  std::int64_t value = 0;
  std::string_view words;
};

inline constexpr ValueWords kValueWords[] = {
#define TWINHOLSTER_VALUE_WORDS(label, argument, value, words) \
  {Native::label, argument, value, words},
#include "boundary/natives.def"
};

// The words for that value of the native's argument (from 1); empty where it has none.
constexpr std::string_view wordsFor(Native native, std::uint8_t argument, std::int64_t value) {
  for (const ValueWords& entry : kValueWords) {
    if (entry.native == native && entry.argument == argument && entry.value == value) {
      return entry.words;
    }
  }
  return {};
}

// Each value's words belong to an integer argument that its native's meaning reads as an attach
// point, an attribute or an attribute's value, and are said once.
constexpr bool valueWordsFit() {
  for (std::size_t i = 0; i < std::size(kValueWords); ++i) {
    const ValueWords& entry = kValueWords[i];
    const Meaning& m = meaningOf(entry.native);
    const std::uint8_t at = entry.argument;
    if (at == 0 || entry.words.empty() ||
        !detail::argumentIs(rowOf(entry.native), at, Kind::integer) ||
        (at != m.attachPoint && at != m.attribute && at != m.value)) {
      return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      const ValueWords& other = kValueWords[j];
      if (other.native == entry.native && other.argument == at && other.value == entry.value) {
        return false;
      }
    }
  }
  return true;
}
static_assert(valueWordsFit(), "a value's words that its native's row and meaning do not read");

}  // namespace boundary
