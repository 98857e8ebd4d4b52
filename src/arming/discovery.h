// The first step of every tick: list the world's peds and start watching each new human ped
// that is alive and not the player's own.
#pragma once

#include <array>

#include "arming/tracked_peds.h"

namespace twinholster {

inline constexpr int kPedListingCapacity = 1024;
using PedListingBuffer = std::array<int, kPedListingCapacity>;

void discoveryPass(TrackedPedList& list, PedListingBuffer& listing);

}  // namespace twinholster
