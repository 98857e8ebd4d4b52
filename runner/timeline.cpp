#include "runner/timeline.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <type_traits>

#include "runner/event_reader.h"
#include "sim/game_hash.h"

namespace runner {

namespace {

std::string hex32(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

std::string hex64(std::uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

std::string pedSubject(sim::Handle ped) {
  return "ped " + std::to_string(ped);
}

struct Writer {
  Timeline& t;

  void say(int tick, std::string subject, std::string what) const {
    if (t.sink) t.sink(TimelineLine{tick, std::move(subject), std::move(what)});
  }
  // The first line about a ped the scenario names says its name.
  void sayPed(int tick, sim::Handle ped, std::string what) const {
    PedNotes& n = notes(ped);
    if (!n.named) {
      n.named = true;
      if (auto it = t.declared.find(ped); it != t.declared.end() && !it->second->name.empty()) {
        what += "  (" + it->second->name + ")";
      }
    }
    say(tick, pedSubject(ped), std::move(what));
  }
  PedNotes& notes(sim::Handle ped) const { return t.peds[ped]; }

  std::string weaponName(std::uint32_t hash) const {
    if (auto it = t.weaponNames.find(hash); it != t.weaponNames.end()) return it->second;
    return hash == 0 ? "no weapon (0)" : "weapon " + hex32(hash);
  }

  std::string componentName(sim::Handle ped, std::int32_t index, std::uint32_t hash) const {
    const auto it = t.declared.find(ped);
    const DeclaredPed* declared = it == t.declared.end() ? nullptr : it->second;
    if (declared != nullptr && index >= 0 &&
        static_cast<std::size_t>(index) < declared->components.size()) {
      return declared->components[static_cast<std::size_t>(index)];
    }
    // A run whose scenario does not name the components (a replay) names the belts still.
    for (const char* belt : kHolsterBeltNames) {
      if (sim::gameHash(belt) == hash) return belt;
    }
    return "an unknown component";
  }

  void passOver(int tick, sim::Handle ped, const std::string& reason, bool quietly = false) const {
    PedNotes& n = notes(ped);
    if (n.watched || n.passedOver == reason) return;
    n.passedOver = reason;
    if (!quietly) sayPed(tick, ped, "ignored: " + reason);
  }

  void noteSearch(int tick, sim::Handle ped, std::string note) const {
    PedNotes& n = notes(ped);
    if (n.searchNote == note) return;
    n.searchNote = note;
    sayPed(tick, ped, "searching: " + std::move(note));
  }

  // A press is forwarded as the key going down and then up; a message the handler answered
  // with no host call is quiet.
  void sayKey(const KeyMessage& key, const KeyMessage* up) const {
    std::string what = up != nullptr ? "pressed and released" : key.isUp() ? "released" : "pressed";
    const int calls = key.hostCalls + (up != nullptr ? up->hostCalls : 0);
    what += calls == 0 ? " (the plugin made no host call)"
                       : " (the plugin made " + std::to_string(calls) + " host calls)";
    say(key.tick, "key " + std::to_string(key.key()), what);
  }

  void operator()(const Registration& e) const {
    const std::string module = e.identity == sim::Identity::own
                                   ? std::string("its own module")
                                   : "module " + hex64(e.moduleAddress);
    if (e.registering) {
      say(kWhileLoading, "plugin",
          e.what == Registration::What::script ? "registered its script with " + module
                                               : std::string("registered its keyboard handler"));
    } else if (e.what == Registration::What::script) {
      say(kWhileUnloading, "plugin", "unregistered its script with " + module);
    } else {
      say(kWhileUnloading, "plugin",
          e.identity == sim::Identity::own
              ? "unregistered its keyboard handler"
              : "unregistered a keyboard handler it had not registered");
    }
  }

  void operator()(const KeyMessage& e) const {
    if (!e.isUp() && e.hostCalls == 0) {
      t.pressed = e;
    } else {
      sayKey(e, nullptr);
    }
  }

  void operator()(const WeaponNamed& e) const { t.weaponNames[e.weapon] = sim::printable(e.name); }

  void operator()(const TickStarted& e) const {
    if (e.reported <= 0) say(e.tick, "listing", "empty: the world lists no ped");
    if (e.beyondCapacity > 0 && !t.saidFull) {
      t.saidFull = true;
      say(e.tick, "listing",
          "full: " + std::to_string(e.beyondCapacity) + " more peds than the " +
              std::to_string(e.written) + " it holds are not listed");
    }
  }

  void operator()(const Unlisted&) const {}

  void operator()(const PlayerPed& e) const {
    // Handle 0 is the game's "no entity".
    if (e.ped == 0) {
      say(e.tick, "player", e.first ? "none: no ped is the player's" : "none any more");
      return;
    }
    std::string what = e.first ? "is the player's ped" : "is now the player's ped";
    // Discovery alone asks who the player is; a ped already on the list stays there.
    if (notes(e.ped).watched) what += "; it stays on the plugin's list";
    sayPed(e.tick, e.ped, what);
  }

  void operator()(const Listed& e) const {
    switch (e.as) {
      case Listed::As::playersPed:
        // The line that named the player's ped says it already.
        passOver(e.tick, e.ped, "the player's ped", true);
        return;
      case Listed::As::dead:
        passOver(e.tick, e.ped, "dead");
        return;
      case Listed::As::notHuman:
        passOver(e.tick, e.ped, "not human");
        return;
      case Listed::As::startedWatching: {
        PedNotes& n = notes(e.ped);
        n.watched = true;
        n.passedOver.clear();
        n.searchNote.clear();
        n.nothingNote.clear();
        sayPed(e.tick, e.ped, "tracked");
      }
        return;
      case Listed::As::listedTwice:
        sayPed(e.tick, e.ped, "listed twice; still one record");
        return;
      case Listed::As::watched:
        return;
    }
  }

  void operator()(const Dropped& e) const {
    PedNotes& n = notes(e.ped);
    n.watched = false;
    const char* why = e.why == Dropped::Why::dead ? "dead" : "gone";
    // Discovery passing over the body on later ticks says nothing new.
    n.passedOver = why;
    sayPed(e.tick, e.ped, std::string("dropped (") + why + ")");
  }

  void operator()(const ArmedCheck& e) const {
    // A ped that was given nothing fails this check every time; its attempts say enough.
    if (!e.held && (e.weapon != 0 || notes(e.ped).armings > 0)) {
      sayPed(e.tick, e.ped, "lost " + weaponName(e.weapon));
    }
  }

  void operator()(const BeltSearch& e) const {
    switch (e.outcome) {
      case BeltSearch::Outcome::notReady:
        noteSearch(e.tick, e.ped, "its components are not ready yet");
        return;
      case BeltSearch::Outcome::noComponents:
        noteSearch(e.tick, e.ped, "it wears no components");
        return;
      case BeltSearch::Outcome::noBelt:
        noteSearch(e.tick, e.ped,
                   "no holster belt among its " + std::to_string(e.components) + " components");
        return;
      case BeltSearch::Outcome::found:
        sayPed(e.tick, e.ped,
               "wears " + componentName(e.ped, e.index, e.hash) + " (component " +
                   std::to_string(e.index) + ")");
        return;
    }
  }

  void operator()(const WeaponsGiven& e) const {
    PedNotes& n = notes(e.ped);
    n.nothingNote.clear();
    std::string what = n.armings > 0 ? "armed again  " : "armed  ";
    for (std::size_t g = 0; g < e.given.size(); ++g) {
      if (g != 0) what += ", ";
      what += weaponName(e.given[g].weapon) + " at " + std::to_string(e.given[g].attachPoint);
    }
    what += "  attributes";
    for (const Attribute& attribute : e.attributes) {
      what += " " + std::to_string(attribute.id) + "=" + std::to_string(attribute.value);
    }
    if (e.fromFallbackSlot) what += "  (carried in the fallback slot)";
    if (!e.counterpartValid) what += "  (" + sim::printable(e.counterpart) + " is no valid weapon)";
    sayPed(e.tick, e.ped, what);
    ++n.armings;
  }

  void operator()(const NothingValid& e) const {
    const std::string what =
        e.carried.empty() ? "nothing valid to give: it carries no weapon"
                          : "nothing valid to give: neither " + sim::printable(e.carried) +
                                " nor " + sim::printable(e.counterpart) + " is a valid weapon";
    PedNotes& n = notes(e.ped);
    if (n.nothingNote != what) sayPed(e.tick, e.ped, what + "; it tries again every other tick");
    n.nothingNote = what;
  }

  void operator()(const Unplaced& e) const {
    say(e.tick, "plugin", "unexpected call " + sim::describeCall(e.call));
  }

  void operator()(const Missing& e) const {
    const std::string what = std::string("left out its ") + sim::callName(e.expected) + " call";
    if (e.ped != 0) {
      sayPed(e.tick, e.ped, what);
    } else {
      say(e.tick, "plugin", what);
    }
  }

  void operator()(const TickEnded&) const {}
};

bool isKeyUp(const PluginEvent& event, std::uint32_t key) {
  const auto* message = std::get_if<KeyMessage>(&event);
  return message != nullptr && message->key() == key && message->isUp();
}

}  // namespace

Timeline makeTimeline(const Scenario& scenario, LineSink sink) {
  Timeline timeline;
  timeline.sink = std::move(sink);
  for (const DeclaredPed& ped : scenario.peds) timeline.declared.emplace(ped.handle, &ped);
  for (const DeclaredWeapon& weapon : scenario.weapons) {
    timeline.weaponNames.emplace(sim::gameHash(weapon.name), weapon.name);
  }
  return timeline;
}

void timelineEvent(Timeline& timeline, const PluginEvent& event) {
  const Writer writer{timeline};
  if (timeline.pressed) {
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

void finishTimeline(Timeline& timeline) {
  if (!timeline.pressed) return;
  const KeyMessage down = *timeline.pressed;
  timeline.pressed.reset();
  Writer{timeline}.sayKey(down, nullptr);
}

Summary makeSummary(int ticks) {
  Summary summary;
  summary.ticks = std::max(ticks, 0);
  return summary;
}

void summaryEvent(Summary& s, const PluginEvent& event) {
  if (const auto* listed = std::get_if<Listed>(&event)) {
    if (listed->firstTime) {
      ++s.pedsSeen;
      s.neverListed.erase(listed->ped);
    }
    if (listed->as == Listed::As::startedWatching) s.tracked.insert(listed->ped);
  } else if (const auto* unlisted = std::get_if<Unlisted>(&event)) {
    if (!unlisted->everListed) s.neverListed.insert(unlisted->ped);
  } else if (const auto* dropped = std::get_if<Dropped>(&event)) {
    s.dropped.insert(dropped->ped);
  } else if (const auto* given = std::get_if<WeaponsGiven>(&event)) {
    ++s.armings[given->ped];
  } else if (std::holds_alternative<Unplaced>(event)) {
    ++s.unplaced;
  } else if (std::holds_alternative<Missing>(event)) {
    ++s.missing;
  } else if (const auto* ended = std::get_if<TickEnded>(&event)) {
    if (ended->tick >= 1 && ended->tick <= s.ticks) {
      ++s.ticksRead;
      ++s.ticksWithNatives[ended->natives];
    }
  }
}

NativesPerTick nativesPerTick(const Summary& s) {
  std::map<std::uint64_t, int> counts = s.ticksWithNatives;
  if (s.ticksRead < s.ticks) counts[0] += s.ticks - s.ticksRead;
  NativesPerTick out;
  if (counts.empty()) return out;
  out.least = counts.begin()->first;
  out.most = counts.rbegin()->first;
  // The median of the sorted counts, read off the histogram.
  const int total = s.ticks;
  auto nth = [&counts](int index) {
    int passed = 0;
    for (const auto& [natives, ticks] : counts) {
      passed += ticks;
      if (index < passed) return natives;
    }
    return counts.rbegin()->first;
  };
  const int middle = total / 2;
  out.median =
      total % 2 == 1
          ? static_cast<double>(nth(middle))
          : (static_cast<double>(nth(middle - 1)) + static_cast<double>(nth(middle))) / 2.0;
  return out;
}

int pedsArmed(const Summary& s, int atLeast) {
  return static_cast<int>(
      std::count_if(s.armings.begin(), s.armings.end(),
                    [atLeast](const auto& ped) { return ped.second >= atLeast; }));
}

TimelineLayout layoutFor(const Scenario& scenario, int ticks) {
  TimelineLayout layout;
  layout.tickWidth = static_cast<int>(std::to_string(std::max(ticks, 1)).size());
  layout.subjectWidth = std::string("plugin").size();
  auto widen = [&layout](const std::string& subject) {
    layout.subjectWidth = std::max(layout.subjectWidth, subject.size());
  };
  for (const DeclaredPed& ped : scenario.peds) widen(pedSubject(ped.handle));
  for (const ScenarioEvent& event : scenario.events) {
    if (event.kind == EventKind::keyPressed) widen("key " + std::to_string(event.key));
    if (event.kind == EventKind::listingEmpty) widen("listing");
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
    when = "tick " + std::string(width > number.size() ? width - number.size() : 0, ' ') + number;
  }
  const std::size_t whenWidth =
      std::max<std::size_t>(6, 5 + static_cast<std::size_t>(layout.tickWidth));
  when.resize(std::max(whenWidth, when.size()), ' ');
  std::string subject = line.subject;
  subject.resize(std::max(layout.subjectWidth, subject.size()), ' ');
  return when + "  " + subject + "  " + line.what + "\n";
}

namespace {

std::string counted(std::uint64_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

}  // namespace

std::string formatSummary(const Summary& s) {
  std::ostringstream out;
  out << "summary: " << counted(static_cast<std::uint64_t>(s.ticks), "tick") << ", "
      << counted(s.pedsSeen, "ped") << " seen, " << s.tracked.size() << " tracked, " << pedsArmed(s)
      << " armed, " << pedsArmed(s, 2) << " re-armed, " << s.dropped.size() << " dropped\n";
  const NativesPerTick natives = nativesPerTick(s);
  out << "native calls per tick: least " << natives.least << ", median " << natives.median
      << ", most " << natives.most << "\n";
  if (s.unplaced > 0 || s.missing > 0) {
    out << "calls out of place: " << s.unplaced << " unexpected, " << s.missing << " left out\n";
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
