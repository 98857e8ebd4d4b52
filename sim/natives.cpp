// The simulated game's side of every native: argument decoding exactly as the plugin must
// encode (low 32 bits, floats by bit pattern, pointers whole), and the game's answers as the
// community documents them (docs/scenario-format.md says how it answers where the plugin relies
// on nothing).
#include "sim/natives.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/game_hash.h"
#include "sim/simulator.h"

namespace sim {

namespace {

struct Answer {
  Simulator& sim;
  const std::uint64_t* words;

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
};

using Handler = void (*)(const Answer&);

// One answer per native of the boundary, named by its label.
namespace answers {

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
  c.answer(ped != nullptr && ped->exists && ped->componentsReady &&
           c.sim.tick >= ped->componentsReadyAt);
}

std::int32_t componentCountOf(const SimPed* ped) {
  if (ped == nullptr) return 0;
  return ped->componentCount ? *ped->componentCount
                             : static_cast<std::int32_t>(ped->components.size());
}

void pedComponentCount(const Answer& c) {
  c.answer(static_cast<std::uint32_t>(componentCountOf(c.ped())));
}

// The game answers true when it wrote the out-values (their pointers checked already, see
// sim/simulator.cpp); at an index where the ped has nothing, false, and it writes nothing. An
// index within the count the game answered is the game's own doing, however few components
// there are; one outside it is the plugin's misuse.
void pedComponentAt(const Answer& c) {
  std::uint64_t* out[4];
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = reinterpret_cast<std::uint64_t*>(static_cast<std::uintptr_t>(c.words[2 + i]));
  }
  const SimPed* ped = c.ped();
  const std::int32_t index = c.i32(1);
  const std::int32_t count = componentCountOf(ped);
  if (index < 0 || index >= count) {
    fault("pedComponentAt index " + std::to_string(index) + " out of range: the game answered " +
          std::to_string(count) + " components");
  }
  if (ped == nullptr || index < 0 || static_cast<std::size_t>(index) >= ped->components.size()) {
    c.answer(false);
    return;
  }
  const std::uint64_t junk = static_cast<std::uint64_t>(c.sim.knobs.resultHighHalf) << 32;
  *out[0] = junk | ped->components[static_cast<std::size_t>(index)];
  *out[1] = junk | 0x11111111u;
  *out[2] = junk | 0x22222222u;
  *out[3] = junk | 0x33333333u;
  c.answer(true);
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
  const std::string_view name = weapon != nullptr ? std::string_view(weapon->name) : kNoWeaponName;
  std::vector<char>& buffer = c.sim.nameBuffer;
  buffer.assign(name.begin(), name.end());
  buffer.push_back('\0');
  c.sim.nameHandedOut = true;
  c.sim.resultSlot = reinterpret_cast<std::uintptr_t>(buffer.data());
}

void hashOfName(const Answer& c) {
  const auto* text = static_cast<const char*>(c.pointer(0));
  if (text == nullptr) {
    fault("hashOfName with a null name");
    c.answer(0u);
    return;
  }
  const std::string_view name(text, std::strlen(text));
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

// Answers the hash of the weapon given, 0 when it gave none. A weapon the ped holds already
// stays one weapon: the documentation does not say whether a second copy appears.
void giveWeaponToPed(const Answer& c) {
  SimPed* ped = c.ped();
  const std::uint32_t weapon = c.u32(1);
  std::uint32_t given = 0;
  if (ped != nullptr && ped->exists && !ped->refusesGives) {
    if (c.sim.knobs.secondCopies || !holdsWeapon(*ped, weapon)) {
      ped->held.push_back(HeldWeapon{weapon, c.i32(5)});
    }
    given = weapon;
  }
  if (c.f32(7) != 0.5f || c.f32(8) != 1.0f) fault("giveWeaponToPed with other floats");
  c.answer(given);
}

void setPedAttribute(const Answer& c) {
  if (SimPed* ped = c.ped()) ped->attributes.emplace_back(c.i32(1), c.i32(2));
  c.answer(false);
}

}  // namespace answers

constexpr Handler kAnswers[] = {
#define TWINHOLSTER_NATIVE(label, ...) answers::label,
#include "boundary/natives.def"
};
static_assert(std::size(kAnswers) == boundary::kNativeCount);

}  // namespace

void answerNative(Simulator& sim, boundary::Native native, const std::uint64_t* words) {
  kAnswers[static_cast<std::size_t>(native)](Answer{sim, words});
}

int listWorld(Simulator& sim, int* handles, int capacity, bool noteBeyond) {
  int written = 0;
  // What the world would list beyond the buffer is the host's to know; the record keeps it.
  auto write = [&](Handle handle) {
    if (written < capacity) {
      handles[written++] = handle;
    } else if (noteBeyond) {
      sim.beyond.push_back(handle);
    }
  };
  if (sim.world.listing) {
    for (Handle handle : *sim.world.listing) write(handle);
  } else {
    for (const SimPed& ped : sim.world.peds) {
      if (ped.exists) write(ped.handle);
    }
  }
  return sim.knobs.reportListingCount ? sim.knobs.listingCount : written;
}

}  // namespace sim
