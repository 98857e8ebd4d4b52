// The one way every native is called, and the encoding of its argument words and results.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "boundary/boundary.h"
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

// The C++ type a wrapper passes for each kind of argument the boundary's rows name.
template <boundary::Kind>
struct ArgumentType;
template <>
struct ArgumentType<boundary::Kind::handle> {
  using type = std::int32_t;
};
template <>
struct ArgumentType<boundary::Kind::integer> {
  using type = std::int32_t;
};
template <>
struct ArgumentType<boundary::Kind::hash> {
  using type = std::uint32_t;
};
template <>
struct ArgumentType<boundary::Kind::float32> {
  using type = float;
};
template <>
struct ArgumentType<boundary::Kind::text> {
  using type = const char*;
};
template <>
struct ArgumentType<boundary::Kind::out> {
  using type = std::uint64_t*;
};

template <boundary::Native native, typename... Args, std::size_t... index>
constexpr bool argumentsFit(std::index_sequence<index...>) {
  return (
      std::is_same_v<Args, typename ArgumentType<boundary::rowOf(native).arguments[index]>::type> &&
      ...);
}

// A native called by its row of the boundary: its hash, and as many arguments of the kinds the
// row names, each encoded as its word. A wrapper that drifts from its row does not compile.
template <boundary::Native native, typename... Args>
inline const UINT64* callNative(Args... args) {
  constexpr const boundary::NativeRow& row = boundary::rowOf(native);
  static_assert(sizeof...(Args) == row.argumentCount, "the row names another argument count");
  static_assert(argumentsFit<native, Args...>(std::index_sequence_for<Args...>{}),
                "an argument of another kind than the row names");
  return invokeNative(row.hash, argWord(args)...);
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
