// The host functions: registration, the yield, the world listing and the native protocol.
#include "sim/simulator.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "sim/natives.h"

namespace sim {

namespace {

Simulator instance;

std::string hex(const void* pointer) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%" PRIXPTR, reinterpret_cast<std::uintptr_t>(pointer));
  return buffer;
}

void logCall(std::string name, std::vector<std::uint64_t> words, std::string text,
             std::uint64_t result) {
  Simulator& sim = instance;
  if (!sim.logging) return;
  LoggedCall& call = sim.log.emplace_back();
  call.tick = sim.tick;
  call.name = std::move(name);
  call.words = std::move(words);
  call.text = std::move(text);
  call.result = result;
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

std::string moduleLabel(const void* module) {
  return module == instance.expectedModule ? "own module" : "module " + hex(module);
}

}  // namespace

Simulator& simulator() {
  return instance;
}

void resetSimulator() {
  instance = Simulator{};
}

void fault(std::string what) {
  Simulator& sim = instance;
  if (sim.tick > 0) what = "tick " + std::to_string(sim.tick) + ": " + what;
  sim.faults.push_back(std::move(what));
}

void hostScriptRegister(const void* module, ScriptFunction script) {
  checkContext("scriptRegister", Context::loader);
  if (script == nullptr) fault("scriptRegister without a script");
  instance.registeredModule = module;
  instance.script = script;
  logCall("scriptRegister", {}, moduleLabel(module) + ", script", 0);
}

void hostScriptUnregister(const void* module) {
  checkContext("scriptUnregister", Context::loader);
  if (instance.script == nullptr || module != instance.registeredModule) {
    fault("scriptUnregister with a module that registered no script");
  }
  instance.script = nullptr;
  instance.registeredModule = nullptr;
  logCall("scriptUnregister", {}, moduleLabel(module), 0);
}

void hostKeyboardHandlerRegister(KeyHandler handler) {
  checkContext("keyboardHandlerRegister", Context::loader);
  if (handler == nullptr) fault("keyboardHandlerRegister without a handler");
  instance.keyHandler = handler;
  logCall("keyboardHandlerRegister", {}, "handler", 0);
}

void hostKeyboardHandlerUnregister(KeyHandler handler) {
  checkContext("keyboardHandlerUnregister", Context::loader);
  const bool same = handler != nullptr && handler == instance.keyHandler;
  if (!same) fault("keyboardHandlerUnregister with a handler that was not registered");
  instance.keyHandler = nullptr;
  logCall("keyboardHandlerUnregister", {}, same ? "handler" : "other handler", 0);
}

void hostScriptWait(std::uint32_t milliseconds) {
  checkContext("scriptWait", Context::script);
  checkNoPendingCall("scriptWait");
  logCall("scriptWait", {milliseconds}, "", 0);
}

int hostWorldGetAllPeds(int* handles, int capacity) {
  Simulator& sim = instance;
  checkContext("worldGetAllPeds", Context::script);
  checkNoPendingCall("worldGetAllPeds");
  if (handles == nullptr || capacity < 0) {
    fault("worldGetAllPeds without a buffer");
    return 0;
  }
  int written = 0;
  auto write = [&](Handle handle) {
    if (written < capacity) handles[written++] = handle;
  };
  if (sim.world.listing) {
    for (Handle handle : *sim.world.listing) write(handle);
  } else {
    for (const SimPed& ped : sim.world.peds) {
      if (ped.exists) write(ped.handle);
    }
  }
  const int reported = sim.knobs.reportListingCount ? sim.knobs.listingCount : written;
  if (sim.logging) {
    std::string text;
    for (int i = 0; i < written; ++i) {
      if (i != 0) text += ' ';
      text += std::to_string(handles[i]);
    }
    logCall("worldGetAllPeds", {static_cast<std::uint32_t>(capacity)}, std::move(text),
            static_cast<std::uint32_t>(reported));
  }
  return reported;
}

void hostNativeInit(std::uint64_t nativeHash) {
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

void hostNativePush64(std::uint64_t word) {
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

std::uint64_t* hostNativeCall() {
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
  if (sim.changes) sim.changes(sim.world, sim.tick);
  return true;
}

void deliverKey(const KeyMessage& message) {
  Simulator& sim = instance;
  if (sim.keyHandler == nullptr) return;
  logCall(
      "keyboardMessage",
      {message.key, message.repeats, message.scanCode, static_cast<std::uint32_t>(message.extended),
       static_cast<std::uint32_t>(message.withAlt), static_cast<std::uint32_t>(message.wasDown),
       static_cast<std::uint32_t>(message.isUp)},
      "", 0);
  const Context previous = sim.context;
  sim.context = Context::keyboard;
  sim.keyHandler(message.key, message.repeats, message.scanCode, message.extended, message.withAlt,
                 message.wasDown, message.isUp);
  sim.context = previous;
}

}  // namespace sim
