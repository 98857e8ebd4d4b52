// Makes a world from a trace as it streams, one tick at a time: each call's answer says
// something of a ped, the registry or the host, kept for the tick it is in; at the tick's end the
// world is made to fit all of it, with as few changes as can be, and a change the tick's calls do
// not allow (a ped dead and alive in one tick) refuses the trace there. What a tick holds is what
// its peds hold, so that the memory of a conversion is the world's, not the trace's.
#include "runner/world_from_trace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "calls/call_line.h"
#include "host/host_api.h"
#include "runner/json_parts.h"
#include "runner/replay_file.h"
#include "runner/scenario_writer.h"
#include "runner/shown_text.h"
#include "sim/game_hash.h"
#include "sim/natives.h"
#include "sim/simulator.h"

namespace runner {

namespace {

using calls::Call;
using calls::CallKind;

// Thrown where the trace shows what no world does.
struct Refused {
  // The line of the trace at fault; makeWorld copies it with the message into the TraceProblem it
  // hands back.
  std::int64_t line = 0;
  std::string what;
};

// Leaves the whole reading of the trace at once, from however deep in an observer or a tick's
// making. The one catch is in makeWorld, around its loop over the calls, so a step that runs after
// that loop has to report through `why` instead.
[[noreturn]] void noWorld(std::int64_t line, std::string what) {
  throw Refused{line, std::move(what)};
}

// The longest value, 0xFFFFFFFF, takes ten characters and the closing null, which the twelve bytes
// hold.
std::string hex(std::uint32_t value) {
  char out[12];
  std::snprintf(out, sizeof out, "0x%X", value);
  return out;
}

// The conversion keeps the lower 32 bits, so 0xAB00000001 gives 1. Answers and argument words are
// read through it because the upper half of a 32-bit answer is noise, which noteJunk looks at
// apart.
std::uint32_t low(std::uint64_t word) {
  return static_cast<std::uint32_t>(word);
}

sim::Handle handleIn(const Call& call, std::size_t at) {
  return static_cast<sim::Handle>(low(call.words[at]));
}

// One aspect of a ped or of the host as a tick's calls show it: unknown, or what the call at a
// line showed.
template <typename T>
struct Seen {
  // While this is false the value, line and words below mean nothing; agrees() then accepts
  // whatever comes.
  bool known = false;
  T value{};
  std::int64_t line = 0;
  std::string said;  // that call as its line names it

  // False when the tick showed another value already.
  bool agrees(const T& now) const { return !known || value == now; }
  // The first call of the tick to show a value is kept, with its line, so that a message can point
  // back to it. A later, different value is dropped here without a word, which is why callers ask
  // agrees() first and refuse the trace themselves.
  void note(const T& now, std::int64_t at, const Call& call) {
    if (known) return;
    known = true;
    value = now;
    line = at;
    said = calls::describeCall(call);
  }
};

// What no world does: the same question answered otherwise in one tick.
[[noreturn]] void answeredTwice(std::int64_t line, const Call& call, const std::string& answer,
                                const Seen<bool>& before, const char* what) {
  noWorld(line, calls::describeCall(call) + " answered " + answer + ", where " + before.said +
                    " answered " + (before.value ? "1" : "0") + " at line " +
                    std::to_string(before.line) + ", in tick " + std::to_string(call.tick) +
                    " with nothing between: no world changes " + what + " inside a tick");
}

// The check comes before the note: note() ignores a second value, so in the other order a
// contradiction would pass unseen. The same answer given again in a tick is accepted and changes
// nothing.
void noteTruth(Seen<bool>& seen, bool value, std::int64_t line, const Call& call,
               const char* what) {
  if (!seen.agrees(value)) answeredTwice(line, call, value ? "1" : "0", seen, what);
  seen.note(value, line, call);
}

// What the weapon's questions of the inventory of a ped were, in the order asked.
struct InventoryAsk {
  // The three questions are kept in one list because a give changes what the questions after it
  // answer. Not held, then given, then held is a sound tick in that order and an impossible one in
  // another.
  enum class Kind : std::uint8_t { has, best, give } kind = Kind::has;
  std::uint32_t weapon = 0;  // has, give: the weapon; best: what the game answered
  std::uint32_t group = 0;   // best
  bool held = false;         // has: the answer
  std::uint32_t given = 0;   // give: the answer
  std::int32_t attachPoint = 0;
  std::int64_t line = 0;
  std::string said;
};

struct ComponentSeen {
  std::uint32_t hash = 0;
  sim::ComponentAssets assets;
  std::int64_t line = 0;
};

// A ped's calls of one tick.
struct PedSeen {
  Seen<bool> exists;
  Seen<bool> dead;
  Seen<bool> human;
  Seen<bool> ready;
  Seen<std::int32_t> count;
  std::map<std::int32_t, ComponentSeen> components;  // answered with the component written
  // The lowest index the game answered with no component. The largest int stands for none, so that
  // a plain comparison with an index or a count works without a flag.
  std::int32_t firstUnwritten = std::numeric_limits<std::int32_t>::max();
  std::int64_t unwrittenLine = 0;
  Seen<bool> refuses;  // from the gives' answers
  // Left unjudged until the tick's end: resolveInventory plays the whole list against a guess of
  // what the ped held at the start.
  std::vector<InventoryAsk> inventory;
  // A call that shows the ped there: its line and words, for a message.
  std::int64_t thereLine = 0;
  std::string thereSaid;
  int listed = 0;

  void there(std::int64_t line, const Call& call) {
    if (thereLine != 0) return;
    thereLine = line;
    thereSaid = calls::describeCall(call);
  }
};

// A ped of the world as it stands at the tick being made, and where it is declared.
struct PedNow {
  // Stays true after the ped vanishes, which is how bringIn tells a first coming from a return
  // under the same handle.
  bool declared = false;
  bool comeback = false;  // declared in its appears event
  // An index and not a pointer, since the vectors of the world grow as more peds are met and their
  // elements move.
  std::size_t index = 0;  // in Scenario::peds or Scenario::comebacks
  bool present = false;   // in the world
  bool dead = false;
  bool human = true;
  bool ready = true;
  bool readyChanged = false;  // a change of its readiness is written already
  // What the ped wears as the last tick left it. It is kept after the ped vanishes, because
  // checkAbsent holds a count asked of an absent ped against it.
  std::vector<std::uint32_t> components;
  std::vector<sim::ComponentAssets> assets;
  // Set only when the count the game answers is not the number of components worn; otherwise
  // empty, and the size of the list is the count.
  std::optional<std::int32_t> count;
  // The inventory after the gives of the last tick made, in the order that decides which weapon of
  // a group is found first.
  std::vector<sim::HeldWeapon> held;
  bool refuses = false;
  // Whether each aspect was asked since the ped came into the world: until then a value found
  // goes into its declaration, and after, into a change at its tick.
  bool seenHuman = false;
  bool seenReady = false;
  bool seenComponents = false;
  bool seenInventory = false;
  bool seenRefuses = false;
};

struct WeaponSeen {
  std::string name;  // what weaponNameOf answered, when it did
  bool named = false;
  std::int64_t nameLine = 0;
  // Empty until the trace asks. Name and validity are held for the whole trace and not for a tick,
  // so two answers that differ refuse it however far apart they are.
  std::optional<bool> valid;
  std::int64_t validLine = 0;
  std::string hashedName;  // a name hashOfName gave this hash for
};

struct KeySeen {
  sim::KeyMessage message;
  std::int64_t line = 0;
};

// What one tick's calls show.
struct TickSeen {
  // Replaced whole when a new tick begins. Nothing here outlives its tick; what must last is moved
  // into Maker by TickMaker.
  std::int64_t tick = 0;
  bool started = false;       // the host started the script in it
  bool scriptCalled = false;  // a call of the script was made in it
  std::vector<KeySeen> keys;
  Seen<std::uint32_t> junk;
  Seen<bool> nullNames;
  // Every answer in the order given, repeats included, since the player may be answered otherwise
  // within one tick; player() decides how to write that down.
  std::vector<sim::Handle> playerAnswers;
  bool listed = false;
  std::int32_t capacity = 0;
  std::int32_t count = 0;
  std::vector<sim::Handle> shown;
  std::int64_t listingLine = 0;
  // The hash map below has no order of its own. The end of a tick walks this list instead, so the
  // same trace gives the same peds and events in the same order.
  std::vector<sim::Handle> touched;  // in the order first met
  std::unordered_map<sim::Handle, PedSeen> peds;
};

// Steps by whole characters, not bytes. A length of 0 means the bytes at that place form no
// character, and a control character ends it too. An empty name passes.
bool printableName(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const calls::Character c = calls::characterAt(name, at);
    if (c.length == 0 || controlAt(name, at) != 0) return false;
    at += c.length;
  }
  return true;
}

bool sameAssets(const sim::ComponentAssets& a, const sim::ComponentAssets& b) {
  return a.albedo == b.albedo && a.normal == b.normal && a.material == b.material;
}

bool holds(const std::vector<sim::HeldWeapon>& held, std::uint32_t weapon) {
  return std::any_of(held.begin(), held.end(),
                     [weapon](const sim::HeldWeapon& h) { return h.weapon == weapon; });
}

// While a world is being made, the registry files no weapon under a group: a weapon a group
// answered is held under that group by the ped.
std::uint32_t bestOf(const std::vector<sim::HeldWeapon>& held, std::uint32_t group) {
  // The first match wins, so the order of the list is part of the answer; resolveInventory puts a
  // weapon at the front to make it the best of its group. Weapons whose group is not known carry
  // group 0, and the test keeps a question about group 0 from finding them.
  for (const sim::HeldWeapon& h : held) {
    if (h.group == group && group != 0) return h.weapon;
  }
  return 0;
}

// Compares in order, and by weapon and group only: the attach point of a give is left out, as
// carriedOf leaves it out of what is written.
bool sameHeld(const std::vector<sim::HeldWeapon>& a, const std::vector<sim::HeldWeapon>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const sim::HeldWeapon& x, const sim::HeldWeapon& y) {
                      return x.weapon == y.weapon && x.group == y.group;
                    });
}

std::vector<CarriedWeapon> carriedOf(const std::vector<sim::HeldWeapon>& held) {
  std::vector<CarriedWeapon> carried;
  carried.reserve(held.size());
  for (const sim::HeldWeapon& h : held) carried.push_back(CarriedWeapon{h.weapon, h.group, 0});
  return carried;
}

// What lasts from tick to tick while a world is made, with the tick being read in `t`. take()
// fills `t` call by call and a TickMaker turns it into peds and events when the script waits.
// makeWorld fills these members by position, so a member added or moved here has to be matched
// there.
struct Maker {
  MadeWorld& made;
  Scenario& world;
  std::unordered_map<sim::Handle, PedNow> peds;
  // A handle is added when it is first declared and is not taken out when its ped vanishes. That
  // is how a ped that comes back gets its old place in the listing.
  std::vector<sim::Handle> order;  // the world's list of peds, as the simulator keeps it
  std::unordered_map<std::uint32_t, WeaponSeen> weapons;
  std::vector<std::uint32_t> weaponOrder;  // as first met
  // The junk, name and player state start at what the world has without events, so an event is
  // written only when a tick shows something else.
  std::uint32_t junk = 0;
  bool nullNames = false;
  sim::Handle player = 0;
  std::vector<sim::Handle> buffer;  // the plugin's listing array as the world leaves it
  TickSeen t;
  bool inTick = false;  // a tick's calls are being read
  bool unloaded = false;
  std::int64_t lastKeyLine = 0;  // a key after the last complete tick

  // Remembers the order in which hashes are first met, which registry() writes them in. The
  // reference stays good while others are added, as an unordered_map does not move its elements
  // when it grows.
  WeaponSeen& weapon(std::uint32_t hash) {
    auto [it, fresh] = weapons.try_emplace(hash);
    if (fresh) weaponOrder.push_back(hash);
    return it->second;
  }

  // Looking a ped up is also what marks it as touched in this tick. Whatever goes through here is
  // resolved at the tick's end, even if nothing more is noted of it.
  PedSeen& seen(sim::Handle ped) {
    auto [it, fresh] = t.peds.try_emplace(ped);
    if (fresh) t.touched.push_back(ped);
    return it->second;
  }

  // Callers give tick 0 in the event; the tick being made is set here, in one place.
  void event(ScenarioEvent e) {
    e.tick = static_cast<int>(t.tick);
    world.events.push_back(e);
  }

  // The reference points into a vector of the world and is good only until the next bringIn adds a
  // ped to it. resolvePed takes it after presence() has brought in everyone of the tick.
  DeclaredPed& declarationOf(const PedNow& now) {
    return now.comeback ? world.comebacks[now.index] : world.peds[now.index];
  }

  // Every 32-bit answer of a tick carries the same bits in its high half.
  void noteJunk(std::uint32_t high, std::int64_t line, const Call& call) {
    // For example, answers of 0xAB00000001 and 0xAB00000000 in one tick agree, both having 0xAB
    // above. Then 0xCD00000001 in that tick refuses the trace, while in the next tick it would
    // become a highHalf event.
    if (!t.junk.agrees(high)) {
      noWorld(line, calls::describeCall(call) + " answered with " + hex(high) +
                        " in its high half, where " + t.junk.said + " had " + hex(t.junk.value) +
                        " at line " + std::to_string(t.junk.line) + ", in tick " +
                        std::to_string(t.tick) +
                        ": no world changes its answers' high half inside a tick");
    }
    t.junk.note(high, line, call);
  }
};

// The answer of a truth, which a world gives as 0 or 1.
bool truthOf(const Call& call, std::int64_t line) {
  // Judges the low half alone; the high half has already gone through noteJunk in take(), before
  // the observer is called.
  const std::uint32_t value = low(call.result);
  if (value > 1) {
    noWorld(line, calls::describeCall(call) + " answered " + std::to_string(value) +
                      ": a world answers a truth with 0 or 1");
  }
  return value != 0;
}

void nothingAnswered(const Call& call, std::int64_t line) {
  if (low(call.result) != 0) {
    noWorld(line, calls::describeCall(call) + " answered " + std::to_string(low(call.result)) +
                      ": a world answers it with 0");
  }
}

// One part per native: what its answer says of the world. The compiler holds the table to the
// boundary's rows, as the simulator's answers.
using Observer = void (*)(Maker&, const Call&, std::int64_t line);

namespace observe {

void playerPed(Maker& m, const Call& call, std::int64_t) {
  m.t.playerAnswers.push_back(static_cast<sim::Handle>(low(call.result)));
}

void isEntityDead(Maker& m, const Call& call, std::int64_t line) {
  PedSeen& ped = m.seen(handleIn(call, 0));
  const bool dead = truthOf(call, line);
  noteTruth(ped.dead, dead, line, call, "whether a ped is dead");
  // Only an answer of 1 proves the ped is there. A 0 is no proof either way, and presence() later
  // weighs it against what was known of the ped. The other questions with a yes or no answer
  // follow the same rule.
  if (dead) ped.there(line, call);
}

void isPedHuman(Maker& m, const Call& call, std::int64_t line) {
  PedSeen& ped = m.seen(handleIn(call, 0));
  const bool human = truthOf(call, line);
  noteTruth(ped.human, human, line, call, "whether a ped is human");
  if (human) ped.there(line, call);
}

void doesEntityExist(Maker& m, const Call& call, std::int64_t line) {
  // Does not call there() even for 1: thereByItsCalls reads this answer first and uses the proofs
  // of the other calls to contradict a 0.
  noteTruth(m.seen(handleIn(call, 0)).exists, truthOf(call, line), line, call,
            "whether a ped exists");
}

void pedHasWeapon(Maker& m, const Call& call, std::int64_t line) {
  PedSeen& ped = m.seen(handleIn(call, 0));
  InventoryAsk ask;
  ask.kind = InventoryAsk::Kind::has;
  ask.weapon = low(call.words[1]);
  ask.held = truthOf(call, line);
  ask.line = line;
  ask.said = calls::describeCall(call);
  if (ask.held) ped.there(line, call);
  // Two different answers for one weapon are not refused here, because a give between them may
  // explain the change.
  ped.inventory.push_back(std::move(ask));
}

void pedComponentsReady(Maker& m, const Call& call, std::int64_t line) {
  PedSeen& ped = m.seen(handleIn(call, 0));
  const bool ready = truthOf(call, line);
  noteTruth(ped.ready, ready, line, call, "whether a ped's clothing is ready");
  if (ready) ped.there(line, call);
}

void pedComponentCount(Maker& m, const Call& call, std::int64_t line) {
  PedSeen& ped = m.seen(handleIn(call, 0));
  // Read as signed, so an answer of 0xFFFFFFFF is a count of -1, which resolveComponents keeps as
  // a count that does not fit what is worn.
  const auto count = static_cast<std::int32_t>(low(call.result));
  if (!ped.count.agrees(count)) {
    noWorld(line, calls::describeCall(call) + " answered " + std::to_string(count) + ", where " +
                      ped.count.said + " answered " + std::to_string(ped.count.value) +
                      " at line " + std::to_string(ped.count.line) +
                      " in the same tick: no world changes a ped's clothing inside a tick");
  }
  // No there() here: a ped that is gone may still answer a count, and checkAbsent compares it with
  // what the ped last wore.
  ped.count.note(count, line, call);
}

void pedComponentAt(Maker& m, const Call& call, std::int64_t line) {
  PedSeen& ped = m.seen(handleIn(call, 0));
  const auto index = static_cast<std::int32_t>(low(call.words[1]));
  // Applies only once the count was asked earlier in the same tick. With a count of 3, indexes 0
  // to 2 pass and 3 or -1 refuse the trace; with no count known the index is judged by the answer
  // alone.
  if (ped.count.known && (index < 0 || index >= ped.count.value)) {
    noWorld(line, calls::describeCall(call) + " asks past the " + std::to_string(ped.count.value) +
                      " components the game answered: a world takes that for the plugin's misuse");
  }
  if (!truthOf(call, line)) {
    // Keeps the lowest such index. If 5 and then 3 are answered with nothing, the ped wears at
    // most components 0 to 2.
    if (index < ped.firstUnwritten) {
      ped.firstUnwritten = index;
      ped.unwrittenLine = line;
    }
    return;
  }
  if (calls::outsGiven(call).count != calls::kMostOuts) {
    noWorld(line, calls::describeCall(call) +
                      " wrote a component through a null out-value: a "
                      "world writes all four or none");
  }
  // The four values written are 32 bits wide in 64-bit places, so their upper halves have to agree
  // with those of the tick's other answers.
  for (const std::uint64_t out : call.out)
    m.noteJunk(static_cast<std::uint32_t>(out >> 32), line, call);
  // The bound also limits memory: resolveComponents grows the ped's list up to the index shown.
  if (index < 0 || static_cast<std::size_t>(index) >= kMostComponents) {
    noWorld(line, calls::describeCall(call) + " shows a component at index " +
                      std::to_string(index) + ", beyond the " + std::to_string(kMostComponents) +
                      " components a scenario's ped may wear");
  }
  const ComponentSeen component{
      low(call.out[0]), sim::ComponentAssets{low(call.out[1]), low(call.out[2]), low(call.out[3])},
      line};
  // emplace leaves an entry that is already there as it was, so `at` is the earlier component when
  // `fresh` is false and the two can be compared.
  const auto [at, fresh] = ped.components.emplace(index, component);
  if (!fresh &&
      (at->second.hash != component.hash || !sameAssets(at->second.assets, component.assets))) {
    noWorld(line, calls::describeCall(call) + " wrote another component than at line " +
                      std::to_string(at->second.line) +
                      " in the same tick: no world changes a ped's clothing inside a tick");
  }
}

void pedWeaponInSlot(Maker& m, const Call& call, std::int64_t line) {
  PedSeen& ped = m.seen(handleIn(call, 0));
  InventoryAsk ask;
  ask.kind = InventoryAsk::Kind::best;
  ask.group = low(call.words[1]);
  ask.weapon = low(call.result);
  ask.line = line;
  ask.said = calls::describeCall(call);
  // Weapon 0 means the ped had nothing in that group, which an absent ped could answer as well, so
  // it proves nothing.
  if (ask.weapon != 0) ped.there(line, call);
  ped.inventory.push_back(std::move(ask));
}

void weaponNameOf(Maker& m, const Call& call, std::int64_t line) {
  // Tests all 64 bits, as this answer is a pointer and not a 32-bit value with noise above it.
  const bool null = call.result == 0;
  if (!m.t.nullNames.agrees(null)) {
    noWorld(line, calls::describeCall(call) + (null ? " answered null" : " answered a name") +
                      ", where " + m.t.nullNames.said + " answered " + (null ? "a name" : "null") +
                      " at line " + std::to_string(m.t.nullNames.line) +
                      " in the same tick: no world changes that inside a tick");
  }
  // Noted before the early return, so that a null answer also fixes what the rest of the tick has
  // to answer.
  m.t.nullNames.note(null, line, call);
  if (null) return;
  const std::uint32_t hash = low(call.words[0]);
  if (!printableName(call.text)) {
    noWorld(line, calls::describeCall(call) +
                      " answered a name that holds a control character "
                      "or a byte that is no UTF-8, which no scenario "
                      "holds");
  }
  // Held across ticks, unlike the null answers: a tick may answer null and a later one the name,
  // but two different names for one hash refuse the trace.
  WeaponSeen& weapon = m.weapon(hash);
  if (weapon.named && weapon.name != call.text) {
    noWorld(line, calls::describeCall(call) + " answered \"" +
                      shown(call.text, 80, calls::Quoting::bare) + "\", where line " +
                      std::to_string(weapon.nameLine) + " had \"" +
                      shown(weapon.name, 80, calls::Quoting::bare) +
                      "\": no world renames a weapon");
  }
  if (!weapon.named) {
    weapon.named = true;
    weapon.name.assign(call.text);
    weapon.nameLine = line;
  }
}

void hashOfName(Maker& m, const Call& call, std::int64_t line) {
  if (call.words[0] == 0) {
    noWorld(line, calls::describeCall(call) +
                      " asks the hash of no name: a world takes that for "
                      "the plugin's misuse");
  }
  // The hash is worked out again from the recorded text, because the simulated host will do the
  // same when the world is checked.
  const std::uint32_t expected = sim::gameHash(call.text);
  if (low(call.result) != expected) {
    noWorld(line, calls::describeCall(call) + " answered " + hex(low(call.result)) +
                      ", where the game's hash of that name is " + hex(expected) +
                      ": no world hashes a name otherwise");
  }
  WeaponSeen& weapon = m.weapon(expected);
  // The first printable name is kept as a spare, used by registry() when the game never gave a
  // name for this hash. An unprintable one is passed over and does not refuse the trace, since
  // nothing requires it to be written.
  if (weapon.hashedName.empty() && printableName(call.text)) weapon.hashedName.assign(call.text);
}

void isWeaponValid(Maker& m, const Call& call, std::int64_t line) {
  // The message below can state the earlier answer as the opposite of this one, since it is
  // reached only when the two differ.
  const bool valid = truthOf(call, line);
  WeaponSeen& weapon = m.weapon(low(call.words[0]));
  if (weapon.valid && *weapon.valid != valid) {
    noWorld(line, calls::describeCall(call) + " answered " + (valid ? "1" : "0") + ", where line " +
                      std::to_string(weapon.validLine) + " answered " + (valid ? "0" : "1") +
                      ": no world changes which weapons are valid");
  }
  if (!weapon.valid) {
    weapon.valid = valid;
    weapon.validLine = line;
  }
}

void pedDualSwitch(Maker&, const Call& call, std::int64_t line) {
  nothingAnswered(call, line);
}

void giveWeaponToPed(Maker& m, const Call& call, std::int64_t line) {
  // The floats are compared as bit patterns in the low halves of their words, so no rounding
  // enters and only exactly 0.5 and 1 pass.
  if (low(call.words[7]) != std::bit_cast<std::uint32_t>(0.5f) ||
      low(call.words[8]) != std::bit_cast<std::uint32_t>(1.0f)) {
    noWorld(line, calls::describeCall(call) +
                      " gives with other floats than 0.5 and 1, which the "
                      "simulated game refuses");
  }
  PedSeen& ped = m.seen(handleIn(call, 0));
  InventoryAsk ask;
  ask.kind = InventoryAsk::Kind::give;
  ask.weapon = low(call.words[1]);
  ask.given = low(call.result);
  ask.attachPoint = static_cast<std::int32_t>(low(call.words[5]));
  ask.line = line;
  ask.said = calls::describeCall(call);
  // Two answers are possible: the weapon itself, or 0 for a refusal.
  if (ask.given != 0 && ask.given != ask.weapon) {
    noWorld(line, ask.said + " answered " + hex(ask.given) +
                      ": a world answers a give with the weapon it gave, or 0");
  }
  // A give of weapon 0 answers 0 whether it was refused or not, so it says nothing about refusals
  // and is left out of this check. It still enters the inventory list below.
  if (ask.weapon != 0) {
    const bool refused = ask.given == 0;
    if (!ped.refuses.agrees(refused)) {
      noWorld(line, ask.said + (refused ? " was refused" : " was given") + ", where " +
                        ped.refuses.said + (refused ? " was given" : " was refused") + " at line " +
                        std::to_string(ped.refuses.line) +
                        " in the same tick: no world changes that inside a tick");
    }
    ped.refuses.note(refused, line, call);
    if (!refused) ped.there(line, call);
  }
  ped.inventory.push_back(std::move(ask));
}

void setPedAttribute(Maker&, const Call& call, std::int64_t line) {
  nothingAnswered(call, line);
}

}  // namespace observe

// Each row of natives.def names its observer, so a native without one does not compile. take()
// uses the value of the native as the index here, which ties the table to the order of the rows.
constexpr Observer kObservers[] = {
#define TWINHOLSTER_NATIVE(label, hash, result, ...) observe::label,
#include "boundary/natives.def"
};
static_assert(std::size(kObservers) == boundary::kNativeCount);

// ---------------------------------------------------------------------------------------------
// A tick's end: the world made to fit what its calls showed.

struct TickMaker {
  // Works on the finished tick and lives for one call of make(). It changes the lasting peds in
  // `m` along with the events it writes, so the next tick starts from the world as those events
  // leave it.
  Maker& m;
  TickSeen& t;

  void vanish(sim::Handle handle, PedNow& now) {
    // Only the presence ends. The declaration, the place in `order` and the last clothing stay,
    // for a return or for questions asked of the absent ped.
    now.present = false;
    m.event(ScenarioEvent{0, EventKind::vanishes, handle, 0});
  }

  // A ped comes into the world: the first under its handle declared under /peds, a later one in
  // its appears event, where it takes the place of the one before in the world's list.
  void bringIn(sim::Handle handle, PedNow& now) {
    // Has to be read before `now` is reset below, which clears the flag.
    const bool first = !now.declared;
    DeclaredPed ped;
    ped.handle = handle;
    if (handle == 0) m.world.zeroHandle = true;
    // A ped that comes in starts from the defaults with nothing asked yet. What the tick shows of
    // it next therefore goes into its new declaration, even if an earlier ped had the same handle.
    now = PedNow{};
    now.declared = true;
    now.present = true;
    if (first) {
      now.index = m.world.peds.size();
      m.world.peds.push_back(std::move(ped));
      m.order.push_back(handle);
      // A ped met in tick 1 is there from the start and needs no event; one met in tick 5 is
      // declared in the same list and also gets an appears event at 5.
      if (t.tick > 1) {
        m.event(
            ScenarioEvent{0, EventKind::appears, handle, static_cast<std::uint32_t>(now.index)});
      }
    } else {
      now.comeback = true;
      now.index = m.world.comebacks.size();
      m.world.comebacks.push_back(std::move(ped));
      m.event(
          ScenarioEvent{0, EventKind::comesBack, handle, static_cast<std::uint32_t>(now.index)});
    }
  }

  // Whether the tick's calls show the ped there, or not there, whatever the listing says.
  std::optional<bool> thereByItsCalls(sim::Handle handle) {
    const PedSeen& seen = t.peds.at(handle);
    // A direct answer on existence decides. If it is 0 while another call showed the ped there,
    // the tick contradicts itself and the trace is refused.
    if (seen.exists.known) {
      if (!seen.exists.value && seen.thereLine != 0) {
        noWorld(seen.exists.line, seen.exists.said + " answered 0 in tick " +
                                      std::to_string(t.tick) + ", where " + seen.thereSaid +
                                      " at line " + std::to_string(seen.thereLine) +
                                      " shows the ped there: no world has a ped answer for "
                                      "itself that does not exist");
      }
      return seen.exists.value;
    }
    if (seen.thereLine != 0) return true;
    // The calls leave it open, and presence() turns to the listing.
    return std::nullopt;
  }

  std::vector<sim::Handle> naturalListing() const {
    std::vector<sim::Handle> listed;
    for (const sim::Handle handle : m.order) {
      if (m.peds.at(handle).present) listed.push_back(handle);
    }
    return listed;
  }

  bool present(sim::Handle handle) const {
    const auto it = m.peds.find(handle);
    return it != m.peds.end() && it->second.present;
  }

  // Who is in the world this tick: the peds its calls show there or gone, and those its listing
  // shows, where the world's own listing would name just them.
  void presence() {
    // First gathers what the calls prove, then tries to explain the listing with it, and writes
    // the ped events only once one reading is chosen. The vanishing of peds whose calls show them
    // gone comes before both.
    std::unordered_map<sim::Handle, bool> byCalls;
    std::vector<sim::Handle> coming;  // shown there by their calls, not yet in the world
    for (const sim::Handle handle : t.touched) {
      const std::optional<bool> there = thereByItsCalls(handle);
      if (!there) continue;
      byCalls.emplace(handle, *there);
      PedNow& now = m.peds[handle];
      const PedSeen& seen = t.peds.at(handle);
      // A dead ped answers not dead only as another ped under its handle.
      const bool revived = now.present && now.dead && seen.dead.known && !seen.dead.value;
      // Suppose ped 7 died in tick 5 and in tick 9 answers not dead but human. The human answer
      // shows it there, so the dead one vanishes here and, being no longer present, is put in
      // `coming` on the next line as a new ped under handle 7.
      if (now.present && (!*there || revived)) vanish(handle, now);
      if (*there && !now.present) coming.push_back(handle);
    }
    // Only a count from 1 up to the array's size makes the listing evidence of who is in the
    // world. With 0, a negative count or one too large, the peds come from the calls alone.
    const bool readable = t.listed && t.count > 0 && t.count <= t.capacity;
    if (!(readable && listedAsTheWorldWould(byCalls, coming))) {
      // The listing could not be explained by peds coming and going. Those proven by calls still
      // come in, and listing() then writes what was listed as an event of its own.
      for (const sim::Handle handle : coming) bringIn(handle, m.peds[handle]);
    }
    // A ped that only its listing shows, and a dead one that answers alive, after the listing.
    for (const sim::Handle handle : t.touched) {
      // This makes an entry for a handle never brought in, with `declared` and `present` false.
      // Code that finds a handle in `peds` must therefore still test those flags.
      PedNow& now = m.peds[handle];
      const PedSeen& seen = t.peds.at(handle);
      // A dead ped that answered not dead, with no other proof that it is there. If the listing
      // had shown it gone it would not be present by now, so the zero was that of an absent ped;
      // still being here, it has to be a new one.
      if (now.present && now.dead && seen.dead.known && !seen.dead.value) {
        vanish(handle, now);
        bringIn(handle, now);
      }
    }
    if (t.listed) listing();
  }

  // Whether the world, with those shown coming in and those not shown gone, lists just what the
  // listing shows; if so, it is made so.
  bool listedAsTheWorldWould(const std::unordered_map<sim::Handle, bool>& byCalls,
                             const std::vector<sim::Handle>& coming) {
    // Builds the list the world would give and compares it with the one shown before it changes
    // anything, so a false return leaves the peds and events untouched.
    const std::vector<sim::Handle>& shown = t.shown;
    const std::unordered_set<sim::Handle> listed(shown.begin(), shown.end());
    // Three answers: shown there, shown gone, or not settled by its calls. The comparisons with
    // true and false below rely on an empty optional being equal to neither.
    const auto called = [&](sim::Handle handle) -> std::optional<bool> {
      const auto it = byCalls.find(handle);
      return it == byCalls.end() ? std::nullopt : std::optional<bool>(it->second);
    };
    // Shown there by their calls, yet not listed: the world would list them.
    for (const sim::Handle handle : coming) {
      if (listed.count(handle) == 0) return false;
    }
    std::vector<sim::Handle> newcomers;
    for (const sim::Handle handle : shown) {
      // A listed handle whose calls show it gone is not brought in. It will be missing from
      // `placed`, and the comparison then fails.
      if (present(handle) || called(handle) == false) continue;
      if (std::find(newcomers.begin(), newcomers.end(), handle) == newcomers.end()) {
        newcomers.push_back(handle);
      }
    }
    std::vector<sim::Handle> leaving;
    for (const sim::Handle handle : m.order) {
      // A ped proven there by its calls does not leave just because the listing omits it; it stays
      // in `placed` and makes the comparison fail, so the listing is written as an event.
      if (present(handle) && listed.count(handle) == 0 && called(handle) != true) {
        leaving.push_back(handle);
      }
    }
    const auto isIn = [](const std::vector<sim::Handle>& list, sim::Handle handle) {
      return std::find(list.begin(), list.end(), handle) != list.end();
    };
    // A handle that comes back takes its old place; a new one comes after everyone.
    std::vector<sim::Handle> placed;
    for (const sim::Handle handle : m.order) {
      if ((present(handle) && !isIn(leaving, handle)) || isIn(newcomers, handle)) {
        placed.push_back(handle);
      }
    }
    for (const sim::Handle handle : newcomers) {
      // Handles declared before got their old place in the loop above; only those new to the world
      // go to the end.
      if (m.peds.count(handle) == 0 || !m.peds.at(handle).declared) placed.push_back(handle);
    }
    // With 3, 5 and 8 in the world and a listing of 3, 8, 9, ped 5 leaves and 9 comes last, which
    // matches. A listing of 9, 3, 8 does not, because a new ped cannot come first. A repeated
    // handle fails too and is left to listing().
    if (placed != shown) return false;
    for (const sim::Handle handle : leaving) vanish(handle, m.peds[handle]);
    for (const sim::Handle handle : newcomers) bringIn(handle, m.peds[handle]);
    return true;
  }

  void writeBuffer(const std::vector<sim::Handle>& listed) {
    // Overwrites the front of the array only. What stood behind it stays, and can be read again
    // when a later count is larger than what was written.
    const std::size_t written = std::min(listed.size(), m.buffer.size());
    std::copy_n(listed.begin(), written, m.buffer.begin());
  }

  // What the world lists this tick, so that the plugin reads what the listing showed.
  void listing() {
    // Looks for the plainest events that make the world give the count and the handles shown,
    // trying the natural listing first and a list written out in full last. Each way out also
    // leaves `buffer` as the plugin's array would be, which a later tick may depend on.
    const std::int32_t n = t.count;
    const std::vector<sim::Handle>& shown = t.shown;
    // A new size means a new, zeroed array; with the same size the old contents are kept.
    // Asker::script follows the same rule when the world is checked.
    if (m.buffer.size() != static_cast<std::size_t>(std::max(t.capacity, 0))) {
      m.buffer.assign(static_cast<std::size_t>(std::max(t.capacity, 0)), 0);
    }
    const auto capacity = static_cast<std::int32_t>(m.buffer.size());
    const std::vector<sim::Handle> natural = naturalListing();
    const auto naturalCount =
        static_cast<std::int32_t>(std::min<std::size_t>(natural.size(), m.buffer.size()));
    const auto count = [&](std::int32_t written) {
      // An event is needed only when the count answered is not the number of handles the world
      // writes.
      if (n != written)
        m.event(ScenarioEvent{0, EventKind::listingCount, 0, static_cast<std::uint32_t>(n)});
    };
    if (n <= 0) {
      // Nothing of it is read.
      if (n == 0 && !natural.empty()) {
        // A count of 0 though peds are there: the world then writes nothing, so `buffer` keeps
        // what it had. With no peds the 0 is natural and the lines below write no event.
        m.event(ScenarioEvent{0, EventKind::listingEmpty, 0, 0});
        return;
      }
      count(naturalCount);
      writeBuffer(natural);
      return;
    }
    const std::size_t read = shown.size();
    if (n <= capacity) {
      if (n == naturalCount && shown == natural) {
        writeBuffer(natural);
        return;
      }
      // A count that says fewer than the world lists.
      if (n < naturalCount && std::equal(shown.begin(), shown.end(), natural.begin())) {
        // With 3, 5 and 8 in the world, a count of 2 and a listing of 3, 5 need only the count
        // changed. All three are still written to the array.
        count(naturalCount);
        writeBuffer(natural);
        return;
      }
      // The world's listing with some named again at its end.
      if (shown.size() > natural.size() &&
          std::equal(natural.begin(), natural.end(), shown.begin()) &&
          std::all_of(
              shown.begin() + static_cast<std::ptrdiff_t>(natural.size()), shown.end(),
              [&](sim::Handle h) { return m.peds.count(h) != 0 && m.peds.at(h).present; })) {
        for (std::size_t i = natural.size(); i < shown.size(); ++i) {
          // One event for each extra name, in order: with 3, 5 and 8 in the world, a listing of 3,
          // 5, 8, 3 gives one event for 3.
          m.event(ScenarioEvent{0, EventKind::listedTwice, shown[i], 0});
        }
        writeBuffer(shown);
        return;
      }
      // Nothing simpler gives this listing, so it is written out whole.
      listed(shown, n);
      return;
    }
    // A count above the array: the plugin reads what the world wrote, and what it left.
    std::vector<sim::Handle> after = m.buffer;
    // Lays the natural listing over the old contents. With an array of four that held 9, 9, 9, 9
    // and peds 3 and 5, a count of 6 lets the plugin read 3, 5, 9, 9; if that was shown, changing
    // the count is enough.
    std::copy_n(natural.begin(), std::min(natural.size(), after.size()), after.begin());
    if (std::equal(shown.begin(), shown.end(), after.begin())) {
      count(naturalCount);
      writeBuffer(natural);
      return;
    }
    // Drops from the end the handles that were in the array already, since they need not be
    // written again. If 1, 2, 9, 9 is shown where the array held 7, 7, 9, 9, only 1, 2 goes into
    // the event, with the count beside it.
    std::size_t k = read;
    while (k > 0 && shown[k - 1] == m.buffer[k - 1]) --k;
    listed(std::vector<sim::Handle>(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(k)),
           n);
  }

  void listed(const std::vector<sim::Handle>& handles, std::int32_t n) {
    if (handles.size() + 2 > kMostValuesInPart) {
      noWorld(t.listingLine, "a listing of " + std::to_string(handles.size()) +
                                 " handles the world does not list of itself, more than a "
                                 "scenario's event holds");
    }
    m.world.handleLists.push_back(handles);
    // The event holds the index of the list just added, so the list has to be pushed first.
    m.event(ScenarioEvent{0, EventKind::listing, 0,
                          static_cast<std::uint32_t>(m.world.handleLists.size() - 1)});
    if (n != static_cast<std::int32_t>(handles.size())) {
      m.event(ScenarioEvent{0, EventKind::listingCount, 0, static_cast<std::uint32_t>(n)});
    }
    writeBuffer(handles);
  }

  // The ped's change of this tick, made up of its keys as found.
  struct Change {
    // Gathers every change of one ped in one tick into one record. The bits in `given` say which
    // fields of `to` count; a field set without its bit would not be taken as part of the change.
    PedChange change;
    void set(std::uint32_t key) { change.given |= key; }
  };

  void resolveComponents(PedNow& now, const PedSeen& seen, Change& change) {
    // Nothing of the clothing was asked this tick, so what is known stays, and seenComponents is
    // left alone so that a later find can still go into the declaration.
    if (!seen.count.known && seen.components.empty() &&
        seen.firstUnwritten == std::numeric_limits<std::int32_t>::max()) {
      return;
    }
    std::vector<std::uint32_t> components = now.components;
    std::vector<sim::ComponentAssets> assets = now.assets;
    std::optional<std::int32_t> count = now.count;
    // The stored assets are cut at the last one that is not empty, so they are filled up again to
    // match the components index for index.
    assets.resize(components.size());
    for (const auto& [index, component] : seen.components) {
      const auto at = static_cast<std::size_t>(index);
      // Components are worn without a gap. If index 2 was answered with nothing, a component
      // written at index 4 in the same tick cannot be.
      if (index >= seen.firstUnwritten) {
        noWorld(component.line, "a component written at index " + std::to_string(index) +
                                    " where line " + std::to_string(seen.unwrittenLine) +
                                    " had none written at index " +
                                    std::to_string(seen.firstUnwritten) +
                                    ", in one tick: no "
                                    "world's ped wears a component past one it lacks");
      }
      if (at >= components.size()) {
        // Indexes skipped on the way get hash 0, which marks them as worn but never shown.
        components.resize(at + 1, 0);
        assets.resize(at + 1);
      }
      components[at] = component.hash;
      assets[at] = component.assets;
    }
    if (seen.firstUnwritten != std::numeric_limits<std::int32_t>::max() &&
        components.size() > static_cast<std::size_t>(std::max(seen.firstUnwritten, 0))) {
      // The first index without a component is also the number worn, so whatever was believed
      // beyond it is cut off.
      components.resize(static_cast<std::size_t>(std::max(seen.firstUnwritten, 0)));
      assets.resize(components.size());
    }
    const auto worn = static_cast<std::int32_t>(components.size());
    if (seen.count.known) {
      const std::int32_t n = seen.count.value;
      // Whether the count fits what the components showed. A count of 5 with nothing at index 3
      // does not, so the ped wears at most three and the count is written on its own. A count of 3
      // with only index 0 shown does, and the ped wears that one and two of hash 0.
      const bool lies = seen.firstUnwritten < n || n < 0 ||
                        (!seen.components.empty() && seen.components.rbegin()->first >= n) ||
                        n > static_cast<std::int32_t>(kMostComponents);
      if (lies) {
        count = n;
      } else {
        // What it wears, as many as it says: those never shown, hash 0.
        components.resize(static_cast<std::size_t>(n), 0);
        assets.resize(components.size());
        count.reset();
      }
    } else if (count && *count == worn) {
      // The count was not asked this tick, and the separate count kept from before now equals what
      // is worn, so it is no longer needed.
      count.reset();
    }
    // A count the file cannot unsay is said again as the number worn.
    if (!count && now.count && now.seenComponents)
      count = static_cast<std::int32_t>(components.size());
    while (!assets.empty() && sameAssets(assets.back(), sim::ComponentAssets{})) assets.pop_back();
    std::vector<sim::ComponentAssets> before = now.assets;
    while (!before.empty() && sameAssets(before.back(), sim::ComponentAssets{})) before.pop_back();
    // Compared with the empty assets at the end of both lists cut off, so a mere difference in
    // padding writes no change.
    const bool same =
        components == now.components && count == now.count &&
        std::equal(assets.begin(), assets.end(), before.begin(), before.end(), sameAssets);
    now.components = components;
    now.assets = assets;
    now.count = count;
    if (!same) {
      if (!now.seenComponents) {
        DeclaredPed& declared = m.declarationOf(now);
        // The first time the clothing is asked, the ped may have worn this since it came in, so
        // the declaration can hold it and no change is needed.
        declared.components = components;
        declared.componentAssets = assets;
        declared.componentCount = count;
      } else {
        change.change.to.components = components;
        change.change.to.componentAssets = assets;
        change.set(kComponents);
        if (count) {
          change.change.to.componentCount = count;
          change.set(kComponentCount);
        }
      }
    }
    // From here on the clothing has been answered once, and anything different has to be a change
    // at its own tick.
    now.seenComponents = true;
  }

  // What the ped holds at the tick's start so that each question of the tick is answered as it
  // was: what it held, with a weapon taken, added, or put first in its group where a question
  // says so.
  void resolveInventory(sim::Handle handle, PedNow& now, const PedSeen& seen, Change& change) {
    // Starts from what the ped held and replays the tick's questions in order. At the first one
    // that would be answered otherwise it mends the start, not the middle, and replays from the
    // beginning, since only the plugin's gives change an inventory inside a tick.
    if (seen.inventory.empty()) return;
    std::vector<sim::HeldWeapon> start = now.held;
    const bool copies = m.world.secondCopies;
    // Plays the questions against a start; the first one answered otherwise, or none.
    const auto play = [&](const std::vector<sim::HeldWeapon>& from,
                          std::vector<sim::HeldWeapon>& after) -> const InventoryAsk* {
      // Each replay begins from a fresh copy, so gives of an earlier try do not pile up.
      after = from;
      for (const InventoryAsk& ask : seen.inventory) {
        switch (ask.kind) {
          case InventoryAsk::Kind::has:
            if (holds(after, ask.weapon) != ask.held) return &ask;
            break;
          case InventoryAsk::Kind::best:
            if (bestOf(after, ask.group) != ask.weapon) return &ask;
            break;
          case InventoryAsk::Kind::give:
            // A give of weapon 0 answers 0 given or not: the ped's refusal of gives tells.
            if ((ask.weapon != 0 ? ask.given != 0 : !now.refuses) &&
                (copies || !holds(after, ask.weapon))) {
              after.push_back(sim::HeldWeapon{ask.weapon, ask.attachPoint, 0});
            }
            break;
        }
      }
      return nullptr;
    };
    std::vector<sim::HeldWeapon> after;
    // Each round mends one question, so as many rounds as there are questions, and one more to
    // confirm, are enough for a start that can be found this way. The bound also ends the case
    // where two questions keep undoing each other.
    for (std::size_t tries = 0; tries <= seen.inventory.size(); ++tries) {
      const InventoryAsk* wrong = play(start, after);
      if (wrong == nullptr) break;
      if (wrong->kind == InventoryAsk::Kind::has && wrong->held) {
        // Added at the end with no group, so it does not become the best weapon of any group.
        start.push_back(sim::HeldWeapon{wrong->weapon, 0, 0});
      } else if (wrong->kind == InventoryAsk::Kind::has) {
        std::erase_if(start,
                      [w = wrong->weapon](const sim::HeldWeapon& h) { return h.weapon == w; });
      } else if (wrong->weapon == 0) {
        // The game found nothing in this group, so every weapon believed to be in it goes.
        std::erase_if(start, [g = wrong->group](const sim::HeldWeapon& h) { return h.group == g; });
      } else {
        // Put in front so that bestOf finds it before others of its group. If A was held in a
        // group and the game answers B, the start becomes B, A, and a question whether A is held
        // still gets yes.
        start.insert(start.begin(), sim::HeldWeapon{wrong->weapon, 0, wrong->group});
      }
    }
    // Replays the start once more. This decides whether the trace is refused, and leaves in
    // `after` the inventory with the tick's gives, which is kept below.
    if (const InventoryAsk* wrong = play(start, after)) {
      noWorld(wrong->line, wrong->said +
                               " is answered otherwise than the ped's other questions "
                               "of tick " +
                               std::to_string(t.tick) +
                               " allow: no world gives or takes a weapon inside a tick but by "
                               "the plugin's gives");
    }
    // A give does not show what the ped held before it, so a tick with gives alone does not count
    // as having asked, and a later find may still go into the declaration.
    const bool asked =
        std::any_of(seen.inventory.begin(), seen.inventory.end(),
                    [](const InventoryAsk& a) { return a.kind != InventoryAsk::Kind::give; });
    if (!sameHeld(start, now.held)) {
      if (!now.seenInventory) {
        m.declarationOf(now).carries = carriedOf(start);
      } else {
        // A weapon lost, and nothing else, is a loss.
        std::vector<sim::HeldWeapon> lost = now.held;
        std::uint32_t gone = 0;
        for (const sim::HeldWeapon& h : now.held) {
          // With A, B and C held and A and C left, this finds B, and taking B out gives the new
          // list, so one loses event will do. With only C left it finds B as well, but A then
          // remains, the lists differ, and the whole inventory is written instead.
          if (!holds(start, h.weapon)) gone = h.weapon;
        }
        std::erase_if(lost, [gone](const sim::HeldWeapon& h) { return h.weapon == gone; });
        if (gone != 0 && sameHeld(lost, start)) {
          m.world.losses.push_back(WeaponRef{{}, gone});
          m.event(ScenarioEvent{0, EventKind::loses, handle,
                                static_cast<std::uint32_t>(m.world.losses.size() - 1)});
        } else {
          change.change.to.carries = carriedOf(start);
          change.set(kCarries);
        }
      }
    }
    // The inventory after the tick, gives included, and not the start that was written: the next
    // tick begins from here.
    now.held = after;
    now.seenInventory = now.seenInventory || asked;
  }

  void resolvePed(sim::Handle handle) {
    PedNow& now = m.peds[handle];
    const PedSeen& seen = t.peds.at(handle);
    // An absent ped has nothing to resolve; checkAbsent, called next, takes just those.
    if (!now.present) return;
    Change change;
    change.change.to.handle = handle;
    // Only the step from alive to dead is handled here. The other way does not arise, as
    // presence() has already replaced a dead ped that answered alive.
    if (seen.dead.known && seen.dead.value && !now.dead) {
      now.dead = true;
      m.event(ScenarioEvent{0, EventKind::dies, handle, 0});
    }
    // Each aspect below follows one pattern. A value that differs before the aspect was ever asked
    // corrects the declaration, and one that differs later goes into the change of this tick. The
    // seen flag is set after the choice, since the choice reads it.
    DeclaredPed& declared = m.declarationOf(now);
    if (seen.human.known && seen.human.value != now.human) {
      now.human = seen.human.value;
      if (!now.seenHuman) {
        declared.human = now.human;
      } else {
        change.change.to.human = now.human;
        change.set(kHuman);
      }
    }
    now.seenHuman = now.seenHuman || seen.human.known;
    if (seen.ready.known && seen.ready.value != now.ready) {
      now.ready = seen.ready.value;
      if (!now.seenReady) {
        declared.componentsReady = now.ready;
      } else if (now.ready && !declared.componentsReady && !now.readyChanged) {
        // Not ready from the start, ready from now: the tick its outfit is ready at.
        declared.componentsReady = true;
        // If a ped answers not ready in tick 2 and ready in tick 6, the declaration gets ready at
        // 6 and no change is written. Should it answer not ready again in tick 9, that is a
        // change, and from then on every switch is one, because a declaration holds one such tick.
        declared.componentsReadyAt = static_cast<int>(t.tick);
      } else {
        change.change.to.componentsReady = now.ready;
        change.set(kComponentsReady);
        now.readyChanged = true;
      }
    }
    now.seenReady = now.seenReady || seen.ready.known;
    resolveComponents(now, seen, change);
    // Has to come before resolveInventory, which uses `now.refuses` to judge a give of weapon 0.
    if (seen.refuses.known && seen.refuses.value != now.refuses) {
      now.refuses = seen.refuses.value;
      if (!now.seenRefuses) {
        declared.refusesGives = now.refuses;
      } else {
        change.change.to.refusesGives = now.refuses;
        change.set(kRefusesGives);
      }
    }
    now.seenRefuses = now.seenRefuses || seen.refuses.known;
    resolveInventory(handle, now, seen, change);
    // One event carries all the keys gathered. No record is added when nothing differed from what
    // the world already has.
    if (change.change.given != 0) {
      m.world.changes.push_back(std::move(change.change));
      m.event(ScenarioEvent{0, EventKind::changes, handle,
                            static_cast<std::uint32_t>(m.world.changes.size() - 1)});
    }
  }

  // Peds that are not there answer as the world answers for no ped, whatever they were asked.
  void checkAbsent(sim::Handle handle) {
    const PedNow& now = m.peds[handle];
    const PedSeen& seen = t.peds.at(handle);
    if (now.present) return;
    // An absent ped is expected to answer the count it had when it was last there, and a handle
    // never declared answers 0.
    const std::int32_t wears =
        now.declared ? (now.count ? *now.count : static_cast<std::int32_t>(now.components.size()))
                     : 0;
    if (seen.count.known && seen.count.value != wears) {
      noWorld(seen.count.line, seen.count.said + " answered " + std::to_string(seen.count.value) +
                                   " for a ped not in the world at tick " + std::to_string(t.tick) +
                                   ", where the world answers " + std::to_string(wears));
    }
  }

  void player() {
    std::vector<sim::Handle> answers = t.playerAnswers;
    // The player was not asked this tick, so the one known stays.
    if (answers.empty()) return;
    while (answers.size() > 1 && answers[answers.size() - 2] == answers.back()) answers.pop_back();
    const sim::Handle last = answers.back();
    // After repeats at the end are cut, 7, 7, 7 is one answer and 3, 7, 7 is two. One answer equal
    // to the current player needs nothing written.
    if (answers.size() == 1 && last == m.player) return;
    m.player = last;
    const auto it = m.peds.find(last);
    const bool declaredThere = answers.size() == 1 && it != m.peds.end() && it->second.present;
    // In tick 1 the player can be declared outright, provided the ped is one of those declared
    // from the start and not one that came back within that tick.
    if (declaredThere && t.tick == 1 && !it->second.comeback) {
      m.world.player = last;
    } else if (declaredThere) {
      m.event(ScenarioEvent{0, EventKind::becomesPlayer, last, 0});
    } else {
      // Either several answers in one tick or a player who is no ped in the world. The answers are
      // written out as a list, and the last is kept as the current player, so later ticks that
      // answer the same add nothing.
      m.world.handleLists.push_back(answers);
      m.event(ScenarioEvent{0, EventKind::playerAnswers, 0,
                            static_cast<std::uint32_t>(m.world.handleLists.size() - 1)});
    }
  }

  void keys() {
    const std::vector<KeySeen>& keys = t.keys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const sim::KeyMessage& down = keys[i].message;
      // A press is the pair the host forwards: the key going down, then coming up.
      if (i + 1 < keys.size()) {
        // Looks at two neighbouring messages. If they are the down and up of one key with nothing
        // unusual in their other fields, one keyPressed event stands for both, and the extra step
        // of `i` passes over the second.
        const sim::KeyMessage& up = keys[i + 1].message;
        const bool press = down.key == up.key && down.repeats == 1 && down.scanCode == 0 &&
                           down.extended == 0 && down.withAlt == 0 && down.wasDown == 0 &&
                           down.isUp == 0 && up.repeats == 1 && up.scanCode == 0 &&
                           up.extended == 0 && up.withAlt == 0 && up.wasDown == 1 && up.isUp == 1;
        if (press) {
          m.event(ScenarioEvent{0, EventKind::keyPressed, 0, down.key});
          ++i;
          continue;
        }
      }
      // Anything else, such as a held key that repeats or a key with Alt, is kept message by
      // message with all its fields.
      m.world.keyMessages.push_back(down);
      m.event(ScenarioEvent{0, EventKind::keyMessage, 0,
                            static_cast<std::uint32_t>(m.world.keyMessages.size() - 1)});
    }
  }

  void make() {
    // The order of these steps matters. Events are written as they are found, keys first because
    // they come before the script's calls. Presence comes before the peds are resolved, as a
    // declaration must exist to be filled, and the player comes last, since it depends on who is
    // present.
    keys();
    // The start in tick 1 is how every run begins and needs no event; a later one is a restart.
    if (t.started && t.tick > 1) {
      m.event(ScenarioEvent{0, EventKind::restartsScript, 0, 0});
    }
    // A fresh script's array is zeroed.
    if (t.started) std::fill(m.buffer.begin(), m.buffer.end(), 0);
    if (t.junk.known && t.junk.value != m.junk) {
      m.junk = t.junk.value;
      m.event(ScenarioEvent{0, EventKind::highHalf, 0, m.junk});
    }
    if (t.nullNames.known && t.nullNames.value != m.nullNames) {
      m.nullNames = t.nullNames.value;
      m.event(ScenarioEvent{0, EventKind::nullWeaponNames, 0, m.nullNames ? 1u : 0u});
    }
    // Also writes the listing, before any ped's change is worked out.
    presence();
    for (const sim::Handle handle : t.touched) {
      resolvePed(handle);
      checkAbsent(handle);
    }
    player();
  }
};

void take(Maker& m, const Call& call, std::int64_t line) {
  TickSeen& t = m.t;
  if (calls::isRegistration(call.kind)) {
    // Registrations at tick 0 belong to loading and are passed over. One after that is taken as
    // the unload, and any call that follows it refuses the trace.
    if (call.tick > 0) m.unloaded = true;
    return;
  }
  // A tick begins with the first call after a wait or with a new tick number. If the number
  // changes before the wait came, what was gathered for the unfinished tick is thrown away without
  // being made.
  if (!m.inTick || call.tick != t.tick) {
    m.t = TickSeen{};
    m.t.tick = call.tick;
    m.inTick = true;
  }
  if (m.unloaded) {
    noWorld(line, calls::describeCall(call) +
                      " after the plugin unloaded: a world plays no "
                      "call after its unload");
  }
  switch (call.kind) {
    case CallKind::keyboardMessage:
      if (t.started || t.scriptCalled) {
        noWorld(line, "a keyboard message inside tick " + std::to_string(t.tick) +
                          ", after the script's calls began: a world forwards keys before a "
                          "tick's first call");
      }
      t.keys.push_back(
          KeySeen{sim::KeyMessage{low(call.words[0]), static_cast<std::uint16_t>(call.words[1]),
                                  static_cast<std::uint8_t>(call.words[2]),
                                  static_cast<std::int32_t>(low(call.words[3])),
                                  static_cast<std::int32_t>(low(call.words[4])),
                                  static_cast<std::int32_t>(low(call.words[5])),
                                  static_cast<std::int32_t>(low(call.words[6]))},
                  line});
      // Together with the keys left in `t`, this lets makeWorld say that messages after the last
      // whole tick were left out.
      m.lastKeyLine = line;
      return;
    case CallKind::scriptStart:
      if (t.started || t.scriptCalled) {
        noWorld(line, "the host starts the script inside tick " + std::to_string(t.tick) +
                          ": a world starts it afresh only before a tick's first call");
      }
      t.started = true;
      return;
    default:
      break;
  }
  if (call.from != calls::Context::script) {
    noWorld(line, calls::describeCall(call) + " from " +
                      std::string(calls::contextName(call.from)) +
                      ": a world answers the script's calls only");
  }
  // Set once the script has made a call: a key or a script start after this in the same tick
  // refuses the trace.
  t.scriptCalled = true;
  if (call.kind == CallKind::scriptWait) {
    // The wait closes the tick, and only here do its calls become peds and events. A trace cut off
    // before a wait therefore adds nothing for its last tick.
    TickMaker{m, t}.make();
    m.inTick = false;
    return;
  }
  if (call.kind == CallKind::worldGetAllPeds) {
    const std::vector<sim::Handle> shown(call.listed.begin(), call.listed.end());
    if (t.listed && (t.count != static_cast<std::int32_t>(call.result) || t.shown != shown)) {
      noWorld(line, "a second listing in tick " + std::to_string(t.tick) +
                        " that lists otherwise than line " + std::to_string(t.listingLine) +
                        ": a world lists alike within a tick");
    }
    t.listed = true;
    t.capacity = static_cast<std::int32_t>(low(call.words[0]));
    t.count = static_cast<std::int32_t>(low(call.result));
    t.shown = shown;
    t.listingLine = line;
    // The lookup through seen() marks every listed handle as touched, so a ped that only the
    // listing shows is still considered at the tick's end.
    for (const sim::Handle handle : shown) ++m.seen(handle).listed;
    return;
  }
  const std::optional<boundary::Native> native = calls::nativeOf(call.kind);
  if (!native || calls::fittingRow(call) == nullptr) {
    noWorld(line, calls::describeCall(call) +
                      ": no world answers a native the boundary does not "
                      "hold, or one with another number of arguments");
  }
  // An answer that is text is a full 64-bit pointer, so its upper half is part of the address and
  // is not compared with the others.
  if (boundary::rowOf(*native).result != boundary::Kind::text) {
    m.noteJunk(static_cast<std::uint32_t>(call.result >> 32), line, call);
  }
  kObservers[static_cast<std::size_t>(*native)](m, call, line);
}

// The registry the trace shows: a weapon the game named or called valid.
void registry(Maker& m) {
  for (const std::uint32_t hash : m.weaponOrder) {
    const WeaponSeen& seen = m.weapons.at(hash);
    const bool named = seen.named && seen.name != sim::kNoWeaponName;
    // Only asked about, hashed or called invalid: such a hash gets no entry. One the game gave a
    // real name is entered even if it was called invalid.
    if (!named && !(seen.valid && *seen.valid)) continue;
    DeclaredWeapon weapon;
    weapon.hash = hash;
    if (seen.named) {
      weapon.name = seen.name;
    } else if (!seen.hashedName.empty() && sim::gameHash(seen.hashedName) == hash) {
      // No name was answered, but the plugin hashed one that gives this hash, so the entry can
      // bear it. Without either, it gets the name the game uses for no weapon.
      weapon.name = seen.hashedName;
    } else {
      weapon.name = std::string(sim::kNoWeaponName);
    }
    // A weapon that was named and whose validity was never asked is taken as valid.
    weapon.valid = seen.valid.value_or(true);
    m.world.weapons.push_back(std::move(weapon));
  }
}

// Where the recording ended early, in the words of a replay of it.
void noteEnding(MadeWorld& made, std::int64_t ticks) {
  // Only the header and the ending are filled in, which lets recordingEnd word an early end here
  // as it does for a replay.
  ReplayFile replay;
  replay.header = made.header;
  replay.ending = made.ending;
  const RecordingEnd end = recordingEnd(replay);
  if (!end.early) return;
  made.notes.push_back("the recording ends " + end.where + " (" + end.why +
                       "); the world holds its " + std::to_string(ticks) + " complete tick" +
                       (ticks == 1 ? "" : "s"));
}

}  // namespace

bool makeWorld(std::istream& in, const std::string& title, MadeWorld& made, NoWorld& why,
               const Progress& progress) {
  // Both results are cleared first, so nothing of an earlier call is left in them. On failure
  // `why` says where and what, while `made` may hold a world half made.
  made = MadeWorld{};
  why = NoWorld{};
  trace::TraceReader reader;
  if (trace::openTrace(in, reader) != trace::ReadStatus::call) {
    why.malformed = true;
    why.problem = reader.problem;
    return false;
  }
  made.header = reader.header;
  // Filled by position in the order of Maker's members; `world` refers into `made`, so the world
  // grows in place.
  Maker m{made, made.world, {}, {}, {}, {}, 0, false, 0, {}, {}, false, false, 0};
  std::int64_t completeTicks = 0;
  std::uint64_t calls = 0;
  try {
    Call call;
    while (trace::readCall(reader, call) == trace::ReadStatus::call) {
      take(m, call, reader.lineOfCall);
      // Reached only when take() accepted the wait, so this is the last tick that was made whole.
      if (call.kind == CallKind::scriptWait) completeTicks = call.tick;
      // Reports once in 65,536 calls, to keep the cost low, and only when the stream can tell its
      // position.
      if (progress && (++calls & 0xFFFF) == 0 && in.tellg() >= 0) {
        progress(static_cast<std::uint64_t>(in.tellg()));
      }
    }
  } catch (const Refused& refused) {
    why.problem = trace::TraceProblem{refused.line, refused.what};
    return false;
  }
  // The loop ends alike at the end of the trace and at a line that cannot be read, so the two are
  // told apart here.
  if (reader.status == trace::ReadStatus::malformed) {
    why.malformed = true;
    why.problem = reader.problem;
    return false;
  }
  made.ending = reader.ending;
  if (completeTicks == 0) {
    why.problem = trace::TraceProblem{reader.ending.lines,
                                      "the trace holds no complete tick, and a world lasts one at "
                                      "least"};
    return false;
  }
  // Checked before the tick count is narrowed to an int for the world below.
  if (completeTicks > kLastTick) {
    why.problem = trace::TraceProblem{reader.ending.lines,
                                      "the trace holds " + std::to_string(completeTicks) +
                                          " ticks, more than the " + std::to_string(kLastTick) +
                                          " a scenario lasts"};
    return false;
  }
  // Events of ticks not played whole are dropped with their tick.
  std::erase_if(made.world.events, [&](const ScenarioEvent& e) { return e.tick > completeTicks; });
  if (m.lastKeyLine != 0 && m.t.tick > completeTicks && !m.t.keys.empty()) {
    made.notes.push_back(
        "the keyboard messages after the last complete tick are not in the world, "
        "which forwards none after its last tick");
  }
  noteEnding(made, completeTicks);
  registry(m);
  Scenario& world = made.world;
  world.ticks = static_cast<int>(completeTicks);
  world.fileTicks = world.ticks;
  world.title = title;
  world.about = "What the calls of a game recorded " + made.header.started + " with twinholster " +
                made.header.pluginVersion +
                " showed, tick by tick, and for the rest the defaults of "
                "docs/scenario-format.md.";
  return true;
}

void fileUnderGroups(Scenario& world) {
  // The making of a world notes a weapon's group on each ped that carries it. Where all of them
  // agree the group is moved to the weapon's own declaration. These pointers into the world's
  // vectors hold because nothing is added to those vectors here.
  std::vector<std::vector<CarriedWeapon>*> lists;
  for (DeclaredPed& ped : world.peds) lists.push_back(&ped.carries);
  for (DeclaredPed& ped : world.comebacks) lists.push_back(&ped.carries);
  for (PedChange& change : world.changes) {
    if ((change.given & kCarries) != 0) lists.push_back(&change.to.carries);
  }
  // By weapon: its one group, 0 while none is known, or ~0 once two are.
  std::unordered_map<std::uint32_t, std::uint32_t> groups;
  constexpr std::uint32_t kTwo = ~0u;
  for (const std::vector<CarriedWeapon>* list : lists) {
    for (const CarriedWeapon& carried : *list) {
      // Group 0 means not known, so it neither sets a group nor disagrees with one.
      if (carried.group == 0) continue;
      auto [it, fresh] = groups.emplace(carried.weapon, carried.group);
      // If one ped has a weapon under group 0x10 and another has it under 0x20, the weapon is
      // marked as having two and keeps its group on each ped.
      if (!fresh && it->second != carried.group) it->second = kTwo;
    }
  }
  std::unordered_set<std::uint32_t> filed;
  for (DeclaredWeapon& weapon : world.weapons) {
    const auto it = groups.find(weapon.hash);
    // Only weapons declared in the world can be filed. The rest keep their groups on the peds,
    // which is why the last loop goes by `filed` and not by `groups`.
    if (it == groups.end() || it->second == kTwo) continue;
    weapon.group = it->second;
    filed.insert(weapon.hash);
  }
  for (std::vector<CarriedWeapon>* list : lists) {
    for (CarriedWeapon& carried : *list) {
      if (filed.count(carried.weapon) != 0) carried.group = 0;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The check: the trace's calls asked again of the world, through the simulated host.

namespace {

// This and the two handlers do nothing, as the check asks the recorded calls itself and runs no
// plugin. They give the simulated host addresses to register and tell apart.
void ownScript() {}
void ownHandler(std::uint32_t, std::uint16_t, std::uint8_t, std::int32_t, std::int32_t,
                std::int32_t, std::int32_t) {}
void otherHandler(std::uint32_t, std::uint16_t, std::uint8_t, std::int32_t, std::int32_t,
                  std::int32_t, std::int32_t) {}

// Any address does for the plugin's module: the host only compares it with what it was given.
const HINSTANCE kOwnModule = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x180000000});
// More than any listing array a plugin would hand the host.
constexpr std::uint64_t kWidestListing = 1 << 20;

// Asks the simulated host what the recorded call asked, as the plugin did.
struct Asker {
  sim::Simulator& sim;
  // Kept between calls as the plugin's array is, so that a count above what was written reads the
  // same leftovers.
  std::vector<int> listing;

  void registration(const Call& c) {
    // The host records where a call came from, and the comparison covers that, so the context is
    // set for each call and put back to outside after it.
    sim.context = calls::Context::loader;
    const HINSTANCE module =
        c.module == calls::Identity::own
            ? kOwnModule
            : reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(c.moduleAddress));
    const KeyboardHandler handler = c.handler == calls::Identity::own     ? &ownHandler
                                    : c.handler == calls::Identity::other ? &otherHandler
                                                                          : nullptr;
    switch (c.kind) {
      case CallKind::scriptRegister:
        sim::scriptRegister(module, &ownScript);
        break;
      case CallKind::scriptUnregister:
        sim::scriptUnregister(module);
        break;
      case CallKind::keyboardHandlerRegister:
        sim::keyboardHandlerRegister(handler);
        break;
      // Reached for unregistering the keyboard handler: worldAnswersTrace sends only registrations
      // here, and the other three have their own cases.
      default:
        sim::keyboardHandlerUnregister(handler);
        break;
    }
    sim.context = calls::Context::outside;
  }

  void native(const Call& c) {
    sim.context = c.from;
    const std::optional<boundary::Native> which = calls::nativeOf(c.kind);
    const boundary::NativeRow* row = calls::fittingRow(c);
    // A copy that ends in a null and lives until nativeCall has returned, since the host is given
    // a pointer to it.
    const std::string text(c.text);
    std::array<std::uint64_t, calls::kMostOuts> outs = c.out;
    std::size_t out = 0;
    sim::nativeInit(which ? boundary::rowOf(*which).hash : c.hash);
    for (std::size_t i = 0; i < c.wordCount; ++i) {
      // A recorded address means nothing in this process, so text and out arguments get addresses
      // of this function's own. A null stays null, because whether one was given is part of the
      // call. Other words pass unchanged, and so do all words when the call fits no row.
      std::uint64_t word = c.words[i];
      if (row != nullptr && word != 0 && row->arguments[i] == boundary::Kind::text) {
        word = reinterpret_cast<std::uintptr_t>(text.c_str());
      } else if (row != nullptr && word != 0 && row->arguments[i] == boundary::Kind::out) {
        word = reinterpret_cast<std::uintptr_t>(&outs[out++]);
      }
      sim::nativePush64(word);
    }
    sim::nativeCall();
    sim.context = calls::Context::outside;
  }

  void script(const Call& c) {
    if (c.kind == CallKind::worldGetAllPeds) {
      sim.context = c.from;
      const std::uint64_t capacity = c.wordCount > 0 ? c.words[0] : 0;
      // The array is renewed only when its size changes, so leftovers survive. The limit of
      // 1,048,576 entries keeps a strange capacity in a trace from asking for a huge amount of
      // memory.
      if (listing.size() != std::min(capacity, kWidestListing)) {
        listing.assign(static_cast<std::size_t>(std::min(capacity, kWidestListing)), 0);
      }
      sim::worldGetAllPeds(listing.data(), static_cast<int>(listing.size()));
      sim.context = calls::Context::outside;
    } else if (c.kind == CallKind::scriptWait) {
      sim.context = c.from;
      sim::scriptWait(static_cast<DWORD>(c.wordCount > 0 ? c.words[0] : 0));
      sim.context = calls::Context::outside;
    } else {
      native(c);
    }
  }

  // The next tick, as the host plays it: its changes (keys forwarded), and the script started
  // at the first tick and wherever the world starts it afresh. False when the world has no more.
  bool nextTick() {
    // Advancing the tick forwards its keys, and noteScriptStart reports the start. Both reach
    // onCall and are compared with the trace there, so they are not asked again from the recorded
    // calls.
    if (!sim::advanceTick()) return false;
    if (sim.tick == 1 || sim.restartScript) {
      sim.restartScript = false;
      // A fresh script has a zeroed array, the same rule TickMaker::make keeps for its buffer.
      std::fill(listing.begin(), listing.end(), 0);
      sim::noteScriptStart();
    }
    return true;
  }
};

}  // namespace

bool worldAnswersTrace(std::istream& in, const Scenario& world, NoWorld& why,
                       const Progress& progress) {
  why = NoWorld{};
  trace::TraceReader reader;
  if (trace::openTrace(in, reader) != trace::ReadStatus::call) {
    why.malformed = true;
    why.problem = reader.problem;
    return false;
  }
  // The simulator is one shared object, so it is cleared and staged anew before the check starts.
  sim::resetSimulator();
  sim::Simulator& sim = sim::simulator();
  stageScenario(world, sim);
  sim.lastTick = world.ticks;
  sim.expectedModule = kOwnModule;

  Call recorded;
  bool have = false;
  std::int64_t line = 0;
  std::string differs;
  std::int64_t differsAt = 0;
  std::uint64_t asked = 0;
  // Moves to the next recorded call and its line. `have` turns false at the end of the trace and
  // at a line that cannot be read; the reader's status tells which.
  const auto next = [&] {
    have = trace::readCall(reader, recorded) == trace::ReadStatus::call;
    line = reader.lineOfCall;
    if (progress && (++asked & 0xFFFF) == 0 && in.tellg() >= 0) {
      progress(static_cast<std::uint64_t>(in.tellg()));
    }
  };
  // The comparison happens here, each time the simulated host reports a call. A match moves the
  // trace on by one, so both sides keep in step; the first difference is kept and later calls are
  // ignored.
  sim.onCall = [&](const Call& made) {
    if (!differs.empty()) return;
    // The simulated host names the peds a full listing had no room for; a trace never does.
    Call plain = made;
    plain.beyond = {};
    if (!have) {
      differs =
          "the trace ends where the world made from it goes on with " + calls::formatLine(plain);
      differsAt = reader.ending.lines;
      return;
    }
    if (!calls::sameCall(plain, recorded)) {
      differs = "the world made from the trace has " + calls::formatLine(plain) +
                " where the trace has " + calls::formatLine(recorded);
      differsAt = line;
      return;
    }
    next();
  };
  Asker asker{sim, {}};
  next();
  while (have && differs.empty()) {
    // A copy, because onCall reads the next call into `recorded` while the asker is still working
    // with this one.
    const calls::KeptCall ask(recorded);
    const Call& c = ask.call;
    // The line tells whether this call was matched: once it was, next() has moved `line` on.
    const std::int64_t at = line;
    const bool fromHost = c.kind == CallKind::keyboardMessage || c.kind == CallKind::scriptStart;
    if (calls::isRegistration(c.kind)) {
      // The unload, after the last tick the world plays.
      while (sim.tick < c.tick && asker.nextTick()) {
      }
      asker.registration(c);
    } else if (c.tick > world.ticks) {
      break;  // what follows the last complete tick is no part of the world
    } else {
      while (differs.empty() && sim.tick < c.tick) {
        if (!asker.nextTick()) break;
      }
      // Playing the ticks forward may already have used this call up or found a difference, so it
      // is asked only if it is still the one waiting. Keys and script starts are not asked, since
      // only the host makes them.
      if (!fromHost && differs.empty() && have && line == at) asker.script(c);
    }
    // The call is still waiting, so the world had nothing to answer it with. Without this the loop
    // would turn on the same call forever.
    if (differs.empty() && have && line == at) {
      differs = "the trace has " + calls::formatLine(c) + " where the world made from it " +
                (fromHost ? "forwards no key and starts no script" : "makes no such call");
      differsAt = at;
    }
  }
  // The callback refers to locals of this function and the simulator outlives them, so it is taken
  // off before any return.
  sim.onCall = nullptr;
  // Judged first: an unreadable line also makes the trace seem to end early, and the difference
  // found from that would mislead.
  if (reader.status == trace::ReadStatus::malformed) {
    why.malformed = true;
    why.problem = reader.problem;
    return false;
  }
  if (!differs.empty()) {
    why.problem = trace::TraceProblem{differsAt, differs +
                                                     ": the world cannot give what the trace "
                                                     "shows"};
    return false;
  }
  return true;
}

// Makes the world, writes it as text and accepts it only when the trace's own calls, asked of that
// text read back, are answered as recorded. The trace is opened anew for each pass, so it is
// streamed every time and not held in memory.
bool worldFile(const TraceOpener& open, const std::string& title, MadeWorld& made, WorldFile& file,
               NoWorld& why, const Progress& reading, const Progress& checking) {
  const std::unique_ptr<std::istream> first = open();
  if (!makeWorld(*first, title, made, why, reading)) return false;
  Scenario filed = made.world;
  fileUnderGroups(filed);
  // The shorter form, with groups on the weapons, is tried first. Filing can change an answer, for
  // a ped that holds the weapon with no group known now has it in that group, and the check then
  // fails and the world as made is tried.
  for (const Scenario* candidate : {&filed, &made.world}) {
    file.text = writeScenario(*candidate);
    std::string error;
    // Read back from the text, so that the check covers what the file says and not what was in
    // memory.
    if (!parseScenario(file.text, "the world written", file.world, error)) {
      why =
          NoWorld{false, trace::TraceProblem{0, "the world made from it is no scenario: " + error}};
      return false;
    }
    const std::unique_ptr<std::istream> again = open();
    if (worldAnswersTrace(*again, file.world, why, checking)) return true;
    // A trace that cannot be read would fail the second candidate in the same way.
    if (why.malformed) return false;
  }
  // Neither form answered the trace; `why` holds what the second one, the world as made, got
  // wrong.
  return false;
}

}  // namespace runner
