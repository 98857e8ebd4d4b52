// The one way every native is called, the encoding of its argument words and results, and the
// check of a wrapper's type against its native's row.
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
// plugin runs inside the game's frame, and this is the path of every native it calls. Apart
// from callNative, since with the two folded into one GCC inlines and clones the wrappers
// otherwise, and twinholster.asi's code would change for nothing.
template <typename... Words>
inline const UINT64* invokeNative(NativeHash hash, Words... words) {
  nativeInit(hash);
  (nativePush64(words), ...);
  return nativeCall();
}

// The C++ type a wrapper passes for each kind of argument the boundary's rows name. A handle and
// an integer are both std::int32_t, so no type tells one from the other: only the row does.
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

// The C++ type a wrapper answers for each kind of answer; again a handle and an integer alike.
template <boundary::Kind>
struct ResultType;
template <>
struct ResultType<boundary::Kind::none> {
  using type = void;
};
template <>
struct ResultType<boundary::Kind::truth> {
  using type = bool;
};
template <>
struct ResultType<boundary::Kind::handle> {
  using type = std::int32_t;
};
template <>
struct ResultType<boundary::Kind::integer> {
  using type = std::int32_t;
};
template <>
struct ResultType<boundary::Kind::hash> {
  using type = std::uint32_t;
};
template <>
struct ResultType<boundary::Kind::text> {
  using type = const char*;
};

// Called only with as many arguments as the row names.
template <boundary::Native native, typename... Args, std::size_t... index>
constexpr bool argumentsFit(std::index_sequence<index...>) {
  return (
      std::is_same_v<Args, typename ArgumentType<boundary::rowOf(native).arguments[index]>::type> &&
      ...);
}

// Whether a wrapper's type is its row's: the row's argument count and the C++ type of each
// argument, and the answer's type, or void where the plugin does not read the answer.
template <boundary::Native native, typename Result, typename... Args>
consteval bool fitsRow(Result (*)(Args...)) {
  constexpr const boundary::NativeRow& row = boundary::rowOf(native);
  if constexpr (sizeof...(Args) != row.argumentCount) {
    return false;
  } else {
    constexpr bool answerFits =
        std::is_void_v<Result> || std::is_same_v<Result, typename ResultType<row.result>::type>;
    return answerFits && argumentsFit<native, Args...>(std::index_sequence_for<Args...>{});
  }
}

// A native called by its row of the boundary: its hash, and one argument per kind the row names,
// each encoded as its word. Another argument count, or an argument of another C++ type than the
// row's kind, does not compile.
template <boundary::Native native, typename... Args>
inline const UINT64* callNative(Args... args) {
  constexpr const boundary::NativeRow& row = boundary::rowOf(native);
  static_assert(sizeof...(Args) == row.argumentCount, "the row names another argument count");
  if constexpr (sizeof...(Args) == row.argumentCount) {
    static_assert(argumentsFit<native, Args...>(std::index_sequence_for<Args...>{}),
                  "an argument of another kind than the row names");
  }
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
