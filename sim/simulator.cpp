// The host functions: registration, the yield, the world listing and the native protocol.
#include "sim/simulator.h"

#include <algorithm>

#include "sim/natives.h"
#include "sim/replay.h"

namespace sim {

namespace {

Simulator instance;

void noteModule(LoggedCall* call, const void* module) {
  if (call == nullptr) return;
  const bool own = module == instance.expectedModule;
  call->module = own ? Identity::own : Identity::other;
  call->moduleAddress = own ? 0 : reinterpret_cast<std::uintptr_t>(module);
}

// A host call other than the native protocol must not interrupt a pending native call.
void checkNoPendingCall(const char* function) {
  if (instance.pending) fault(std::string(function) + " called between nativeInit and nativeCall");
}

void checkContext(const char* function, Context expected) {
  if (instance.context != expected) {
    static constexpr const char* kNames[] = {"outside any call", "the loader", "the script",
                                             "the keyboard handler"};
    fault(std::string(function) + " called from " + kNames[static_cast<int>(instance.context)]);
  }
}

}  // namespace

Simulator& simulator() {
  return instance;
}

void resetSimulator() {
  instance = Simulator{};
}

LoggedCall* beginRecord(Call kind) {
  Simulator& sim = instance;
  if (!sim.onCall) return nullptr;
  sim.current.restart(sim.tick, kind, sim.context);
  return &sim.current;
}

void endRecord(LoggedCall* call) {
  // Once a replay has departed from its trace, nothing the game answered is left to show.
  if (instance.replay != nullptr && !instance.replay->departure.empty()) return;
  if (call != nullptr) instance.onCall(*call);
}

void fault(std::string what) {
  Simulator& sim = instance;
  ++sim.faultCount;
  if (sim.faults.size() >= kFaultsKept) return;
  if (sim.tick > 0) what = "tick " + std::to_string(sim.tick) + ": " + what;
  sim.faults.push_back(std::move(what));
}

void scriptRegister(HINSTANCE module, ScriptFunction script) {
  checkContext("scriptRegister", Context::loader);
  // DllMain registers before the loader has handed its caller the plugin's handle.
  if (instance.context == Context::loader && instance.expectedModule == nullptr &&
      script != nullptr && instance.moduleOfScript != nullptr) {
    instance.expectedModule = instance.moduleOfScript(script);
  }
  if (instance.replay != nullptr) {
    replayRegistration(*instance.replay, trace::Registration::scriptRegister);
  }
  if (script == nullptr) fault("scriptRegister without a script");
  instance.registeredModule = module;
  instance.script = script;
  LoggedCall* call = beginRecord(Call::scriptRegister);
  noteModule(call, module);
  endRecord(call);
}

void scriptUnregister(HINSTANCE module) {
  checkContext("scriptUnregister", Context::loader);
  if (instance.replay != nullptr) {
    replayRegistration(*instance.replay, trace::Registration::scriptUnregister);
  }
  if (instance.script == nullptr || module != instance.registeredModule) {
    fault("scriptUnregister with a module that registered no script");
  }
  instance.script = nullptr;
  instance.registeredModule = nullptr;
  LoggedCall* call = beginRecord(Call::scriptUnregister);
  noteModule(call, module);
  endRecord(call);
}

void keyboardHandlerRegister(KeyHandler handler) {
  checkContext("keyboardHandlerRegister", Context::loader);
  if (instance.replay != nullptr) {
    replayRegistration(*instance.replay, trace::Registration::keyboardHandlerRegister);
  }
  if (handler == nullptr) fault("keyboardHandlerRegister without a handler");
  instance.keyHandler = handler;
  LoggedCall* call = beginRecord(Call::keyboardHandlerRegister);
  if (call != nullptr) call->handler = Identity::own;
  endRecord(call);
}

void keyboardHandlerUnregister(KeyHandler handler) {
  checkContext("keyboardHandlerUnregister", Context::loader);
  if (instance.replay != nullptr) {
    replayRegistration(*instance.replay, trace::Registration::keyboardHandlerUnregister);
  }
  const bool same = handler != nullptr && handler == instance.keyHandler;
  if (!same) fault("keyboardHandlerUnregister with a handler that was not registered");
  instance.keyHandler = nullptr;
  LoggedCall* call = beginRecord(Call::keyboardHandlerUnregister);
  if (call != nullptr) call->handler = same ? Identity::own : Identity::other;
  endRecord(call);
}

void scriptWait(DWORD milliseconds) {
  checkContext("scriptWait", Context::script);
  checkNoPendingCall("scriptWait");
  if (instance.replay != nullptr) {
    replayKeysBefore(*instance.replay);
    replayWait(*instance.replay, milliseconds);
  }
  LoggedCall* call = beginRecord(Call::scriptWait);
  if (call != nullptr) call->setWords(std::array<std::uint64_t, 1>{milliseconds});
  endRecord(call);
  if (instance.yield != nullptr) instance.yield();
}

int worldGetAllPeds(int* handles, int capacity) {
  Simulator& sim = instance;
  checkContext("worldGetAllPeds", Context::script);
  checkNoPendingCall("worldGetAllPeds");
  if (handles == nullptr || capacity < 0) {
    fault("worldGetAllPeds without a buffer");
    return 0;
  }
  int written = 0;
  int recorded = 0;
  if (sim.replay != nullptr) {
    replayKeysBefore(*sim.replay);
    recorded = replayListing(*sim.replay, handles, capacity, written);
  }
  LoggedCall* call = beginRecord(Call::worldGetAllPeds);
  // What the world would list beyond the buffer is the host's to know; the record keeps it.
  auto write = [&](Handle handle) {
    if (written < capacity) {
      handles[written++] = handle;
    } else if (call != nullptr) {
      call->beyondCapacity.push_back(handle);
    }
  };
  // A replay wrote the recorded handles already.
  if (sim.replay == nullptr && sim.world.listing) {
    for (Handle handle : *sim.world.listing) write(handle);
  } else if (sim.replay == nullptr) {
    for (const SimPed& ped : sim.world.peds) {
      if (ped.exists) write(ped.handle);
    }
  }
  const int reported = sim.replay != nullptr          ? recorded
                       : sim.knobs.reportListingCount ? sim.knobs.listingCount
                                                      : written;
  if (call != nullptr) {
    call->setWords(std::array<std::uint64_t, 1>{static_cast<std::uint32_t>(capacity)});
    call->listed.assign(handles, handles + written);
    call->result = static_cast<std::uint32_t>(reported);
    endRecord(call);
  }
  return reported;
}

void nativeInit(UINT64 nativeHash) {
  Simulator& sim = instance;
  checkContext("nativeInit", Context::script);
  if (sim.pending) fault("nativeInit while another native call is pending");
  // The game's name buffer is only good until the next call.
  if (sim.nameHandedOut) {
    std::fill(sim.nameBuffer.begin(), sim.nameBuffer.end(), '#');
    sim.nameBuffer.back() = '\0';
    sim.nameHandedOut = false;
  }
  sim.pending = true;
  sim.pendingHash = nativeHash;
  sim.pushCount = 0;
}

void nativePush64(UINT64 word) {
  Simulator& sim = instance;
  if (!sim.pending) {
    fault("nativePush64 without nativeInit");
    return;
  }
  if (sim.pushCount == sim.pushed.size()) {
    fault("more native arguments than any native takes");
    return;
  }
  sim.pushed[sim.pushCount++] = word;
}

UINT64* nativeCall() {
  Simulator& sim = instance;
  sim.resultSlot = 0;
  if (!sim.pending) {
    fault("nativeCall without nativeInit");
    return &sim.resultSlot;
  }
  sim.pending = false;
  ++sim.nativeCalls;
  runNative(sim, sim.pendingHash, sim.pushed.data(), sim.pushCount);
  return &sim.resultSlot;
}

std::uint32_t hostTickCount() {
  return instance.clockMs;
}

bool advanceTick() {
  Simulator& sim = instance;
  if (sim.tick >= sim.lastTick) return false;
  ++sim.tick;
  sim.clockMs += 16;
  if (sim.replay != nullptr) {
    replayTickStart(*sim.replay);
  } else if (sim.changes) {
    sim.changes(sim.world, sim.tick);
  }
  return true;
}

void deliverKey(const KeyMessage& message) {
  Simulator& sim = instance;
  if (sim.keyHandler == nullptr) return;
  if (LoggedCall* call = beginRecord(Call::keyboardMessage)) {
    call->setWords(std::array<std::uint64_t, 7>{
        message.key, message.repeats, message.scanCode,
        static_cast<std::uint32_t>(message.extended), static_cast<std::uint32_t>(message.withAlt),
        static_cast<std::uint32_t>(message.wasDown), static_cast<std::uint32_t>(message.isUp)});
    endRecord(call);
  }
  const Context previous = sim.context;
  sim.context = Context::keyboard;
  sim.keyHandler(message.key, message.repeats, message.scanCode, message.extended, message.withAlt,
                 message.wasDown, message.isUp);
  sim.context = previous;
}

}  // namespace sim
