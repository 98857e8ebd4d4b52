// The simulated game's side of every native: argument decoding exactly as the plugin must
// encode (low 32 bits, floats by bit pattern, pointers whole), and the game's answers.
#include "sim/natives.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/game_hash.h"
#include "sim/replay.h"
#include "sim/simulator.h"

namespace sim {

namespace {

struct Answer {
  Simulator& sim;
  const std::uint64_t* words;
  LoggedCall* logged;  // null while nobody records calls

  std::uint32_t u32(std::size_t i) const { return static_cast<std::uint32_t>(words[i]); }
  std::int32_t i32(std::size_t i) const { return static_cast<std::int32_t>(u32(i)); }
  float f32(std::size_t i) const { return std::bit_cast<float>(u32(i)); }
  const void* pointer(std::size_t i) const {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(words[i]));
  }
  SimPed* ped() const { return findPed(sim.world, i32(0)); }

  // 32-bit answers carry the knob's junk in the high half.
  void answer(std::uint32_t value) const {
    sim.resultSlot = (static_cast<std::uint64_t>(sim.knobs.resultHighHalf) << 32) | value;
  }
  void answer(bool value) const { answer(static_cast<std::uint32_t>(value ? 1 : 0)); }
  // Keeps the text only for the record: unrecorded, a native allocates nothing.
  void note(std::string_view text) const {
    if (logged != nullptr) logged->text.assign(text);
  }
};

using Handler = void (*)(const Answer&);

struct NativeEntry {
  std::uint64_t hash;
  Call kind;
  std::size_t argumentCount;
  std::uint64_t pointerArguments;  // bit i set: argument i is a pointer, logged by content
  Handler handler;
};

void playerPed(const Answer& c) {
  Simulator& sim = c.sim;
  const std::vector<Handle>& answers = sim.knobs.playerPedAnswers;
  const Handle player =
      sim.playerPedAnswered < answers.size() ? answers[sim.playerPedAnswered++] : sim.world.player;
  c.answer(static_cast<std::uint32_t>(player));
}

void isEntityDead(const Answer& c) {
  const SimPed* ped = c.ped();
  c.answer(ped != nullptr && ped->exists && ped->dead);
}

void isPedHuman(const Answer& c) {
  const SimPed* ped = c.ped();
  c.answer(ped != nullptr && ped->exists && ped->human);
}

void doesEntityExist(const Answer& c) {
  const SimPed* ped = c.ped();
  c.answer(ped != nullptr && ped->exists);
}

void pedHasWeapon(const Answer& c) {
  const SimPed* ped = c.ped();
  c.answer(ped != nullptr && ped->exists && holdsWeapon(*ped, c.u32(1)));
}

void pedComponentsReady(const Answer& c) {
  const SimPed* ped = c.ped();
  c.answer(ped != nullptr && ped->exists && ped->componentsReady);
}

void pedComponentCount(const Answer& c) {
  const SimPed* ped = c.ped();
  std::uint32_t count = 0;
  if (ped != nullptr) {
    count = ped->componentCount ? static_cast<std::uint32_t>(*ped->componentCount)
                                : static_cast<std::uint32_t>(ped->components.size());
  }
  c.answer(count);
}

// The game writes a whole 64-bit script value through each out-pointer, so four values packed
// closer than 8 bytes apart would overwrite each other.
void pedComponentAt(const Answer& c) {
  std::uint64_t* out[4];
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = reinterpret_cast<std::uint64_t*>(static_cast<std::uintptr_t>(c.words[2 + i]));
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (out[i] == nullptr) {
      fault("pedComponentAt out-value " + std::to_string(i + 1) + " is null");
      return;
    }
    for (std::size_t j = 0; j < i; ++j) {
      const auto a = reinterpret_cast<std::uintptr_t>(out[i]);
      const auto b = reinterpret_cast<std::uintptr_t>(out[j]);
      if ((a > b ? a - b : b - a) < sizeof(std::uint64_t)) {
        fault("pedComponentAt out-values " + std::to_string(j + 1) + " and " +
              std::to_string(i + 1) + " overlap as 64-bit values");
        return;
      }
    }
  }
  const SimPed* ped = c.ped();
  const std::int32_t index = c.i32(1);
  std::uint32_t component = 0;
  if (ped != nullptr && index >= 0 && static_cast<std::size_t>(index) < ped->components.size()) {
    component = ped->components[static_cast<std::size_t>(index)];
  } else {
    fault("pedComponentAt index " + std::to_string(index) + " out of range");
  }
  const std::uint64_t junk = static_cast<std::uint64_t>(c.sim.knobs.resultHighHalf) << 32;
  *out[0] = junk | component;
  *out[1] = junk | 0x11111111u;
  *out[2] = junk | 0x22222222u;
  *out[3] = junk | 0x33333333u;
  if (c.logged != nullptr) c.logged->out = {*out[0], *out[1], *out[2], *out[3]};
  c.answer(false);
}

void pedWeaponInSlot(const Answer& c) {
  const SimPed* ped = c.ped();
  const std::uint32_t slot = c.u32(1);
  if (slot != kFirstWeaponSlot && slot != kFallbackWeaponSlot) {
    fault("pedWeaponInSlot with an unknown slot");
  }
  std::uint32_t weapon = 0;
  if (ped != nullptr && ped->exists) {
    weapon = slot == kFirstWeaponSlot ? ped->firstSlotWeapon
                                      : (slot == kFallbackWeaponSlot ? ped->fallbackSlotWeapon : 0);
  }
  c.answer(weapon);
}

void weaponNameOf(const Answer& c) {
  if (c.sim.knobs.nullWeaponNames) {
    c.sim.resultSlot = 0;
    return;
  }
  const WeaponInfo* weapon = findWeapon(c.sim.world, c.u32(0));
  const std::string_view name = weapon != nullptr ? std::string_view(weapon->name) : "";
  std::vector<char>& buffer = c.sim.nameBuffer;
  buffer.assign(name.begin(), name.end());
  buffer.push_back('\0');
  c.sim.nameHandedOut = true;
  c.sim.resultSlot = reinterpret_cast<std::uintptr_t>(buffer.data());
  c.note(name);
}

void hashOfName(const Answer& c) {
  const auto* text = static_cast<const char*>(c.pointer(0));
  if (text == nullptr) {
    fault("hashOfName with a null name");
    c.answer(0u);
    return;
  }
  const std::string_view name(text, std::strlen(text));
  c.note(name);
  c.answer(gameHash(name));
}

void isWeaponValid(const Answer& c) {
  const WeaponInfo* weapon = findWeapon(c.sim.world, c.u32(0));
  c.answer(weapon != nullptr && weapon->valid);
}

void pedDualSwitch(const Answer& c) {
  if (SimPed* ped = c.ped()) ++ped->dualSwitches;
  c.answer(false);
}

void giveWeaponToPed(const Answer& c) {
  SimPed* ped = c.ped();
  if (ped != nullptr && ped->exists) {
    const HeldWeapon given{c.u32(1), c.i32(5)};
    ped->held.push_back(given);
  }
  if (c.f32(7) != 0.5f || c.f32(8) != 1.0f) fault("giveWeaponToPed with other floats");
  c.answer(false);
}

void setPedAttribute(const Answer& c) {
  if (SimPed* ped = c.ped()) ped->attributes.emplace_back(c.i32(1), c.i32(2));
  c.answer(false);
}

constexpr std::uint64_t kPointer0 = 1u << 0;
constexpr std::uint64_t kPointers2To5 = 0b111100;

constexpr NativeEntry kNatives[] = {
    {0x096275889B8E0EE0, Call::playerPed, 0, 0, playerPed},
    {0x7D5B1F88E7504BBA, Call::isEntityDead, 1, 0, isEntityDead},
    {0xB980061DA992779D, Call::isPedHuman, 1, 0, isPedHuman},
    {0xD42BD6EB2E0F1677, Call::doesEntityExist, 1, 0, doesEntityExist},
    {0x8DECB02F88F428BC, Call::pedHasWeapon, 4, 0, pedHasWeapon},
    {0xA0BC8FAED8CFEB3C, Call::pedComponentsReady, 1, 0, pedComponentsReady},
    {0x90403E8107B60E81, Call::pedComponentCount, 1, 0, pedComponentCount},
    {0xA9C28516A6DC9D56, Call::pedComponentAt, 6, kPointers2To5, pedComponentAt},
    {0x9F67929D98E7C6E8, Call::pedWeaponInSlot, 4, 0, pedWeaponInSlot},
    {0x89CF5FF3D363311E, Call::weaponNameOf, 1, 0, weaponNameOf},
    {0xFD340785ADF8CFB7, Call::hashOfName, 1, kPointer0, hashOfName},
    {0x937C71165CF334B3, Call::isWeaponValid, 1, 0, isWeaponValid},
    {0x83B8D50EB9446BBA, Call::pedDualSwitch, 2, 0, pedDualSwitch},
    {0x5E3BDDBCB83F3D84, Call::giveWeaponToPed, 13, 0, giveWeaponToPed},
    {0x9F7794730795E019, Call::setPedAttribute, 3, 0, setPedAttribute},
};

// A switch on the hash keeps dispatch at a few instructions, so the host costs little next
// to the plugin in benchmarks.
const NativeEntry* findNative(std::uint64_t hash) {
  switch (hash) {
#define SIM_NATIVE_CASE(i) \
  case kNatives[i].hash:   \
    return &kNatives[i];
    SIM_NATIVE_CASE(0)
    SIM_NATIVE_CASE(1)
    SIM_NATIVE_CASE(2)
    SIM_NATIVE_CASE(3)
    SIM_NATIVE_CASE(4)
    SIM_NATIVE_CASE(5)
    SIM_NATIVE_CASE(6)
    SIM_NATIVE_CASE(7)
    SIM_NATIVE_CASE(8)
    SIM_NATIVE_CASE(9)
    SIM_NATIVE_CASE(10)
    SIM_NATIVE_CASE(11)
    SIM_NATIVE_CASE(12)
    SIM_NATIVE_CASE(13)
    SIM_NATIVE_CASE(14)
#undef SIM_NATIVE_CASE
    default:
      return nullptr;
  }
}

}  // namespace

void runNative(Simulator& sim, std::uint64_t hash, const std::uint64_t* words, std::size_t count) {
  const NativeEntry* entry = findNative(hash);
  if (entry == nullptr) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "unknown native 0x%016llX",
                  static_cast<unsigned long long>(hash));
    fault(buffer);
    return;
  }
  // A call with the wrong number of arguments is refused, and still recorded (and, in a
  // replay, held against the trace), so that whoever reads the calls sees it.
  const bool wrongCount = count != entry->argumentCount;
  if (wrongCount) {
    fault(std::string(callName(entry->kind)) + " with " + std::to_string(count) +
          " arguments, not " + std::to_string(entry->argumentCount));
  }
  // Every 32-bit argument is zero-extended; a high half means sign extension or garbage.
  for (std::size_t i = 0; i < count && !wrongCount; ++i) {
    if ((entry->pointerArguments >> i & 1) == 0 && (words[i] >> 32) != 0) {
      fault(std::string(callName(entry->kind)) + " argument " + std::to_string(i + 1) +
            " has a nonzero high half");
    }
  }

  if (sim.replay != nullptr) replayKeysBefore(*sim.replay);
  LoggedCall* logged = beginRecord(entry->kind);
  if (logged != nullptr) {
    logged->setWords({words, count});
    for (std::size_t i = 0; i < count; ++i) {
      if (entry->pointerArguments >> i & 1) logged->words[i] = 0;
    }
  }
  if (sim.replay != nullptr) {
    replayNative(*sim.replay, hash, words, count, logged);
  } else if (!wrongCount) {
    entry->handler(Answer{sim, words, logged});
  }
  if (sim.knobs.forceResult) sim.resultSlot = sim.knobs.forcedResult;
  if (logged != nullptr) {
    // A name's address differs between runs: the record keeps its text, and whether one came
    // back.
    logged->result = entry->kind == Call::weaponNameOf ? (sim.resultSlot != 0) : sim.resultSlot;
    endRecord(logged);
  }
}

}  // namespace sim
