// The tick loop: discovery, then arming, then a yield to the host until the next tick.
#include "host/script_main.h"

#include "arming/arming_pass.h"
#include "arming/discovery.h"
#include "host/host_api.h"
#include "host/plugin_state.h"

namespace twinholster {

void scriptMain() {
  PluginState state{buildHolsterBeltSet(holsterBeltNames), {}};
  PedListingBuffer listing{};
  for (;;) {
    discoveryPass(state.trackedPeds, listing);
    armingPass(state);
    scriptWait(0);
  }
}

}  // namespace twinholster
