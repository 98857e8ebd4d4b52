// Writes a scenario as docs/scenario-format.md spells it, with nlohmann's escaping of texts, in
// the layout of the bundled town: a record to a line.
#include "runner/scenario_writer.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

#include "catalogue/holster_belts.h"
#include "sim/game_hash.h"

namespace runner {

namespace {

// The result carries its own quotes, so callers paste it in as it is. Text outside ASCII stays as
// UTF-8, and dump() throws on bytes that are not valid UTF-8, which ends the whole write.
std::string jsonText(std::string_view text) {
  return nlohmann::json(std::string(text)).dump();
}

// Uppercase digits without padding: 255 gives 0xFF and 0 gives 0x0. The longest result,
// 0xFFFFFFFF, takes 10 characters and the closing null, which fits the buffer.
std::string hex(std::uint32_t value) {
  char out[12];
  std::snprintf(out, sizeof out, "0x%X", value);
  return out;
}

// The game's groups a person knows by name; any other is written by its hash.
constexpr std::string_view kGroupNames[] = {
    "GROUP_REVOLVER", "GROUP_PISTOL", "GROUP_REPEATER", "GROUP_RIFLE",
    "GROUP_SHOTGUN",  "GROUP_SNIPER", "GROUP_BOW",      "GROUP_MELEE",
    "GROUP_THROWN",   "GROUP_LASSO",  "GROUP_KIT",
};

// Hashes cannot be turned back into names, so each known name is hashed and compared. Zero means
// no group and has a word of its own, "none", rather than 0x0.
std::string group(std::uint32_t hash) {
  if (hash == 0) return jsonText("none");
  for (std::string_view name : kGroupNames) {
    if (sim::gameHash(name) == hash) return jsonText(name);
  }
  return jsonText(hex(hash));
}

// An object of keys written in order, "key": value.
struct Object {
  // The opening brace is there from the start, so a size above 1 tells add() that a member has
  // already been written and a comma is due.
  std::string text = "{";
  // The value must already be JSON: a text goes through jsonText first, while a number, flag, list
  // or finished Object goes in as it is. Keys are not checked for repeats.
  void add(std::string_view key, const std::string& value) {
    text += (text.size() > 1 ? ", " : "") + jsonText(key) + ": " + value;
  }
  // Returns a closed copy and leaves text open, so an Object without members gives {}.
  std::string done() { return text + "}"; }
};

std::string flag(bool value) {
  return value ? "true" : "false";
}

// Items must already be JSON; an empty vector gives [].
std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + items[i];
  return out + "]";
}

// Turns each record of one scenario into a line of JSON. It keeps a reference to the scenario and
// pointers into its weapons, so the scenario must outlive the Writer and its weapons must not be
// added to or moved meanwhile.
struct Writer {
  const Scenario& scenario;
  std::unordered_map<std::uint32_t, const DeclaredWeapon*> registered;  // by hash
  std::unordered_map<std::string, int> nameUses;                        // entries per name

  explicit Writer(const Scenario& s) : scenario(s) {
    for (const DeclaredWeapon& weapon : s.weapons) {
      // emplace keeps the first entry of a repeated hash, while the count below takes in each
      // entry. A name on two entries therefore counts 2, even if both have the same hash, and
      // weapon() then writes the hash.
      registered.emplace(weapon.hash, &weapon);
      ++nameUses[weapon.name];
    }
  }

  // By its name where the name is the one weapon's of the registry that answers it.
  std::string weapon(std::uint32_t hash) const {
    const auto it = registered.find(hash);
    if (it != registered.end()) {
      const std::string& name = it->second->name;
      // A name that itself starts with 0x could not be told from a hash in the file, so such a
      // weapon is written by its hash.
      const bool spelledAsHash =
          name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X');
      // at() finds every name that gets here, because the constructor counted the name of each
      // weapon it registered.
      if (!name.empty() && !spelledAsHash && nameUses.at(name) == 1) return jsonText(name);
    }
    return jsonText(hex(hash));
  }

  std::string carries(const std::vector<CarriedWeapon>& carried) const {
    std::vector<std::string> items;
    for (const CarriedWeapon& c : carried) {
      // Without a group of its own, a carried weapon is a bare text; with one, it becomes an
      // object of weapon and group.
      if (c.group == 0) {
        items.push_back(weapon(c.weapon));
      } else {
        Object item;
        item.add("weapon", weapon(c.weapon));
        item.add("group", group(c.group));
        items.push_back(item.done());
      }
    }
    return list(items);
  }

  std::string components(const DeclaredPed& ped) const {
    std::vector<std::string> items;
    // Default assets serve twice: they stand in where componentAssets is shorter than components,
    // and they are what decides whether assets need writing.
    const sim::ComponentAssets plain;
    for (std::size_t i = 0; i < ped.components.size(); ++i) {
      const std::uint32_t hash = ped.components[i];
      const sim::ComponentAssets assets =
          i < ped.componentAssets.size() ? ped.componentAssets[i] : plain;
      // The scenario's own name for the component comes first; the belts' names are tried only
      // when this gives null. If neither has a name, name stays empty and the hash is written.
      const std::string* named = componentNameOf(scenario, ped.handle, hash);
      std::string name;
      if (named != nullptr) {
        name = *named;
      } else {
        for (std::string_view belt : twinholster::holsterBeltNames) {
          if (sim::gameHash(belt) == hash) name = belt;
        }
      }
      const bool plainAssets = assets.albedo == plain.albedo && assets.normal == plain.normal &&
                               assets.material == plain.material;
      // The short form, a bare text, needs both a name and default assets. A component with a hash
      // alone is written as an object even when its assets are default.
      if (!name.empty() && plainAssets) {
        items.push_back(jsonText(name));
        continue;
      }
      Object item;
      if (!name.empty()) {
        item.add("name", jsonText(name));
      } else {
        item.add("hash", jsonText(hex(hash)));
      }
      // One asset that differs brings out all three, so a reader sees the full set.
      if (!plainAssets) {
        item.add("albedo", jsonText(hex(assets.albedo)));
        item.add("normal", jsonText(hex(assets.normal)));
        item.add("material", jsonText(hex(assets.material)));
      }
      items.push_back(item.done());
    }
    return list(items);
  }

  // The keys given of a ped, all of them for a declaration.
  void pedKeys(Object& out, const DeclaredPed& ped, std::uint32_t given) const {
    // Each bit of given lets one key through. ped() passes ~0u, which sets every bit, while a
    // change passes only the bits it was given, so keys it leaves alone stay out of the file.
    if ((given & kHuman) != 0) out.add("human", flag(ped.human));
    if ((given & kComponents) != 0) out.add("components", components(ped));
    if ((given & kComponentsReadyAt) != 0) {
      out.add("componentsReadyAt", std::to_string(ped.componentsReadyAt));
    }
    if ((given & kComponentsReady) != 0) out.add("componentsReady", flag(ped.componentsReady));
    // The bit alone is not enough: the count is optional, and a declaration without one leaves the
    // key out.
    if ((given & kComponentCount) != 0 && ped.componentCount) {
      out.add("componentCount", std::to_string(*ped.componentCount));
    }
    if ((given & kCarries) != 0) out.add("carries", carries(ped.carries));
    if ((given & kRefusesGives) != 0) out.add("refusesGives", flag(ped.refusesGives));
  }

  std::string ped(const DeclaredPed& ped) const {
    Object out;
    out.add("handle", std::to_string(ped.handle));
    if (!ped.name.empty()) out.add("name", jsonText(ped.name));
    pedKeys(out, ped, ~0u);
    return out.done();
  }

  std::string handles(const std::vector<sim::Handle>& listed) const {
    std::vector<std::string> items;
    items.reserve(listed.size());
    for (const sim::Handle handle : listed) items.push_back(std::to_string(handle));
    return list(items);
  }

  std::string event(const ScenarioEvent& e) const {
    Object out;
    out.add("tick", std::to_string(e.tick));
    const std::string ped = std::to_string(e.ped);
    // What e.value means depends on the kind: an index into one of the scenario's lists, the value
    // itself, or nothing. There is no default case, so a new kind without a case here would be
    // written with its tick alone.
    switch (e.kind) {
      case EventKind::appears:
        out.add("appears", ped);
        break;
      case EventKind::comesBack:
        // Shares the key "appears" with the case above, but with a whole ped as its value instead
        // of a handle. The local text named ped hides the method, hence this->.
        out.add("appears", this->ped(scenario.comebacks[e.value]));
        break;
      case EventKind::dies:
        out.add("dies", ped);
        break;
      case EventKind::vanishes:
        out.add("vanishes", ped);
        break;
      case EventKind::listedTwice:
        out.add("listedTwice", ped);
        break;
      case EventKind::loses: {
        Object loss;
        loss.add("ped", ped);
        loss.add("weapon", weapon(scenario.losses[e.value].hash));
        out.add("loses", loss.done());
        break;
      }
      case EventKind::becomesPlayer:
        out.add("becomesPlayer", ped);
        break;
      case EventKind::keyPressed:
        out.add("keyPressed", std::to_string(e.value));
        break;
      case EventKind::keyMessage: {
        const sim::KeyMessage& m = scenario.keyMessages[e.value];
        Object message;
        message.add("key", std::to_string(m.key));
        message.add("repeats", std::to_string(m.repeats));
        message.add("scanCode", std::to_string(m.scanCode));
        message.add("extended", std::to_string(m.extended));
        message.add("withAlt", std::to_string(m.withAlt));
        message.add("wasDown", std::to_string(m.wasDown));
        message.add("isUp", std::to_string(m.isUp));
        out.add("keyMessage", message.done());
        break;
      }
      case EventKind::listingEmpty:
        out.add("listingEmpty", "true");
        break;
      case EventKind::restartsScript:
        out.add("restartsScript", "true");
        break;
      case EventKind::listing:
        out.add("listing", handles(scenario.handleLists[e.value]));
        break;
      case EventKind::listingCount:
        // The count is held unsigned but written signed: 0xFFFFFFFF comes out as -1.
        out.add("listingCount", std::to_string(static_cast<std::int32_t>(e.value)));
        break;
      case EventKind::playerAnswers:
        out.add("playerAnswers", handles(scenario.handleLists[e.value]));
        break;
      case EventKind::highHalf:
        out.add("highHalf", jsonText(hex(e.value)));
        break;
      case EventKind::nullWeaponNames:
        out.add("nullWeaponNames", flag(e.value != 0));
        break;
      case EventKind::changes: {
        const PedChange& change = scenario.changes[e.value];
        Object to;
        to.add("ped", ped);
        // Only the keys in change.given are written; the other fields of change.to are not part of
        // the change.
        pedKeys(to, change.to, change.given);
        out.add("changes", to.done());
        break;
      }
    }
    return out.done();
  }

  std::string weaponEntry(const DeclaredWeapon& w) const {
    Object out;
    // The hash is left out where hashing the name gives it back. An empty name identifies nothing,
    // so its hash is written whatever it is.
    if (sim::gameHash(w.name) != w.hash || w.name.empty()) out.add("hash", jsonText(hex(w.hash)));
    out.add("name", jsonText(w.name));
    out.add("valid", flag(w.valid));
    out.add("group", group(w.group));
    return out.done();
  }
};

// Writes one top-level array, with write turning an item into its JSON. Two items give "key": [,
// then each on its own line indented by four spaces, then the closing bracket indented by two; no
// items give "key": [] on a single line.
template <typename Item, typename Write>
void section(std::string& out, const char* key, const std::vector<Item>& items, Write write,
             bool last) {
  out += std::string("  ") + jsonText(key) + ": [";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += (i > 0 ? ",\n    " : "\n    ") + write(items[i]);
  }
  out += items.empty() ? "]" : "\n  ]";
  out += last ? "\n" : ",\n";
}

}  // namespace

std::string writeScenario(const Scenario& scenario) {
  const Writer writer(scenario);
  std::string out = "{\n";
  out += "  \"title\": " + jsonText(scenario.title) + ",\n";
  out += "  \"about\": " + jsonText(scenario.about) + ",\n";
  out += "  \"ticks\": " + std::to_string(scenario.ticks) + ",\n";
  // Player is left out when 0 and zeroHandle when false, whereas secondCopies is always written.
  if (scenario.player != 0) out += "  \"player\": " + std::to_string(scenario.player) + ",\n";
  out += "  \"secondCopies\": " + flag(scenario.secondCopies) + ",\n";
  if (scenario.zeroHandle) out += "  \"zeroHandle\": true,\n";
  section(
      out, "weapons", scenario.weapons,
      [&](const DeclaredWeapon& w) { return writer.weaponEntry(w); }, false);
  section(
      out, "peds", scenario.peds, [&](const DeclaredPed& p) { return writer.ped(p); }, false);
  // Passing true drops the comma after the array, as JSON allows none before the closing brace. A
  // section added after this one must take over that true.
  section(
      out, "events", scenario.events, [&](const ScenarioEvent& e) { return writer.event(e); },
      true);
  return out + "}\n";
}

}  // namespace runner
