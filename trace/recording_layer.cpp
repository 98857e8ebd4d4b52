// The recording layer: the nine host functions the plugin calls, each handed on unchanged to the
// host below (next_host.h) and recorded with its answer; keyboard messages reach the plugin's
// handler through a trampoline registered in its place, and are recorded on the way.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/host_api.h"
#include "trace/next_host.h"
#include "trace/recorder.h"
#include "trace/trace_format.h"

namespace {

// The native call between nativeInit and nativeCall; only the script touches it.
struct PendingNative {
  bool pending = false;
  std::uint64_t hash = 0;
  std::size_t count = 0;
  std::uint64_t words[trace::kMaxArguments];
};

PendingNative native;
// What the plugin has registered: the recording lasts while anything is.
bool scriptRegistered = false;
bool keyboardRegistered = false;
// The plugin's handler behind the trampoline; read on whatever thread the host delivers on.
std::atomic<KeyboardHandler> pluginHandler{nullptr};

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

void recordingKeyboardHandler(DWORD key, WORD repeats, BYTE scanCode, BOOL extended, BOOL withAlt,
                              BOOL wasDown, BOOL isUp) {
  trace::recordKeyboardMessage(
      trace::KeyboardMessage{key, repeats, scanCode, extended, withAlt, wasDown, isUp});
  if (const KeyboardHandler handler = pluginHandler.load(std::memory_order_acquire)) {
    handler(key, repeats, scanCode, extended, withAlt, wasDown, isUp);
  }
}

}  // namespace

// A registration is recorded before the host hears of it, an unregistration after, so that
// whatever the host delivers in between lies between the two lines.
void scriptRegister(HINSTANCE module, void (*script)()) {
  beginRecordingAtFirstRegistration();
  scriptRegistered = true;
  trace::recordRegistration(trace::Registration::scriptRegister);
  next_scriptRegister(module, script);
}

void scriptUnregister(HINSTANCE module) {
  next_scriptUnregister(module);
  trace::recordRegistration(trace::Registration::scriptUnregister);
  scriptRegistered = false;
  endRecordingAtLastUnregistration();
}

// One handler goes behind the trampoline; any other is handed on as it comes, so that the host
// sees each unregistration match its registration.
void keyboardHandlerRegister(KeyboardHandler handler) {
  beginRecordingAtFirstRegistration();
  keyboardRegistered = true;
  trace::recordRegistration(trace::Registration::keyboardHandlerRegister);
  KeyboardHandler none = nullptr;
  if (handler != nullptr && pluginHandler.compare_exchange_strong(none, handler)) {
    next_keyboardHandlerRegister(recordingKeyboardHandler);
  } else {
    next_keyboardHandlerRegister(handler);
  }
}

void keyboardHandlerUnregister(KeyboardHandler handler) {
  if (handler != nullptr && handler == pluginHandler.load()) {
    next_keyboardHandlerUnregister(recordingKeyboardHandler);
    pluginHandler.store(nullptr, std::memory_order_release);
  } else {
    next_keyboardHandlerUnregister(handler);
  }
  trace::recordRegistration(trace::Registration::keyboardHandlerUnregister);
  keyboardRegistered = false;
  endRecordingAtLastUnregistration();
}

// The tick's lines are written out before the host resumes anything else: a game that crashes
// loses at most the tick it was in.
void scriptWait(DWORD milliseconds) {
  checkNoNativePending();
  trace::recordTickEnd(milliseconds);
  next_scriptWait(milliseconds);
}

int worldGetAllPeds(int* handles, int capacity) {
  checkNoNativePending();
  const int count = next_worldGetAllPeds(handles, capacity);
  trace::recordListing(capacity, count, handles);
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
  } else if (native.count == trace::kMaxArguments) {
    trace::stopUnrecordable("too-many-arguments");
  } else {
    native.words[native.count++] = argumentWord;
  }
  next_nativePush64(argumentWord);
}

UINT64* nativeCall() {
  UINT64* slot = next_nativeCall();
  if (native.pending) {
    trace::recordNative(native.hash, native.words, native.count, slot);
  } else {
    trace::stopUnrecordable("native-call-outside-native-call");
  }
  native.pending = false;
  return slot;
}
