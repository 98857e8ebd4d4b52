// Reads the call log as an onlooker would: each tick is a listing, discovery's questions per
// listed handle, one visit per tracked ped (each starting with isEntityDead) and the yield.
// It describes what the calls show; a call it cannot place is reported, never skipped.
#include "runner/timeline.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "sim/game_hash.h"

namespace runner {

namespace {

using sim::LoggedCall;

std::uint32_t low32(std::uint64_t word) {
  return static_cast<std::uint32_t>(word);
}
sim::Handle handleOf(std::uint64_t word) {
  return static_cast<sim::Handle>(low32(word));
}

std::string hex32(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

std::string pedSubject(sim::Handle ped) {
  return "ped " + std::to_string(ped);
}

// What the onlooker knows of one ped so far.
struct Watch {
  bool tracked = false;
  PedState state = PedState::notTracked;
  int armings = 0;          // times weapons were given
  std::string ignoredAs;    // discovery's last reason to pass it over
  std::string searchNote;   // last thing said about its holster search
  std::string nothingNote;  // last "nothing valid" said, so a repeat stays quiet
  bool givenThisTick = false;
};

struct Reader {
  const Scenario& scenario;
  int ticks;
  Timeline out;
  std::map<sim::Handle, Watch> watches;
  std::unordered_map<sim::Handle, std::size_t> rowOf;
  std::unordered_map<std::uint32_t, std::string> weaponNames;  // by hash, as hashOfName showed
  std::set<sim::Handle> seen;
  bool playerKnown = false;
  sim::Handle player = 0;
  std::vector<int> nativesPerTick;
  std::vector<bool> ticksRead;

  void say(int tick, std::string subject, std::string what) {
    out.lines.push_back(TimelineLine{tick, std::move(subject), std::move(what)});
  }

  Watch& watch(sim::Handle ped) {
    if (rowOf.count(ped) == 0) {
      rowOf.emplace(ped, out.rows.size());
      const auto size = static_cast<std::size_t>(ticks);
      out.rows.push_back(
          PedRow{ped, "not in the scenario", std::vector<PedState>(size), std::vector<bool>(size)});
    }
    return watches[ped];
  }

  std::string weaponName(std::uint32_t hash) const {
    if (auto it = weaponNames.find(hash); it != weaponNames.end()) return it->second;
    for (const DeclaredWeapon& weapon : scenario.weapons) {
      if (sim::gameHash(weapon.name) == hash) return weapon.name;
    }
    return hash == 0 ? "no weapon (0)" : "weapon " + hex32(hash);
  }

  std::string componentName(sim::Handle ped, std::size_t index) const {
    const DeclaredPed* declared = findDeclaredPed(scenario, ped);
    if (declared == nullptr || index >= declared->components.size()) return "an unknown component";
    return declared->components[index];
  }

  void unexpected(const LoggedCall& call) {
    say(call.tick, "plugin", "unexpected call " + sim::describeCall(call));
  }
};

// Registration and the keyboard: everything outside the tick's own calls.
void readHostCall(Reader& r, const std::vector<LoggedCall>& log, std::size_t& i) {
  const LoggedCall& call = log[i++];
  const std::string& name = call.name;
  const bool ownModule = call.text.rfind("own module", 0) == 0;
  const std::string module = ownModule ? "its own module" : call.text;
  if (name == "scriptRegister") {
    r.say(kWhileLoading, "plugin", "registered its script with " + module);
  } else if (name == "keyboardHandlerRegister") {
    r.say(kWhileLoading, "plugin", "registered its keyboard handler");
  } else if (name == "scriptUnregister") {
    r.say(kWhileUnloading, "plugin", "unregistered its script with " + module);
  } else if (name == "keyboardHandlerUnregister") {
    r.say(kWhileUnloading, "plugin",
          call.text == "handler" ? "unregistered its keyboard handler"
                                 : "unregistered a keyboard handler it had not registered");
  } else if (name == "keyboardMessage") {
    const std::uint32_t key = low32(call.words.at(0));
    const bool down = call.words.at(6) == 0;
    std::string what = down ? "pressed" : "released";
    // A press is forwarded as the key going down and then up.
    if (down && i < log.size() && log[i].name == "keyboardMessage" &&
        low32(log[i].words.at(0)) == key && log[i].words.at(6) != 0) {
      what = "pressed and released";
      ++i;
    }
    const bool quiet = i >= log.size() || log[i].name == "keyboardMessage" ||
                       log[i].name == "worldGetAllPeds" || log[i].name == "scriptUnregister";
    if (quiet) what += " (the plugin made no host call)";
    r.say(call.tick, "key " + std::to_string(key), what);
  } else {
    r.unexpected(call);
  }
}

void track(Reader& r, sim::Handle ped, int tick) {
  Watch& w = r.watch(ped);
  w.tracked = true;
  w.state = PedState::searching;
  w.ignoredAs.clear();
  w.searchNote.clear();
  w.nothingNote.clear();
  r.say(tick, pedSubject(ped), "tracked");
}

void ignore(Reader& r, sim::Handle ped, int tick, const std::string& reason, bool quietly = false) {
  Watch& w = r.watch(ped);
  if (w.tracked || w.ignoredAs == reason) return;
  w.ignoredAs = reason;
  if (!quietly) r.say(tick, pedSubject(ped), "ignored: " + reason);
}

// Discovery's questions about one listed handle; false when the calls do not fit.
bool readDiscovery(Reader& r, const std::vector<LoggedCall>& log, std::size_t& i, sim::Handle ped,
                   std::set<sim::Handle>& listedThisTick, int tick) {
  auto next = [&](const char* name) -> const LoggedCall* {
    if (i < log.size() && log[i].native && log[i].name == name) return &log[i++];
    return nullptr;
  };
  const LoggedCall* player = next("playerPed");
  if (player == nullptr) return false;
  const sim::Handle playerPed = handleOf(player->result);
  if (!r.playerKnown || r.player != playerPed) {
    std::string what = r.playerKnown ? "is now the player's ped" : "is the player's ped";
    // Discovery alone asks who the player is; a ped already on the list stays there.
    if (auto it = r.watches.find(playerPed); it != r.watches.end() && it->second.tracked) {
      what += "; it stays on the plugin's list";
    }
    r.say(tick, pedSubject(playerPed), what);
    r.playerKnown = true;
    r.player = playerPed;
  }
  r.seen.insert(ped);
  r.watch(ped);
  const bool again = !listedThisTick.insert(ped).second;
  if (ped == playerPed) {
    // The line that named the player's ped says it already.
    ignore(r, ped, tick, "the player's ped", true);
    return true;
  }
  const LoggedCall* dead = next("isEntityDead");
  if (dead == nullptr) return false;
  if (low32(dead->result) != 0) {
    ignore(r, ped, tick, "dead");
    return true;
  }
  const LoggedCall* human = next("isPedHuman");
  if (human == nullptr) return false;
  if (low32(human->result) == 0) {
    ignore(r, ped, tick, "not human");
    return true;
  }
  if (again) {
    r.say(tick, pedSubject(ped), "listed twice; still one record");
  } else if (!r.watches[ped].tracked) {
    track(r, ped, tick);
  }
  return true;
}

void drop(Reader& r, sim::Handle ped, int tick, const char* why) {
  Watch& w = r.watch(ped);
  w.tracked = false;
  w.state = PedState::dropped;
  // Discovery passing over the body on later ticks says nothing new.
  w.ignoredAs = why;
  r.say(tick, pedSubject(ped), std::string("dropped (") + why + ")");
}

void noteSearch(Reader& r, sim::Handle ped, int tick, std::string note) {
  Watch& w = r.watch(ped);
  w.state = PedState::searching;
  if (w.searchNote == note) return;
  w.searchNote = note;
  r.say(tick, pedSubject(ped), "searching: " + note);
}

// The arming attempt, from the slot query to the last attribute.
void readAttempt(Reader& r, sim::Handle ped, const LoggedCall* calls, std::size_t count, int tick) {
  Watch& w = r.watch(ped);
  int slotQueries = 0;
  std::string carried;
  std::string counterpart;
  int namesHashed = 0;
  std::vector<std::pair<std::uint32_t, std::int32_t>> gives;  // weapon, attach point
  std::string attributes;
  for (std::size_t k = 0; k < count; ++k) {
    const LoggedCall& call = calls[k];
    if (call.name == "pedWeaponInSlot") {
      ++slotQueries;
    } else if (call.name == "weaponNameOf") {
      carried = call.text;
    } else if (call.name == "hashOfName") {
      r.weaponNames.emplace(low32(call.result), call.text);
      if (++namesHashed == 2) counterpart = call.text;
    } else if (call.name == "giveWeaponToPed") {
      gives.emplace_back(low32(call.words.at(1)),
                         static_cast<std::int32_t>(low32(call.words.at(5))));
    } else if (call.name == "setPedAttribute") {
      attributes += " " + std::to_string(static_cast<std::int32_t>(low32(call.words.at(1)))) + "=" +
                    std::to_string(static_cast<std::int32_t>(low32(call.words.at(2))));
    } else if (call.name != "isWeaponValid" && call.name != "pedDualSwitch") {
      r.unexpected(call);
    }
  }
  w.state = PedState::armed;  // the record is marked armed whether or not anything was given
  const std::string subject = pedSubject(ped);
  if (gives.empty()) {
    const std::string what = carried.empty() ? "nothing valid to give: it carries no weapon"
                                             : "nothing valid to give: neither " + carried +
                                                   " nor " + counterpart + " is a valid weapon";
    if (w.nothingNote != what) r.say(tick, subject, what + "; it tries again every other tick");
    w.nothingNote = what;
    return;
  }
  w.nothingNote.clear();
  std::string what = w.armings > 0 ? "armed again  " : "armed  ";
  for (std::size_t g = 0; g < gives.size(); ++g) {
    if (g != 0) what += ", ";
    what += r.weaponName(gives[g].first) + " at " + std::to_string(gives[g].second);
  }
  if (!attributes.empty()) what += "  attributes" + attributes;
  if (slotQueries > 1) what += "  (carried in the fallback slot)";
  if (gives.size() == 2 && gives[0].first == gives[1].first) {
    what += "  (" + counterpart + " is no valid weapon)";
  }
  r.say(tick, subject, what);
  ++w.armings;
  w.givenThisTick = true;
}

// One visit: calls[0] is its isEntityDead, and the visit runs up to the next one.
void readVisit(Reader& r, const LoggedCall* calls, std::size_t count, int tick) {
  const sim::Handle ped = handleOf(calls[0].words.at(0));
  Watch& w = r.watch(ped);
  if (!w.tracked) r.say(tick, pedSubject(ped), "visited, though discovery never tracked it");
  std::size_t k = 1;
  auto is = [&](const char* name) { return k < count && calls[k].name == name; };
  auto rest = [&] {
    for (; k < count; ++k) r.unexpected(calls[k]);
  };
  if (low32(calls[0].result) != 0) {
    drop(r, ped, tick, "dead");
    return rest();
  }
  if (!is("doesEntityExist")) return rest();
  if (low32(calls[k++].result) == 0) {
    drop(r, ped, tick, "gone");
    return rest();
  }
  if (is("pedHasWeapon")) {
    const LoggedCall& check = calls[k++];
    const std::uint32_t weapon = low32(check.words.at(1));
    if (low32(check.result) != 0) {
      w.state = PedState::armed;
    } else {
      w.state = PedState::ready;
      // A ped that was given nothing fails this check every time; its attempts say enough.
      if (weapon != 0 || w.armings > 0)
        r.say(tick, pedSubject(ped), "lost " + r.weaponName(weapon));
    }
    return rest();
  }
  if (is("pedComponentsReady")) {
    if (low32(calls[k++].result) == 0) {
      noteSearch(r, ped, tick, "its components are not ready yet");
      return rest();
    }
    if (!is("pedComponentCount")) return rest();
    const auto components = static_cast<std::int32_t>(low32(calls[k++].result));
    std::size_t scanned = 0;
    while (is("pedComponentAt")) {
      ++scanned;
      ++k;
    }
    if (k == count) {
      noteSearch(r, ped, tick,
                 components > 0
                     ? "no holster belt among its " + std::to_string(components) + " components"
                     : "it wears no components");
      return;
    }
    if (scanned > 0) {
      r.say(tick, pedSubject(ped),
            "wears " + r.componentName(ped, scanned - 1) + " (component " +
                std::to_string(scanned - 1) + ")");
    }
  }
  readAttempt(r, ped, calls + k, count - k, tick);
}

// One tick, from its listing to its yield.
void readTick(Reader& r, const std::vector<LoggedCall>& log, std::size_t& i) {
  const LoggedCall& listing = log[i++];
  const int tick = listing.tick;
  for (auto& [ped, w] : r.watches) w.givenThisTick = false;

  std::vector<sim::Handle> handles;
  std::istringstream text(listing.text);
  for (sim::Handle handle = 0; text >> handle;) handles.push_back(handle);
  const auto reported = static_cast<std::int32_t>(low32(listing.result));
  if (reported <= 0) r.say(tick, "listing", "empty: the world lists no ped");

  std::set<sim::Handle> listedThisTick;
  const std::size_t examined =
      std::min(handles.size(), static_cast<std::size_t>(std::max(reported, 0)));
  for (std::size_t h = 0; h < examined; ++h) {
    if (!readDiscovery(r, log, i, handles[h], listedThisTick, tick)) break;
  }

  while (i < log.size() && log[i].native) {
    if (log[i].name != "isEntityDead") {
      r.unexpected(log[i++]);
      continue;
    }
    std::size_t end = i + 1;
    while (end < log.size() && log[end].native && log[end].name != "isEntityDead") ++end;
    readVisit(r, &log[i], end - i, tick);
    i = end;
  }
  if (i < log.size() && log[i].name == "scriptWait") ++i;

  if (tick < 1 || tick > r.ticks) return;
  r.ticksRead[static_cast<std::size_t>(tick - 1)] = true;
  for (PedRow& row : r.out.rows) {
    const Watch& w = r.watches[row.handle];
    row.states[static_cast<std::size_t>(tick - 1)] = w.state;
    row.given[static_cast<std::size_t>(tick - 1)] = w.givenThisTick;
  }
}

double median(std::vector<int> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2.0;
}

Summary summarize(const Reader& r) {
  Summary s;
  s.ticks = r.ticks;
  s.pedsSeen = static_cast<int>(r.seen.size());
  for (const PedRow& row : r.out.rows) {
    const bool tracked = std::any_of(row.states.begin(), row.states.end(),
                                     [](PedState state) { return state != PedState::notTracked; });
    const bool dropped =
        std::find(row.states.begin(), row.states.end(), PedState::dropped) != row.states.end();
    const int armings = r.watches.at(row.handle).armings;
    s.pedsTracked += tracked ? 1 : 0;
    s.pedsArmed += armings > 0 ? 1 : 0;
    s.pedsRearmed += armings > 1 ? 1 : 0;
    s.pedsDropped += dropped ? 1 : 0;
  }
  if (!r.nativesPerTick.empty()) {
    s.leastNatives = *std::min_element(r.nativesPerTick.begin(), r.nativesPerTick.end());
    s.mostNatives = *std::max_element(r.nativesPerTick.begin(), r.nativesPerTick.end());
    s.medianNatives = median(r.nativesPerTick);
  }
  return s;
}

}  // namespace

Timeline readTimeline(const std::vector<LoggedCall>& log, const Scenario& scenario, int ticks) {
  ticks = std::max(ticks, 0);
  Reader r{scenario, ticks, {}, {}, {}, {}, {}, false, 0, {}, {}};
  r.out.title = scenario.title;
  r.out.ticks = ticks;
  r.ticksRead.assign(static_cast<std::size_t>(ticks), false);
  for (const DeclaredPed& ped : scenario.peds) {
    r.watch(ped.handle);
    r.out.rows.back().name = ped.name;
  }
  std::size_t i = 0;
  while (i < log.size()) {
    if (log[i].native) {
      r.unexpected(log[i++]);
    } else if (log[i].name == "worldGetAllPeds") {
      readTick(r, log, i);
    } else if (log[i].name == "scriptWait") {
      r.unexpected(log[i++]);
    } else {
      readHostCall(r, log, i);
    }
  }
  // A run cut short leaves its peds as they were after the last tick played.
  for (std::size_t t = 1; t < r.ticksRead.size(); ++t) {
    if (r.ticksRead[t]) continue;
    for (PedRow& row : r.out.rows) row.states[t] = row.states[t - 1];
  }
  r.nativesPerTick.assign(static_cast<std::size_t>(ticks), 0);
  for (const LoggedCall& call : log) {
    if (call.native && call.tick >= 1 && call.tick <= ticks) {
      ++r.nativesPerTick[static_cast<std::size_t>(call.tick - 1)];
    }
  }
  r.out.summary = summarize(r);
  return r.out;
}

const char* stateName(PedState state) {
  switch (state) {
    case PedState::notTracked:
      return "not tracked";
    case PedState::searching:
      return "searching";
    case PedState::ready:
      return "ready";
    case PedState::armed:
      return "armed";
    case PedState::dropped:
      return "dropped";
  }
  return "?";
}

std::string formatTimeline(const Timeline& timeline) {
  const int tickWidth = static_cast<int>(std::to_string(std::max(timeline.ticks, 1)).size());
  std::size_t subjectWidth = 0;
  for (const TimelineLine& line : timeline.lines) {
    subjectWidth = std::max(subjectWidth, line.subject.size());
  }
  std::string out;
  for (const TimelineLine& line : timeline.lines) {
    std::string when;
    if (line.tick == kWhileLoading) {
      when = "load";
    } else if (line.tick == kWhileUnloading) {
      when = "unload";
    } else {
      std::string number = std::to_string(line.tick);
      when =
          "tick " + std::string(static_cast<std::size_t>(tickWidth) - number.size(), ' ') + number;
    }
    const std::size_t whenWidth = std::max<std::size_t>(6, 5 + static_cast<std::size_t>(tickWidth));
    when.resize(whenWidth, ' ');
    std::string subject = line.subject;
    subject.resize(subjectWidth, ' ');
    out += when + "  " + subject + "  " + line.what + "\n";
  }
  return out;
}

std::string formatSummary(const Summary& s) {
  std::ostringstream out;
  out << "summary: " << s.ticks << " ticks, " << s.pedsSeen << " peds seen, " << s.pedsTracked
      << " tracked, " << s.pedsArmed << " armed, " << s.pedsRearmed << " re-armed, "
      << s.pedsDropped << " dropped\n";
  out << "native calls per tick: least " << s.leastNatives << ", median " << s.medianNatives
      << ", most " << s.mostNatives << "\n";
  return out.str();
}

}  // namespace runner
