// The recording layer: the nine host functions the plugin calls, each handed on unchanged to the
// host below (next_host.h) and recorded with its answer. The script and the keyboard handler
// reach the plugin through trampolines registered in their place, so that every time the host
// starts the script, and every message it forwards, is recorded on the way.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "calls/call.h"
#include "host/host_api.h"
#include "trace/next_host.h"
#include "trace/recorder.h"
#include "trace/recorder_ring.h"
#include "trace/trace_platform.h"

namespace {

using calls::CallKind;
using calls::Context;
using calls::Identity;

// The native call between nativeInit and nativeCall, and the record made of it once answered;
// only the script touches them. The record is kept from call to call, so that the frame does
// not clear a whole record for each native: noteNativeAsk and noteNativeAnswer set every field
// a native's record has, but its text and its out-values, which are cleared here.
struct PendingNative {
  bool pending = false;
  std::uint64_t hash = 0;
  std::size_t count = 0;
  std::uint64_t words[calls::kMostWords];
  calls::Call record;
};

PendingNative native;
// What the plugin has registered: the recording lasts while anything is.
bool scriptRegistered = false;
bool keyboardRegistered = false;
// The plugin's script and handler behind the trampolines; the handler is read on whatever
// thread the host delivers on.
ScriptFunction pluginScript = nullptr;
std::atomic<KeyboardHandler> pluginHandler{nullptr};

// The kind of a native from its hash in one probe of a table made from the boundary's rows: the
// frame asks it at every native, where a switch over fifteen 64-bit hashes is a search.
struct KindSlot {
  std::uint64_t hash = 0;
  CallKind kind = CallKind::unknownNative;
};
constexpr std::size_t kKindSlots = 64;

// The shift that gives each row's hash a slot of its own, or -1 (a new row may call for more
// slots).
constexpr int findKindShift() {
  for (int shift = 0; shift <= 59; ++shift) {
    std::uint64_t used = 0;
    bool distinct = true;
    for (const boundary::NativeRow& row : boundary::kNatives) {
      const std::uint64_t bit = std::uint64_t{1} << ((row.hash >> shift) % kKindSlots);
      distinct = distinct && (used & bit) == 0;
      used |= bit;
    }
    if (distinct) return shift;
  }
  return -1;
}
constexpr int kKindShift = findKindShift();
static_assert(kKindShift >= 0, "no shift gives every native's hash a slot of its own");

constexpr std::array<KindSlot, kKindSlots> makeKindSlots() {
  std::array<KindSlot, kKindSlots> slots{};
  for (std::size_t i = 0; i < boundary::kNativeCount; ++i) {
    const std::uint64_t hash = boundary::kNatives[i].hash;
    slots[(hash >> kKindShift) % kKindSlots] =
        KindSlot{hash, calls::kindOf(static_cast<boundary::Native>(i))};
  }
  return slots;
}
constexpr auto kKindsByHash = makeKindSlots();

constexpr CallKind kindOfHash(std::uint64_t hash) {
  const KindSlot& slot = kKindsByHash[(hash >> kKindShift) % kKindSlots];
  return slot.hash == hash ? slot.kind : CallKind::unknownNative;
}

constexpr bool everyRowFindsItsKind() {
  for (std::size_t i = 0; i < boundary::kNativeCount; ++i) {
    if (kindOfHash(boundary::kNatives[i].hash) != calls::kindOf(static_cast<boundary::Native>(i))) {
      return false;
    }
  }
  return kindOfHash(0) == CallKind::unknownNative;
}
static_assert(everyRowFindsItsKind(), "the table of kinds by hash departs from the rows");

calls::Call fresh(CallKind kind, Context from) {
  calls::Call call;
  call.kind = kind;
  call.from = from;
  return call;
}

void beginRecordingAtFirstRegistration() {
  if (!scriptRegistered && !keyboardRegistered) trace::beginRecording();
}

void endRecordingAtLastUnregistration() {
  if (!scriptRegistered && !keyboardRegistered) trace::endRecording();
}

// A host call of the script inside a native call has no place in a trace.
void checkNoNativePending() {
  if (native.pending) trace::stopUnrecordable("host-call-inside-native-call");
}

void recordingScript() {
  calls::Call call = fresh(CallKind::scriptStart, Context::outside);
  trace::recordCall(call);
  if (pluginScript != nullptr) pluginScript();
}

void recordingKeyboardHandler(DWORD key, WORD repeats, BYTE scanCode, BOOL extended, BOOL withAlt,
                              BOOL wasDown, BOOL isUp) {
  calls::Call call = fresh(CallKind::keyboardMessage, Context::outside);
  call.setWords(std::array<std::uint64_t, 7>{
      key, repeats, scanCode, static_cast<std::uint32_t>(extended),
      static_cast<std::uint32_t>(withAlt), static_cast<std::uint32_t>(wasDown),
      static_cast<std::uint32_t>(isUp)});
  // The host's window thread, beside the script's.
  trace::enterFromOtherThread();
  trace::recordCall(call);
  trace::leaveFromOtherThread();
  if (const KeyboardHandler handler = pluginHandler.load(std::memory_order_acquire)) {
    handler(key, repeats, scanCode, extended, withAlt, wasDown, isUp);
  }
}

void recordModule(CallKind kind, HINSTANCE module) {
  calls::Call call = fresh(kind, Context::loader);
  const bool own = trace::isOwnModule(module);
  call.module = own ? Identity::own : Identity::other;
  call.moduleAddress = own ? 0 : reinterpret_cast<std::uintptr_t>(module);
  trace::recordCall(call);
}

void recordHandler(CallKind kind, Identity identity) {
  calls::Call call = fresh(kind, Context::loader);
  call.handler = identity;
  trace::recordCall(call);
}

}  // namespace

// A registration is recorded before the host hears of it, an unregistration after, so that
// whatever the host delivers in between lies between the two lines.
void scriptRegister(HINSTANCE module, ScriptFunction script) {
  beginRecordingAtFirstRegistration();
  scriptRegistered = true;
  recordModule(CallKind::scriptRegister, module);
  pluginScript = script;
  next_scriptRegister(module, script != nullptr ? recordingScript : nullptr);
}

void scriptUnregister(HINSTANCE module) {
  next_scriptUnregister(module);
  recordModule(CallKind::scriptUnregister, module);
  scriptRegistered = false;
  endRecordingAtLastUnregistration();
}

// One handler goes behind the trampoline; any other is handed on as it comes, so that the host
// sees each unregistration match its registration.
void keyboardHandlerRegister(KeyboardHandler handler) {
  beginRecordingAtFirstRegistration();
  keyboardRegistered = true;
  recordHandler(CallKind::keyboardHandlerRegister,
                handler != nullptr ? Identity::own : Identity::none);
  KeyboardHandler none = nullptr;
  if (handler != nullptr && pluginHandler.compare_exchange_strong(none, handler)) {
    next_keyboardHandlerRegister(recordingKeyboardHandler);
  } else {
    next_keyboardHandlerRegister(handler);
  }
}

void keyboardHandlerUnregister(KeyboardHandler handler) {
  const bool own = handler != nullptr && handler == pluginHandler.load();
  if (own) {
    next_keyboardHandlerUnregister(recordingKeyboardHandler);
    pluginHandler.store(nullptr, std::memory_order_release);
  } else {
    next_keyboardHandlerUnregister(handler);
  }
  recordHandler(CallKind::keyboardHandlerUnregister, own                  ? Identity::own
                                                     : handler == nullptr ? Identity::none
                                                                          : Identity::other);
  keyboardRegistered = false;
  endRecordingAtLastUnregistration();
}

void scriptWait(DWORD milliseconds) {
  checkNoNativePending();
  calls::Call call = fresh(CallKind::scriptWait, Context::script);
  call.setWords(std::array<std::uint64_t, 1>{milliseconds});
  trace::recordCall(call);
  next_scriptWait(milliseconds);
}

int worldGetAllPeds(int* handles, int capacity) {
  checkNoNativePending();
  const int count = next_worldGetAllPeds(handles, capacity);
  // The handles the plugin reads: the count's, within its array.
  const int read = count <= 0 || capacity <= 0 ? 0 : count < capacity ? count : capacity;
  if (read > 0 && handles == nullptr) {
    trace::stopUnrecordable("null-listing");
    return count;
  }
  calls::Call call = fresh(CallKind::worldGetAllPeds, Context::script);
  call.setWords(std::array<std::uint64_t, 1>{static_cast<std::uint32_t>(capacity)});
  call.result = static_cast<std::uint32_t>(count);
  call.listed = {handles, static_cast<std::size_t>(read)};
  trace::recordCall(call);
  return count;
}

void nativeInit(UINT64 nativeHash) {
  if (native.pending) trace::stopUnrecordable("native-init-inside-native-call");
  native.pending = true;
  native.hash = nativeHash;
  native.count = 0;
  next_nativeInit(nativeHash);
}

void nativePush64(UINT64 argumentWord) {
  if (!native.pending) {
    trace::stopUnrecordable("push-outside-native-call");
  } else if (native.count == calls::kMostWords) {
    trace::stopUnrecordable("too-many-arguments");
  } else {
    native.words[native.count++] = argumentWord;
  }
  next_nativePush64(argumentWord);
}

UINT64* nativeCall() {
  UINT64* slot = next_nativeCall();
  if (!native.pending) {
    trace::stopUnrecordable("native-call-outside-native-call");
  } else if (slot == nullptr) {
    trace::stopUnrecordable("null-result-slot");
  } else if (trace::isRecording()) {
    const CallKind kind = kindOfHash(native.hash);
    if (!trace::recordPlainNative(kind, native.words, native.count, *slot)) {
      // The strings, the out-values and the answer's text are read now, before the plugin's
      // next call.
      calls::Call& call = native.record;
      call.kind = kind;
      call.from = Context::script;
      call.text = {};
      call.out = {};
      calls::noteNativeAsk(call, native.hash, native.words, native.count);
      calls::noteNativeAnswer(call, native.words, *slot);
      trace::recordCall(call);
    }
  }
  native.pending = false;
  return slot;
}
