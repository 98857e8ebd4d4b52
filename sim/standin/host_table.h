// The table through which the stand-in ScriptHookRDR2.dll hands each host call to the
// simulator in the program that loaded it. Shared by the stand-in and the Windows player.
#pragma once

#include <cstdint>

using StandinScript = void (*)();
using StandinKeyHandler = void (*)(std::uint32_t, std::uint16_t, std::uint8_t, std::int32_t,
                                   std::int32_t, std::int32_t, std::int32_t);

// One entry per host function, with the parameters the host's own declarations have at the
// machine level (a module handle is a pointer, DWORD 32 bits, BOOL a 32-bit int).
struct StandinHostTable {
  void (*scriptRegister)(const void* module, StandinScript script);
  void (*scriptUnregister)(const void* module);
  void (*keyboardHandlerRegister)(StandinKeyHandler handler);
  void (*keyboardHandlerUnregister)(StandinKeyHandler handler);
  void (*scriptWait)(std::uint32_t milliseconds);
  std::int32_t (*worldGetAllPeds)(std::int32_t* handles, std::int32_t capacity);
  void (*nativeInit)(std::uint64_t nativeHash);
  void (*nativePush64)(std::uint64_t word);
  std::uint64_t* (*nativeCall)();
};

// The stand-in's one plain export: copies the table; null uninstalls it.
using StandinInstall = void (*)(const StandinHostTable* table);

inline constexpr const char* kStandinInstallExport = "standinInstall";
