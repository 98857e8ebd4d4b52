// What happened, as typed events: the one reader (event_reader.h) makes them from the stream of
// calls, and the timeline, the chart and the summary are made from them alone. They say what the
// plugin asked and did, ped by ped and tick by tick, never what its rules would have done.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "calls/call.h"
#include "sim/world.h"

namespace runner {

// The plugin registered its script or its keyboard handler (while loading), or unregistered it.
struct Registration {
  enum class What : std::uint8_t { script, handler };
  What what = What::script;
  bool registering = true;
  calls::Identity identity = calls::Identity::own;  // its own module or handler, or another
  std::uint64_t moduleAddress = 0;                  // another module's
};

// The host called the plugin's script: the first time, or afresh, leaving the earlier call
// suspended for good, so that the plugin starts over knowing nothing.
struct ScriptStarted {
  std::int64_t tick = 0;
  bool again = false;
};

// The host handed a keyboard message to the plugin's handler.
struct KeyMessage {
  std::int64_t tick = 0;
  std::array<std::uint64_t, 7> words{};  // key code, the two small values, the four flags
  int hostCalls = 0;                     // calls the handler made while it ran
  std::uint32_t key() const { return static_cast<std::uint32_t>(words[0]); }
  bool isUp() const { return words[6] != 0; }
};

// The world's listing at the start of a tick.
struct TickStarted {
  std::int64_t tick = 0;
  std::int32_t reported = 0;  // the count worldGetAllPeds returned
  int read = 0;               // the handles the plugin reads: the count, within its buffer
  int beyond = 0;             // peds the world holds that the listing had no room for
};

// A ped the world holds that the listing had no room for, in the tick it started.
struct Unlisted {
  sim::Handle ped = 0;
  bool everListed = false;
};

// Who the player's ped is, whenever the player query answers another than before.
struct PlayerPed {
  std::int64_t tick = 0;
  sim::Handle ped = 0;
  bool first = true;
  bool stillVisited = false;  // the plugin goes on visiting the ped in that tick
};

// A weapon's name, as the game gave it or the plugin hashed it: from now on the events name
// that weapon by its hash alone.
struct WeaponNamed {
  std::uint32_t weapon = 0;
  std::string name;
};

// A give and an attribute keep the native that made them, whose row says what their numbers mean.
struct GivenWeapon {
  std::uint32_t weapon = 0;
  std::int32_t attachPoint = 0;
  boundary::Native by{};
};

struct Attribute {
  std::int32_t id = 0;
  std::int32_t value = 0;
  boundary::Native by{};
};

// The most gives, attributes and invalid weapons a ped's tick keeps: a tick of a hostile trace
// may hold millions, and what is kept must not grow with a tick.
inline constexpr std::size_t kMostKept = 16;

// Everything the plugin asked about one ped in one tick, and what it did to it. Which native
// asked what is the row's to say (boundary/natives.def): the fields below are its meanings.
struct PedTick {
  std::int64_t tick = 0;
  sim::Handle ped = 0;
  int listed = 0;            // times the tick's listing names it
  bool firstListed = false;  // the first listing of it in the run
  bool playersPed = false;   // it is the ped the player query answered
  // Visited as one of the plugin's own: asked more than its screening questions, and not ended;
  // the first such visit, or the first since it was dropped; visited at the last tick and ended
  // now.
  bool tracked = false;
  bool firstTracked = false;
  bool dropped = false;
  // The screening question whose answer passed it over, and the question whose answer ended it
  // (dead, gone): the first by row where several did.
  std::optional<boundary::Native> passedOver;
  std::optional<boundary::Native> ended;
  // Its clothing: whether it was ready (and how often asked), how many components it has, those
  // looked at. The flags first, beside the ones above, so that the record wastes no room.
  bool ready = false;
  bool countAsked = false;
  int readyAsked = 0;
  std::int32_t components = 0;
  std::int32_t looked = 0;   // components asked for
  std::int32_t beltAt = -1;  // the first looked at that is a holster belt
  std::uint32_t belt = 0;
  std::int32_t lastAt = -1;  // the last component asked for, and what it is
  std::uint32_t lastComponent = 0;
  // Its weapons.
  std::uint32_t carried = 0;  // the first weapon a slot answered
  std::uint32_t checked = 0;  // the weapon a weapon check asked about
  bool slotAsked = false;
  bool fromFallbackSlot = false;
  bool validAsked = false;
  bool checkAsked = false;
  bool lost = false;         // it no longer has the weapon checked: the plugin will arm it again
  bool armedBefore = false;  // given weapons at an earlier tick
  std::vector<std::uint32_t> invalid;  // distinct weapons asked about and found to be none
  std::vector<GivenWeapon> given;      // the first kMostKept, in order
  std::vector<Attribute> attributes;   // likewise
  std::uint64_t more = 0;              // gives and attributes beyond those
  // The longest run of one question asked again at once, with the same words: what it was, and
  // how many times in a row.
  std::string repeated;
  int repeats = 0;
};

// A ped the plugin visited at the last tick and asked nothing about at this one.
struct NoLongerVisited {
  std::int64_t tick = 0;
  sim::Handle ped = 0;
};

// A call that breaks the host's rules, whatever the plugin's are.
struct OutOfPlace {
  std::int64_t tick = 0;
  calls::KeptCall call;
  std::string why;
};

struct TickEnded {
  std::int64_t tick = 0;
  std::uint64_t natives = 0;  // native calls during the tick
};

using PluginEvent =
    std::variant<Registration, ScriptStarted, KeyMessage, TickStarted, Unlisted, PlayerPed,
                 WeaponNamed, PedTick, NoLongerVisited, OutOfPlace, TickEnded>;

}  // namespace runner
