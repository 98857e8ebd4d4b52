// The stand-in ScriptHookRDR2.dll: a trampoline with the host's nine exports, each forwarded to
// the table the player installed. The simulator itself lives in the player's program.
#include <cstdio>
#include <cstdlib>

#include "sim/standin/host_table.h"

namespace {

StandinHostTable installed{};
bool isInstalled = false;

// A plugin loaded without a player has no host to talk to: stop loudly rather than guess.
const StandinHostTable& host(const char* function) {
  if (!isInstalled) {
    std::fprintf(stderr, "ScriptHookRDR2 stand-in: %s called before standinInstall\n", function);
    std::abort();
  }
  return installed;
}

}  // namespace

extern "C" {

void standinInstall(const StandinHostTable* table) {
  isInstalled = table != nullptr;
  if (isInstalled) installed = *table;
}

void scriptRegister(const void* module, StandinScript script) {
  host("scriptRegister").scriptRegister(module, script);
}

void scriptUnregister(const void* module) {
  host("scriptUnregister").scriptUnregister(module);
}

void keyboardHandlerRegister(StandinKeyHandler handler) {
  host("keyboardHandlerRegister").keyboardHandlerRegister(handler);
}

void keyboardHandlerUnregister(StandinKeyHandler handler) {
  host("keyboardHandlerUnregister").keyboardHandlerUnregister(handler);
}

void scriptWait(std::uint32_t milliseconds) {
  host("scriptWait").scriptWait(milliseconds);
}

std::int32_t worldGetAllPeds(std::int32_t* handles, std::int32_t capacity) {
  return host("worldGetAllPeds").worldGetAllPeds(handles, capacity);
}

void nativeInit(std::uint64_t nativeHash) {
  host("nativeInit").nativeInit(nativeHash);
}

void nativePush64(std::uint64_t word) {
  host("nativePush64").nativePush64(word);
}

std::uint64_t* nativeCall() {
  return host("nativeCall").nativeCall();
}
}
