// Discovery only queries the game; it appends records and never removes one.
#include "arming/discovery.h"

#include <algorithm>

#include "host/host_api.h"

namespace twinholster {

void discoveryPass(TrackedPedList& list, PedListingBuffer& listing) {
  // The host promises never to report more than the capacity; a host that does anyway must
  // not make us read past the buffer.
  const int count =
      std::min(worldGetAllPeds(listing.data(), kPedListingCapacity), kPedListingCapacity);
  for (int i = 0; i < count; ++i) {
    const Ped ped = listing[static_cast<std::size_t>(i)];
    // The player's ped is asked afresh for every handle: the player may switch peds.
    if (ped == playerPed()) continue;
    if (isEntityDead(ped)) continue;
    if (!isPedHuman(ped)) continue;
    trackIfNew(list, ped);
  }
}

}  // namespace twinholster
