// The seam between a runner and the plugin: load it as the host's loader would, play its script
// against the simulated host, unload it. Linux links the in-process binding; Windows loads the
// real twinholster.asi beside the stand-in ScriptHookRDR2.dll.
#pragma once

#include <cstdint>
#include <string>

namespace runner {

// Before the call, set up sim::simulator(): its world, its tick changes (which may deliver
// keyboard messages with sim::deliverKey) and any knobs. playPlugin loads the plugin, plays
// `ticks` ticks from the simulator's current tick, leaves the script suspended in its last
// scriptWait and unloads the plugin. Every call lands in the simulator's log and every misuse of
// the host, a plugin still registered after unloading included, in its faults.
// Returns false, with the reason in `error`, only when the plugin could not be loaded, run or
// unloaded at all. On Windows the calling thread must not be a fiber already. pluginFile names
// the .asi that Windows loads from this program's folder; the native build has the plugin linked
// in and ignores it.
bool playPlugin(std::int64_t ticks, std::string& error,
                const std::string& pluginFile = "twinholster.asi");

}  // namespace runner
