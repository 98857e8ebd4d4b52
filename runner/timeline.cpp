/*
 * Turns the plugin's events, taken one at a time, into lines of tick, subject and words for a
 * sink, and separately folds the same events into the figures of a closing summary. The timeline
 * remembers per ped what was last said, so a state that lasts many ticks is told once, and it
 * holds back a quiet key press by one event so that its release can share the line. Events must
 * arrive in order, and the timeline has to be finished after the last one or a held press is lost.
 * It points into its scenario, which must outlive it. The layout is worked out from the scenario
 * beforehand, so lines can be padded into columns while the run goes on.
 */
#include "runner/timeline.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <type_traits>

#include "calls/call_line.h"
#include "calls/printable.h"
#include "catalogue/holster_belts.h"
#include "catalogue/name_hash.h"
#include "sim/game_hash.h"

namespace runner {

namespace {

// Padded to eight digits, so 42 reads 0x0000002A; ten characters and the terminator fit the
// buffer.
std::string hex32(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

// Not padded: at most 18 characters and the terminator. The cast is there because uint64_t may be
// unsigned long, which %llX does not match.
std::string hex64(std::uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

// layoutFor measures this same text, so the subject column fits what is printed.
std::string pedSubject(sim::Handle ped) {
  return "ped " + std::to_string(ped);
}

// Adds a plain "s" for every count but 1, 0 included ("0 ticks", "1 tick"), so it suits only words
// with that plural.
std::string counted(std::uint64_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Where a weapon went, in the words the give's row has for the attach point, and its number.
std::string placeOf(const GivenWeapon& given) {
  const std::string number = std::to_string(given.attachPoint);
  // The words are looked up under the native that made the give, since the table is kept per
  // native; without words only the number is said.
  const std::string_view words =
      boundary::wordsFor(given.by, boundary::meaningOf(given.by).attachPoint, given.attachPoint);
  return words.empty() ? "at attach point " + number
                       : "in " + std::string(words) + " (" + number + ")";
}

// An attribute in the words its row has for the id and the value, then its numbers as passed.
std::string attributeSaid(const Attribute& attribute) {
  const boundary::Meaning& meaning = boundary::meaningOf(attribute.by);
  const std::string numbers = std::to_string(attribute.id) + "=" + std::to_string(attribute.value);
  // Without words for the id the value is not looked up either: id 5 and value 1 read "attribute
  // 5=1". With both known, the words come first and "(5=1)" follows.
  const std::string_view name = boundary::wordsFor(attribute.by, meaning.attribute, attribute.id);
  if (name.empty()) return "attribute " + numbers;
  const std::string_view value = boundary::wordsFor(attribute.by, meaning.value, attribute.value);
  return std::string(name) + (value.empty() ? "" : " " + std::string(value)) + " (" + numbers + ")";
}

// An empty list would give the bare prefix, so callers check for that first.
std::string attributesSet(const std::vector<Attribute>& attributes) {
  std::string what = "attributes set: ";
  for (std::size_t a = 0; a < attributes.size(); ++a) {
    what += (a == 0 ? "" : ", ") + attributeSaid(attributes[a]);
  }
  return what;
}

// The visitor for one event. It holds nothing but a reference to the timeline, so a new one can be
// made per event, and its const methods still change the timeline's notes. Every kind of event
// needs an operator() here, even an empty one, or std::visit does not compile.
struct Writer {
  Timeline& t;

  // Without a sink the line is dropped, but the callers' notes are updated all the same.
  void say(std::int64_t tick, std::string subject, std::string what) const {
    if (t.sink) t.sink(TimelineLine{tick, std::move(subject), std::move(what)});
  }
  // The first line about a ped the scenario names says its name.
  void sayPed(std::int64_t tick, sim::Handle ped, std::string what) const {
    // The flag is set with the first line even when there is no name to add, so the declaration is
    // looked up once per ped until the handle is declared anew.
    PedNotes& n = notes(ped);
    if (!n.named) {
      n.named = true;
      if (auto it = t.declared.find(ped); it != t.declared.end() && !it->second->name.empty()) {
        what += "  (" + calls::printable(it->second->name, calls::Quoting::bare) + ")";
      }
    }
    say(tick, pedSubject(ped), std::move(what));
  }
  // Creates empty notes at the first mention of a handle, so no caller has to check whether the
  // ped is known.
  PedNotes& notes(sim::Handle ped) const { return t.peds[ped]; }

  // The last ped the scenario brings back under the handle by that tick, if any.
  const DeclaredPed* comebackAt(sim::Handle ped, std::int64_t tick) const {
    const auto it = t.comebacks.find(ped);
    if (it == t.comebacks.end()) return nullptr;
    const DeclaredPed* found = nullptr;
    // The last match wins, not the latest tick, so this relies on the entries being in tick order.
    // With entries at 10 and 40, tick 9 gives null, 25 the first and 40 the second.
    for (const auto& [from, declared] : it->second) {
      if (from <= tick) found = declared;
    }
    return found;
  }

  std::string weaponName(std::uint32_t hash) const {
    if (auto it = t.weaponNames.find(hash); it != t.weaponNames.end()) return it->second;
    return hash == 0 ? "no weapon (0)" : "weapon " + hex32(hash);
  }

  std::string componentName(sim::Handle ped, std::int32_t, std::uint32_t hash) const {
    // Looked for in three steps: the scenario's name for this ped's component, then the hash of
    // each known belt name, then the bare number.
    if (const std::string* name =
            t.scenario != nullptr ? componentNameOf(*t.scenario, ped, hash) : nullptr) {
      return calls::printable(*name, calls::Quoting::bare);
    }
    // A run whose scenario does not name the components (a replay) names the belts still.
    for (std::string_view belt : twinholster::holsterBeltNames) {
      if (twinholster::hashName(belt) == hash) return std::string(belt);
    }
    return "component " + hex32(hash);
  }

  // Says why a ped is left alone, but only when the reason changes. Just the last reason is kept:
  // A on ticks 1 to 3 is one line, B on tick 4 another, and A on tick 5 is said again. A tracked
  // ped is never reported as ignored.
  void passOver(std::int64_t tick, sim::Handle ped, const std::string& reason) const {
    PedNotes& n = notes(ped);
    if (n.tracked || n.passedOver == reason) return;
    n.passedOver = reason;
    sayPed(tick, ped, "ignored: " + reason);
  }

  // Keeps only the latest note, so a finding repeated tick after tick is one line, while one that
  // returns after a different note is said again.
  void noteSearch(std::int64_t tick, sim::Handle ped, std::string note) const {
    PedNotes& n = notes(ped);
    if (n.searchNote == note) return;
    n.searchNote = note;
    sayPed(tick, ped, std::move(note));
  }

  // A press is forwarded as the key going down and then up; a message the handler answered
  // with no host call is quiet.
  void sayKey(const KeyMessage& key, const KeyMessage* up) const {
    // A null `up` means the message stands alone, and its own direction picks the word.
    std::string what = up != nullptr ? "pressed and released" : key.isUp() ? "released" : "pressed";
    // A joined press and release add up their calls: 2 on the way down and 1 on the way up read "3
    // host calls".
    const int made = key.hostCalls + (up != nullptr ? up->hostCalls : 0);
    what += made == 0 ? " (the plugin made no host call)"
                      : " (the plugin made " +
                            counted(static_cast<std::uint64_t>(made), "host call") + ")";
    say(key.tick, "key " + std::to_string(key.key()), what);
  }

  void operator()(const Registration& e) const {
    const std::string module = e.identity == calls::Identity::own
                                   ? std::string("its own module")
                                   : "module " + hex64(e.moduleAddress);
    if (e.registering) {
      // The loading and unloading constants stand in the tick field; formatLine writes them as
      // "load" and "unload".
      say(kWhileLoading, "plugin",
          e.what == Registration::What::script ? "registered its script with " + module
                                               : std::string("registered its keyboard handler"));
    } else if (e.what == Registration::What::script) {
      say(kWhileUnloading, "plugin", "unregistered its script with " + module);
    } else {
      say(kWhileUnloading, "plugin",
          e.identity == calls::Identity::own
              ? "unregistered its keyboard handler"
              : "unregistered a keyboard handler it had not registered");
    }
  }

  void operator()(const ScriptStarted& e) const {
    // The first start says nothing. On a restart only the tracked flags are cleared, so peds can
    // be reported as ignored again while names already said are not repeated.
    if (!e.again) return;
    for (auto& [handle, n] : t.peds) n.tracked = false;
    say(e.tick, "plugin",
        "the host started the script again: the plugin starts over, knowing no ped");
  }

  void operator()(const KeyMessage& e) const {
    // A press without host calls waits for the next event, where timelineEvent joins it with its
    // release or prints it alone. A press that made calls is printed at once, so its release gets
    // a line of its own.
    if (!e.isUp() && e.hostCalls == 0) {
      t.pressed = e;
    } else {
      sayKey(e, nullptr);
    }
  }

  void operator()(const WeaponNamed& e) const {
    // Overwrites, so a name heard during the run replaces the one the scenario declared for the
    // hash. It prints nothing itself.
    t.weaponNames[e.weapon] = calls::printable(e.name, calls::Quoting::bare);
  }

  void operator()(const TickStarted& e) const {
    if (e.reported <= 0) say(e.tick, "listing", "empty: the world lists no ped");
    // Said once per timeline, however many later listings overflow; an empty listing is said for
    // each such tick.
    if (e.beyond > 0 && !t.saidFull) {
      t.saidFull = true;
      say(e.tick, "listing",
          "full: " + std::to_string(e.beyond) + " more peds than the " + std::to_string(e.read) +
              " it holds are not listed");
    }
  }

  // Not told as a line; summaryEvent counts these peds instead.
  void operator()(const Unlisted&) const {}

  void operator()(const PlayerPed& e) const {
    // Handle 0 is the game's "no entity".
    if (e.ped == 0) {
      say(e.tick, "player", e.first ? "none: no ped is the player's" : "none any more");
      return;
    }
    std::string what = e.first ? "is the player's ped" : "is now the player's ped";
    if (e.stillVisited) what += "; the plugin still visits it";
    // Replaces the last reason for being ignored, so once the ped is no longer the player's, a
    // screening reason is said again even if it had been said before.
    notes(e.ped).passedOver = "the player's ped";
    sayPed(e.tick, e.ped, what);
  }

  // Says at most one thing per tick, and the order of the branches decides which: clothing not
  // ready, then nothing worn, then a belt found, then a full search without one, and last a search
  // cut short.
  void sayClothing(const PedTick& e) const {
    if (e.readyAsked > 0 && !e.ready) {
      noteSearch(e.tick, e.ped, "its clothing is not ready to be looked at yet");
    } else if (e.countAsked && e.components <= 0 && e.looked == 0) {
      noteSearch(e.tick, e.ped, "it wears no components");
    } else if (e.beltAt >= 0) {
      // Forgets the last search note, so a later search that fails is told even in the same words
      // as before the belt was found.
      notes(e.ped).searchNote.clear();
      sayPed(e.tick, e.ped,
             "wears " + componentName(e.ped, e.beltAt, e.belt) + " (component " +
                 std::to_string(e.beltAt) + ")");
    } else if (e.looked > 0 && e.looked == e.components) {
      noteSearch(e.tick, e.ped,
                 "no holster belt among its " +
                     counted(static_cast<std::uint64_t>(e.components), "component"));
    } else if (e.looked > 0) {
      noteSearch(e.tick, e.ped,
                 "looked at " + std::to_string(e.looked) + " of its " +
                     counted(static_cast<std::uint64_t>(e.components), "component") +
                     ", the last " + componentName(e.ped, e.lastAt, e.lastComponent) +
                     " (component " + std::to_string(e.lastAt) + ")");
    }
  }

  void sayWeapons(const PedTick& e) const {
    PedNotes& n = notes(e.ped);
    // A check that asked about weapon 0 for a ped not armed before is no loss, so it stays quiet.
    if (e.checkAsked && e.lost && (e.checked != 0 || e.armedBefore)) {
      sayPed(e.tick, e.ped, "lost " + weaponName(e.checked));
    }
    if (!e.given.empty()) {
      // Giving something ends the spell of having nothing valid, so the next failure is said again
      // even if its words are the same.
      n.nothingNote.clear();
      std::string what = e.armedBefore ? "armed again  " : "armed  ";
      for (std::size_t g = 0; g < e.given.size(); ++g) {
        if (g != 0) what += ", ";
        what += weaponName(e.given[g].weapon) + " " + placeOf(e.given[g]);
      }
      if (e.more > 0) what += "  and " + std::to_string(e.more) + " more gives and attributes";
      if (e.fromFallbackSlot) what += "  (carried in the fallback slot)";
      for (const std::uint32_t weapon : e.invalid) {
        what += "  (" + weaponName(weapon) + " is no valid weapon)";
      }
      sayPed(e.tick, e.ped, what);
      if (!e.attributes.empty()) sayPed(e.tick, e.ped, attributesSet(e.attributes));
    } else if (e.validAsked && !e.invalid.empty()) {
      // Reached only when nothing was given. An empty slot is said as carrying no weapon, rather
      // than as weapon 0 being invalid.
      std::string what = "nothing valid to give: ";
      if (e.slotAsked && e.carried == 0) {
        what += "it carries no weapon";
      } else {
        if (e.invalid.size() == 1) {
          what += weaponName(e.invalid[0]) + " is no valid weapon";
        } else {
          // Two hashes read "neither A nor B is a valid weapon"; a third adds another "nor".
          for (std::size_t i = 0; i < e.invalid.size(); ++i) {
            what += (i == 0 ? "neither " : " nor ") + weaponName(e.invalid[i]);
          }
          what += " is a valid weapon";
        }
      }
      // Compared with the last failure, so a ped that fails the same way each tick gets one line
      // until the text changes, it is armed or it is tracked afresh.
      if (n.nothingNote != what) sayPed(e.tick, e.ped, what);
      n.nothingNote = what;
    } else if (!e.attributes.empty()) {
      sayPed(e.tick, e.ped, attributesSet(e.attributes));
    }
  }

  void operator()(const PedTick& e) const {
    PedNotes& n = notes(e.ped);
    // A drop is the last word on the ped for this tick, hence the early return. `ended` is read
    // without a check, so an event marked dropped must carry it.
    if (e.dropped) {
      n.tracked = false;
      const std::string why(boundary::meaningOf(*e.ended).end.words);
      // Its body listed on later ticks says nothing new.
      n.passedOver = why;
      sayPed(e.tick, e.ped, "dropped (" + why + ")");
      return;
    }
    if (e.firstTracked) {
      // A handle handed out again is another ped, named by its own declaration.
      if (const DeclaredPed* now = comebackAt(e.ped, e.tick)) {
        // The comparison must come before the assignment below: the name counts as said only if
        // the declaration is still the same one. Otherwise the next line about the ped, "tracked",
        // carries the new name.
        n.named = n.named && t.declared[e.ped] == now;
        t.declared[e.ped] = now;
      }
      // The notes of an earlier life under this handle are wiped, so the same findings are told
      // again for the ped now tracked.
      n.tracked = true;
      n.passedOver.clear();
      n.searchNote.clear();
      n.nothingNote.clear();
      sayPed(e.tick, e.ped, "tracked");
    }
    if (e.listed > 1) {
      sayPed(e.tick, e.ped,
             (e.listed == 2 ? std::string("listed twice")
                            : "listed " + std::to_string(e.listed) + " times") +
                 " in one listing");
    }
    // The player's ped is left out because the PlayerPed event has already said so.
    if (!e.tracked && e.listed > 0 && !e.playersPed && e.passedOver) {
      passOver(e.tick, e.ped, std::string(boundary::meaningOf(*e.passedOver).passOver.words));
    }
    // Clothing comes before weapons, so the belt a ped wears is told ahead of what it was given.
    if (e.tracked) {
      sayClothing(e);
      sayWeapons(e);
    }
    if (e.repeats > 1) {
      sayPed(e.tick, e.ped,
             "asked " + e.repeated + " " + std::to_string(e.repeats) + " times in a row");
    }
  }

  void operator()(const NoLongerVisited& e) const {
    // Unlike a drop, this stores no reason for being ignored, so a later screening answer can
    // still be told.
    notes(e.ped).tracked = false;
    sayPed(e.tick, e.ped, "no longer visited");
  }

  void operator()(const OutOfPlace& e) const {
    say(e.tick, "plugin", "out of place: " + e.why + ": " + calls::describeCall(e.call.call));
  }

  // Prints nothing, yet its arrival still makes timelineEvent release a held press.
  void operator()(const TickEnded&) const {}
};

// The key must match as well: key 5 going down followed by key 6 coming up is two separate lines.
bool isKeyUp(const PluginEvent& event, std::uint32_t key) {
  const auto* message = std::get_if<KeyMessage>(&event);
  return message != nullptr && message->key() == key && message->isUp();
}

}  // namespace

// Stores pointers to the scenario and its peds, so the scenario must stay alive and unmoved for as
// long as the timeline is used.
Timeline makeTimeline(const Scenario& scenario, LineSink sink) {
  Timeline timeline;
  timeline.sink = std::move(sink);
  // emplace keeps the first declaration of a handle; later ones come in through the comebacks,
  // once their tick is reached.
  for (const DeclaredPed& ped : scenario.peds) timeline.declared.emplace(ped.handle, &ped);
  timeline.scenario = &scenario;
  for (const ScenarioEvent& event : scenario.events) {
    if (event.kind == EventKind::comesBack) {
      // For this kind of event the value is an index into the scenario's comebacks, not a tick or
      // a handle.
      timeline.comebacks[event.ped].emplace_back(event.tick, &scenario.comebacks[event.value]);
    }
  }
  for (const DeclaredWeapon& weapon : scenario.weapons) {
    timeline.weaponNames.emplace(weapon.hash, weapon.name);
  }
  return timeline;
}

// Settles a held press before anything else. If this event is its release, the two become one line
// and the event is used up; otherwise the press is printed first, which keeps the lines in order,
// and the event is handled as usual.
void timelineEvent(Timeline& timeline, const PluginEvent& event) {
  const Writer writer{timeline};
  if (timeline.pressed) {
    // Copied and cleared before the visit, because this event may itself be a quiet press that
    // takes the place.
    const KeyMessage down = *timeline.pressed;
    timeline.pressed.reset();
    if (isKeyUp(event, down.key())) {
      writer.sayKey(down, &std::get<KeyMessage>(event));
      return;
    }
    writer.sayKey(down, nullptr);
  }
  std::visit(writer, event);
}

void sayDeparture(Timeline& timeline, const calls::Departure& departure) {
  Writer{timeline}.say(departure.tick, "plugin",
                       calls::describeDeparture(departure, calls::Subject::implied));
}

void sayRecordingEnd(Timeline& timeline, std::int64_t tick, std::string_view what) {
  Writer{timeline}.say(tick, "trace", "the recording ends " + std::string(what));
}

// To be called after the last event, since a press still held has no next event to bring it out. A
// second call does nothing.
void finishTimeline(Timeline& timeline) {
  if (!timeline.pressed) return;
  const KeyMessage down = *timeline.pressed;
  timeline.pressed.reset();
  Writer{timeline}.sayKey(down, nullptr);
}

Summary makeSummary(std::int64_t ticks) {
  Summary summary;
  // A negative length becomes 0, which the figures below treat as a run without ticks.
  summary.ticks = std::max<std::int64_t>(ticks, 0);
  return summary;
}

// Adds one event to the figures. It never sets the departure or the number of events not played;
// whoever owns the summary fills those in before it is formatted.
void summaryEvent(Summary& s, const PluginEvent& event) {
  if (const auto* ped = std::get_if<PedTick>(&event)) {
    if (ped->firstListed) {
      ++s.pedsSeen;
      // A ped that first found no room but is listed later no longer counts as never listed.
      s.neverListed.erase(ped->ped);
    }
    if (ped->firstTracked) s.tracked.insert(ped->ped);
    if (ped->dropped) s.dropped.insert(ped->ped);
    // A handle tracked afresh is a ped of its own, armed afresh.
    if (ped->firstTracked && s.armings.count(ped->ped) != 0) s.armings[ped->ped] = 0;
    // One arming per tick that gave weapons, however many were given.
    if (!ped->given.empty()) ++s.armings[ped->ped];
  } else if (const auto* unlisted = std::get_if<Unlisted>(&event)) {
    if (!unlisted->everListed) s.neverListed.insert(unlisted->ped);
  } else if (const auto* gone = std::get_if<NoLongerVisited>(&event)) {
    // Kept in the same set as the dropped, so a handle counts once even if it ends both ways or
    // more than once.
    s.dropped.insert(gone->ped);
  } else if (std::holds_alternative<OutOfPlace>(event)) {
    ++s.outOfPlace;
  } else if (const auto* started = std::get_if<ScriptStarted>(&event)) {
    s.restarts += started->again ? 1 : 0;
  } else if (const auto* ended = std::get_if<TickEnded>(&event)) {
    // Ticks outside the run's length are left out, so the histogram never holds more ticks than
    // the length unless a tick is reported twice.
    if (ended->tick >= 1 && ended->tick <= s.ticks) {
      ++s.ticksRead;
      ++s.ticksWithNatives[ended->natives];
      s.lastEnded = *ended;
    }
  }
}

NativesPerTick nativesPerTick(const Summary& s) {
  // Copied into a sorted map, so the first key is the least, the last key the most, and the median
  // can be found by walking it.
  std::map<std::uint64_t, std::int64_t> counts(s.ticksWithNatives.begin(),
                                               s.ticksWithNatives.end());
  // Ticks of the run that were not read count as ticks with 0 calls. For 5 ticks of which 3 were
  // read with 4, 4 and 9 calls, the map is 0:2, 4:2, 9:1, giving least 0, median 4 and most 9.
  if (s.ticksRead < s.ticks) counts[0] += s.ticks - s.ticksRead;
  NativesPerTick out;
  // Must come before the first and last entries are read, which an empty map does not have.
  if (counts.empty()) return out;
  out.least = counts.begin()->first;
  out.most = counts.rbegin()->first;
  // The median of the sorted counts, read off the histogram.
  const std::int64_t total = s.ticks;
  // Finds the value at a zero-based place in the sorted list without building it, by adding up
  // ticks until they pass the index. In 0:2, 4:2, 9:1, index 2 is not below 2 but is below 4, so
  // the answer is 4.
  auto nth = [&counts](std::int64_t index) {
    std::int64_t passed = 0;
    for (const auto& [natives, ticks] : counts) {
      passed += ticks;
      if (index < passed) return natives;
    }
    return counts.rbegin()->first;
  };
  const std::int64_t middle = total / 2;
  // An odd total has one middle value. An even one averages two: with 0:1, 4:1, 6:2 the places 1
  // and 2 hold 4 and 6, so the median is 5.
  out.median =
      total % 2 == 1
          ? static_cast<double>(nth(middle))
          : (static_cast<double>(nth(middle - 1)) + static_cast<double>(nth(middle))) / 2.0;
  return out;
}

int pedsArmed(const Summary& s, int atLeast) {
  // Counts handles, not armings. One reset to 0 by fresh tracking is still in the map but does not
  // reach a minimum of 1.
  return static_cast<int>(
      std::count_if(s.armings.begin(), s.armings.end(),
                    [atLeast](const auto& ped) { return ped.second >= atLeast; }));
}

TimelineLayout layoutFor(const Scenario& scenario, std::int64_t ticks) {
  TimelineLayout layout;
  // The digits of the last tick: 1500 ticks need 4. A run of 0 is measured as 1.
  layout.tickWidth = static_cast<int>(std::to_string(std::max<std::int64_t>(ticks, 1)).size());
  layout.subjectWidth = std::string("plugin").size();
  auto widen = [&layout](const std::string& subject) {
    layout.subjectWidth = std::max(layout.subjectWidth, subject.size());
  };
  // Only subjects that can be foreseen from the scenario are measured; a longer one that turns up
  // later pushes its own line to the right and is not cut.
  for (const DeclaredPed& ped : scenario.peds) widen(pedSubject(ped.handle));
  for (const ScenarioEvent& event : scenario.events) {
    if (event.kind == EventKind::keyPressed) widen("key " + std::to_string(event.value));
    if (event.kind == EventKind::keyMessage) {
      // Here the value is an index into the key messages, while for keyPressed it is the key
      // itself.
      widen("key " + std::to_string(scenario.keyMessages[event.value].key));
    }
    if (event.kind == EventKind::listingEmpty || event.kind == EventKind::listing) widen("listing");
  }
  return layout;
}

std::string formatLine(const TimelineLayout& layout, const TimelineLine& line) {
  std::string when;
  if (line.tick == kWhileLoading) {
    when = "load";
  } else if (line.tick == kWhileUnloading) {
    when = "unload";
  } else {
    const std::string number = std::to_string(line.tick);
    const auto width = static_cast<std::size_t>(layout.tickWidth);
    // Right-aligns the number: tick 7 at width 4 gets three spaces before it. The comparison
    // guards the unsigned subtraction, which would wrap for a number wider than the layout.
    when = "tick " + std::string(width > number.size() ? width - number.size() : 0, ' ') + number;
  }
  // 6 is the length of "unload" and 5 that of "tick " with its space, so all three forms fill the
  // same column.
  const std::size_t whenWidth =
      std::max<std::size_t>(6, 5 + static_cast<std::size_t>(layout.tickWidth));
  // resize would cut a longer text, so the larger of both lengths is taken; the subject below is
  // handled the same way.
  when.resize(std::max(whenWidth, when.size()), ' ');
  std::string subject = line.subject;
  subject.resize(std::max(layout.subjectWidth, subject.size()), ' ');
  return when + "  " + subject + "  " + line.what + "\n";
}

namespace {

// Where a replay stopped, for the summary: the tick and the trace's line.
std::string departedWhere(const calls::Departure& d) {
  const std::string line = std::to_string(d.line);
  const std::string tick =
      d.tick == 0 ? std::string("while the plugin loaded") : "in tick " + std::to_string(d.tick);
  switch (d.where) {
    case calls::Departure::Where::none:
      break;
    case calls::Departure::Where::differs:
      return "departed from the trace " + tick + ", at line " + line;
    case calls::Departure::Where::pastTicks:
      return "asked past the trace's ticks " + tick + ", where they end at line " + line;
    case calls::Departure::Where::pastEnd:
      return "asked past the trace's end " + tick + ", at line " + line;
  }
  return {};
}

}  // namespace

// The first two lines are always written; the ones after them appear only when their count is
// above zero. After a departure the tick count stands for the ticks played whole.
std::string formatSummary(const Summary& s) {
  std::ostringstream out;
  const std::string ticks = counted(static_cast<std::uint64_t>(s.ticks), "tick");
  out << "summary: ";
  if (!s.departure) {
    out << ticks << ", ";
  } else if (s.ticks == 0) {
    out << "no tick played whole: " << departedWhere(s.departure) << "; ";
  } else {
    out << ticks << " played whole, then " << departedWhere(s.departure) << "; ";
  }
  out << counted(s.pedsSeen, "ped") << " seen, " << s.tracked.size() << " tracked, " << pedsArmed(s)
      << " armed, " << pedsArmed(s, 2) << " re-armed, " << s.dropped.size() << " dropped\n";
  if (s.ticks == 0) {
    // No figure of a tick: a least, median and most of 0 would say that ticks made no call.
    out << "native calls per tick: none, since no tick was played whole\n";
  } else {
    const NativesPerTick natives = nativesPerTick(s);
    out << "native calls per tick: least " << natives.least << ", median " << natives.median
        << ", most " << natives.most << "\n";
  }
  if (s.restarts > 0) {
    out << "the host started the script again "
        << counted(static_cast<std::uint64_t>(s.restarts), "time") << "\n";
  }
  if (s.outOfPlace > 0) {
    out << "out of place: " << counted(s.outOfPlace, "call") << " against the host's rules\n";
  }
  if (!s.neverListed.empty()) {
    out << "never listed: " << counted(s.neverListed.size(), "ped")
        << ", for whom the listing had no room\n";
  }
  if (s.eventsNotPlayed > 0) {
    out << "not played: " << s.eventsNotPlayed << " scenario event"
        << (s.eventsNotPlayed == 1 ? "" : "s") << " after tick " << s.ticks << "\n";
  }
  return out.str();
}

}  // namespace runner
