// The one reader of the plugin's calls: it follows the stream call by call, as an onlooker who
// knows the shape of a tick (the listing, discovery's questions per listed handle, one visit per
// watched ped in list order, the yield), and says in typed events what the plugin did. A call
// that does not fit where it comes is reported, never skipped silently. Its memory is bounded
// by the world it watches (peds, weapon names), not by the length of the run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/plugin_events.h"
#include "sim/call_log.h"

namespace runner {

using EventSink = std::function<void(const PluginEvent&)>;

// The clothing components the plugin arms on, as the game names them: a slot query after any
// other component fits nowhere.
inline constexpr const char* kHolsterBeltNames[] = {
    "belt_mr1_002_holster", "belt_mr1_002_holster_undercoat", "belt_mr1_002_holster_overcoat",
    "belt_mr1_002_holster_undercoatwestright", "mp_belt_mr1_002_full"};

// What the onlooker believes of one record on the plugin's list.
struct WatchedRecord {
  sim::Handle ped = 0;
  bool armed = false;
  bool beltKnown = false;
  bool dropped = false;  // in this tick's pass; the list closes up when the pass ends
};

// Where in a tick the next call is expected.
enum class ReadStep : std::uint8_t {
  betweenTicks,
  // discovery, per listed handle
  playerPed,
  isDead,
  isHuman,
  // arming, per record
  visitDead,
  visitExists,
  armedCheck,
  componentsReady,
  componentCount,
  component,  // the next component, or the end of the search
  firstSlot,
  fallbackSlot,
  weaponName,
  primaryHash,
  candidateHash,
  candidateValid,
  primaryValid,
  dualSwitch,
  firstReason,
  firstGive,
  secondReason,
  secondGive,
  attribute,
  // after the last visit
  yield,
};

struct EventReader {
  EventSink sink;

  // The plugin's list and listing buffer, as the calls have shown them.
  std::vector<WatchedRecord> records;
  std::array<sim::Handle, 1024> listing{};
  std::unordered_map<std::uint32_t, std::string> weaponNames;  // hashOfName's answers
  std::optional<sim::Handle> player;
  // Every handle listed so far: whether the list holds it, and the last tick that listed it.
  struct Handled {
    bool watched = false;
    int listedAt = 0;
  };
  std::unordered_map<sim::Handle, Handled> handles;

  // The tick being read.
  ReadStep step = ReadStep::betweenTicks;
  int tick = 0;
  std::uint64_t natives = 0;
  int examined = 0;
  int position = 0;       // discovery: the listed handle being asked about
  std::size_t visit = 0;  // arming: the record being visited

  // The visit being read.
  std::int32_t components = 0;
  std::int32_t scanned = 0;
  std::uint32_t lastComponent = 0;
  std::uint32_t carriedWeapon = 0;
  WeaponsGiven attempt;
  bool nullName = false;
  std::size_t attributes = 0;

  // A keyboard message waits until the calls its handler made, if any, have been seen.
  std::optional<KeyMessage> pendingKey;
};

// A reader that hands its events to sink.
EventReader makeEventReader(EventSink sink);
// Reads one call; the events it settles go to the sink before this returns.
void readCall(EventReader& reader, const sim::LoggedCall& call);
// The stream has ended: settles what waited for a later call, and ends a tick left open.
void finishReading(EventReader& reader);

}  // namespace runner
