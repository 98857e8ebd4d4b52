// The host functions: registration, the yield, the world listing and the native protocol, each
// checked against the host's rules and recorded; the answers come from the world or, where a
// replay has put a recorded game in its place, from that.
#include "sim/simulator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/natives.h"

namespace sim {

namespace {

using calls::CallKind;

Simulator instance;

bool recorded(const Simulator& sim) {
  return sim.onCall || sim.answers.self != nullptr;
}

void noteModule(calls::Call* call, const void* module) {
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
    fault(std::string(function) + " called from " +
          std::string(calls::contextName(instance.context)));
  }
}

// What the host does on its own before the plugin's call is recorded (a replay's keys).
void beforeCall() {
  if (instance.answers.beforeCall != nullptr) instance.answers.beforeCall(instance.answers.self);
}

void registration(calls::Call* call) {
  if (call != nullptr && instance.answers.registration != nullptr) {
    instance.answers.registration(instance.answers.self, *call);
  }
  endRecord(call);
}

// The game writes a whole 64-bit script value through each out-pointer, so a null one, or two
// closer than 8 bytes apart, are the plugin's misuse whoever answers; false, with the fault.
bool outValuesWritable(const boundary::NativeRow& row, const std::uint64_t* words) {
  std::array<std::uint64_t, calls::kMostWords> seen{};
  std::size_t outs = 0;
  for (std::size_t i = 0; i < row.argumentCount; ++i) {
    if (row.arguments[i] != boundary::Kind::out) continue;
    if (words[i] == 0) {
      fault(std::string(row.label) + " out-value " + std::to_string(outs + 1) + " is null");
      return false;
    }
    for (std::size_t j = 0; j < outs; ++j) {
      const std::uint64_t a = words[i];
      const std::uint64_t b = seen[j];
      if ((a > b ? a - b : b - a) < sizeof(std::uint64_t)) {
        fault(std::string(row.label) + " out-values " + std::to_string(j + 1) + " and " +
              std::to_string(outs + 1) + " overlap as 64-bit values");
        return false;
      }
    }
    seen[outs++] = words[i];
  }
  return true;
}

void runNative(Simulator& sim, std::uint64_t hash, const std::uint64_t* words, std::size_t count) {
  const std::optional<boundary::Native> native = boundary::nativeWithHash(hash);
  const boundary::NativeRow* row = native ? &boundary::rowOf(*native) : nullptr;
  if (row == nullptr) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "unknown native 0x%016llX",
                  static_cast<unsigned long long>(hash));
    fault(buffer);
  }
  // A call with the wrong number of arguments is refused, and still recorded (and, in a
  // replay, held against the trace), so that whoever reads the calls sees it.
  const bool fits = row != nullptr && count == row->argumentCount;
  if (row != nullptr && !fits) {
    fault(std::string(row->label) + " with " + std::to_string(count) + " arguments, not " +
          std::to_string(row->argumentCount));
  }
  // Every 32-bit argument is zero-extended; a high half means sign extension or garbage.
  for (std::size_t i = 0; fits && i < count; ++i) {
    if (!boundary::isPointer(row->arguments[i]) && (words[i] >> 32) != 0) {
      fault(std::string(row->label) + " argument " + std::to_string(i + 1) +
            " has a nonzero high half");
    }
  }

  const bool writable = !fits || outValuesWritable(*row, words);

  beforeCall();
  calls::Call* call = beginRecord(calls::nativeKind(hash));
  if (call != nullptr) calls::noteNativeAsk(*call, hash, words, count);
  if (sim.answers.native != nullptr) {
    // Held against the trace all the same, but nothing is written through such pointers.
    std::array<std::uint64_t, calls::kMostWords> asked{};
    std::copy_n(words, count, asked.begin());
    for (std::size_t i = 0; !writable && i < count; ++i) {
      if (row->arguments[i] == boundary::Kind::out) asked[i] = 0;
    }
    sim.answers.native(sim.answers.self, *call, asked.data());
  } else if (fits && writable) {
    answerNative(sim, *native, words);
  }
  if (sim.knobs.forceResult) sim.resultSlot = sim.knobs.forcedResult;
  if (call == nullptr) return;
  calls::noteNativeAnswer(*call, words, sim.resultSlot);
  endRecord(call);
}

}  // namespace

Simulator& simulator() {
  return instance;
}

void resetSimulator() {
  instance = Simulator{};
}

calls::Call* beginRecord(CallKind kind) {
  Simulator& sim = instance;
  if (!recorded(sim)) return nullptr;
  sim.current.restart(sim.tick, kind, sim.context);
  return &sim.current;
}

void endRecord(calls::Call* call) {
  if (call != nullptr && instance.onCall && !instance.quiet) instance.onCall(*call);
}

void fault(std::string what) {
  Simulator& sim = instance;
  ++sim.faultCount;
  if (sim.faults.size() >= kFaultsKept) return;
  if (sim.tick > 0) what = "tick " + std::to_string(sim.tick) + ": " + what;
  sim.faults.push_back(std::move(what));
}

void scriptRegister(HINSTANCE module, ScriptFunction script) {
  beforeCall();
  checkContext("scriptRegister", Context::loader);
  // DllMain registers before the loader has handed its caller the plugin's handle.
  if (instance.context == Context::loader && instance.expectedModule == nullptr &&
      script != nullptr && instance.moduleOfScript != nullptr) {
    instance.expectedModule = instance.moduleOfScript(script);
  }
  if (script == nullptr) fault("scriptRegister without a script");
  instance.registeredModule = module;
  instance.script = script;
  calls::Call* call = beginRecord(CallKind::scriptRegister);
  noteModule(call, module);
  registration(call);
}

void scriptUnregister(HINSTANCE module) {
  beforeCall();
  checkContext("scriptUnregister", Context::loader);
  if (instance.script == nullptr || module != instance.registeredModule) {
    fault("scriptUnregister with a module that registered no script");
  }
  instance.script = nullptr;
  instance.registeredModule = nullptr;
  calls::Call* call = beginRecord(CallKind::scriptUnregister);
  noteModule(call, module);
  registration(call);
}

void keyboardHandlerRegister(KeyHandler handler) {
  beforeCall();
  checkContext("keyboardHandlerRegister", Context::loader);
  if (handler == nullptr) fault("keyboardHandlerRegister without a handler");
  instance.keyHandler = handler;
  calls::Call* call = beginRecord(CallKind::keyboardHandlerRegister);
  if (call != nullptr) call->handler = handler != nullptr ? Identity::own : Identity::none;
  registration(call);
}

void keyboardHandlerUnregister(KeyHandler handler) {
  beforeCall();
  checkContext("keyboardHandlerUnregister", Context::loader);
  const bool same = handler != nullptr && handler == instance.keyHandler;
  if (!same) fault("keyboardHandlerUnregister with a handler that was not registered");
  instance.keyHandler = nullptr;
  calls::Call* call = beginRecord(CallKind::keyboardHandlerUnregister);
  if (call != nullptr) {
    call->handler = same ? Identity::own : handler == nullptr ? Identity::none : Identity::other;
  }
  registration(call);
}

void scriptWait(DWORD milliseconds) {
  Simulator& sim = instance;
  checkContext("scriptWait", Context::script);
  checkNoPendingCall("scriptWait");
  beforeCall();
  calls::Call* call = beginRecord(CallKind::scriptWait);
  if (call != nullptr) {
    call->setWords(std::array<std::uint64_t, 1>{milliseconds});
    if (sim.answers.wait != nullptr) sim.answers.wait(sim.answers.self, *call);
  }
  endRecord(call);
  if (sim.yield != nullptr) sim.yield();
}

int worldGetAllPeds(int* handles, int capacity) {
  Simulator& sim = instance;
  checkContext("worldGetAllPeds", Context::script);
  checkNoPendingCall("worldGetAllPeds");
  if (handles == nullptr || capacity < 0) {
    fault("worldGetAllPeds without a buffer");
    return 0;
  }
  beforeCall();
  calls::Call* call = beginRecord(CallKind::worldGetAllPeds);
  if (call != nullptr)
    call->setWords(std::array<std::uint64_t, 1>{static_cast<std::uint32_t>(capacity)});
  sim.beyond.clear();
  const int reported = sim.answers.listing != nullptr
                           ? sim.answers.listing(sim.answers.self, *call, handles, capacity)
                           : listWorld(sim, handles, capacity, call != nullptr);
  if (call != nullptr) {
    // The handles the plugin reads: as many as the count says, within its array.
    const int read = std::clamp(reported, 0, capacity);
    call->result = static_cast<std::uint32_t>(reported);
    call->listed = {handles, static_cast<std::size_t>(read)};
    if (sim.answers.listing == nullptr) call->beyond = sim.beyond;
  }
  endRecord(call);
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
  if (sim.quiet || sim.tick >= sim.lastTick) {
    // What follows the last yield (an unload) counts with the tick that never comes; with no
    // tick played, with the load.
    if (sim.tick > 0) ++sim.tick;
    return false;
  }
  ++sim.tick;
  sim.clockMs += 16;
  if (sim.answers.tickStart != nullptr) {
    sim.answers.tickStart(sim.answers.self, sim.tick);
  } else if (sim.changes) {
    sim.changes(sim.world, sim.tick);
  }
  return true;
}

void noteScriptStart() {
  Simulator& sim = instance;
  beforeCall();
  calls::Call* call = beginRecord(CallKind::scriptStart);
  if (call != nullptr) {
    call->from = Context::outside;
    if (sim.answers.scriptStart != nullptr) sim.answers.scriptStart(sim.answers.self, *call);
  }
  endRecord(call);
}

void deliverKey(const KeyMessage& message) {
  Simulator& sim = instance;
  if (sim.keyHandler == nullptr) return;
  if (calls::Call* call = beginRecord(CallKind::keyboardMessage)) {
    call->from = Context::outside;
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
