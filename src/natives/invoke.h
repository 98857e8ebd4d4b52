// The one way every native is called, and the encoding of its argument words and results.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "host/host_api.h"
#include "host/platform.h"

namespace twinholster {

using NativeHash = std::uint64_t;
using ArgWord = std::uint64_t;

// 32-bit values travel zero-extended: a negative handle must not be sign-extended.
constexpr ArgWord argWord(std::int32_t value) {
  return static_cast<std::uint32_t>(value);
}
constexpr ArgWord argWord(std::uint32_t value) {
  return value;
}
constexpr ArgWord argWord(float value) {
  return std::bit_cast<std::uint32_t>(value);
}
inline ArgWord argWord(const void* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer);
}

// nativeInit, one push per word in order, nativeCall; the slot is valid until the next call.
// Inline and unrolled, so that each wrapper comes down to the host calls themselves: the
// plugin runs inside the game's frame, and this is the path of every native it calls.
template <typename... Words>
inline const UINT64* invokeNative(NativeHash hash, Words... words) {
  static_assert((std::is_same_v<Words, ArgWord> && ...), "each argument travels as one word");
  nativeInit(hash);
  (nativePush64(words), ...);
  return nativeCall();
}

// Results live in the low 32 bits; the host leaves whatever it likes in the high half.
inline std::uint32_t lowHalfOf(const UINT64* slot) {
  return static_cast<std::uint32_t>(*slot);
}
inline bool truthOf(const UINT64* slot) {
  return lowHalfOf(slot) != 0;
}
inline std::int32_t signedOf(const UINT64* slot) {
  return static_cast<std::int32_t>(lowHalfOf(slot));
}
inline const char* textOf(const UINT64* slot) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(*slot));
}

}  // namespace twinholster
