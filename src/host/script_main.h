// The script the host runs: one endless tick loop that owns the plugin's state.
#pragma once

namespace twinholster {

// Never returns; only an exception leaves it, destroying the state on its way out.
[[noreturn]] void scriptMain();

}  // namespace twinholster
