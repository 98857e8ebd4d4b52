// The natives' rows as constants, made from natives.def beside this file; each layer that speaks
// to the host includes host_functions.def itself. Depends on nothing but the standard library, so
// that the plugin, the simulated host, the recording layer and the runner can all derive from the
// same rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace boundary {

// What a native's argument or answer is.
enum class Kind : std::uint8_t { none, handle, integer, hash, float32, truth, text, out };

// Whether an argument word is an address, which the call log records by what it points to.
constexpr bool isPointer(Kind kind) {
  return kind == Kind::text || kind == Kind::out;
}

enum class Native : std::uint8_t {
#define TWINHOLSTER_NATIVE(label, hash, result, ...) label,
#include "boundary/natives.def"
};

namespace detail {

template <typename... Kinds>
constexpr std::size_t countOf(Kinds...) {
  return sizeof...(Kinds);
}

constexpr std::size_t mostArguments() {
  using enum Kind;
  std::size_t most = 0;
#define TWINHOLSTER_NATIVE(label, hash, result, ...) \
  most = countOf(__VA_ARGS__) > most ? countOf(__VA_ARGS__) : most;
#include "boundary/natives.def"
  return most;
}

}  // namespace detail

// The most arguments any row names.
inline constexpr std::size_t kMostArguments = detail::mostArguments();

struct NativeRow {
  std::string_view label;
  std::uint64_t hash = 0;
  Kind result = Kind::none;
  std::size_t argumentCount = 0;
  std::array<Kind, kMostArguments> arguments{};
};

namespace detail {

template <typename... Kinds>
constexpr NativeRow row(std::string_view label, std::uint64_t hash, Kind result, Kinds... kinds) {
  return NativeRow{label, hash, result, sizeof...(Kinds), {kinds...}};
}

constexpr auto makeNatives() {
  using enum Kind;
  return std::array{
#define TWINHOLSTER_NATIVE(label, hash, result, ...) \
  row(#label, hash, result __VA_OPT__(, ) __VA_ARGS__),
#include "boundary/natives.def"
  };
}

}  // namespace detail

inline constexpr auto kNatives = detail::makeNatives();
inline constexpr std::size_t kNativeCount = kNatives.size();

constexpr const NativeRow& rowOf(Native native) {
  return kNatives[static_cast<std::size_t>(native)];
}

// The native a hash selects; a switch, since the simulated host asks it on every call.
constexpr std::optional<Native> nativeWithHash(std::uint64_t hash) {
  switch (hash) {
#define TWINHOLSTER_NATIVE(label, hash, result, ...) \
  case hash:                                         \
    return Native::label;
#include "boundary/natives.def"
    default:
      return std::nullopt;
  }
}

// The rows the call log relies on: at most one text per call, at most four out-values.
constexpr bool rowsFit() {
  for (const NativeRow& row : kNatives) {
    std::size_t texts = row.result == Kind::text ? 1u : 0u;
    std::size_t outs = 0;
    for (std::size_t i = 0; i < row.argumentCount; ++i) {
      texts += row.arguments[i] == Kind::text ? 1u : 0u;
      outs += row.arguments[i] == Kind::out ? 1u : 0u;
      if (row.arguments[i] == Kind::none || row.arguments[i] == Kind::truth) return false;
    }
    if (texts > 1 || outs > 4 || row.result == Kind::out) return false;
  }
  return true;
}
static_assert(rowsFit(), "a native row the call log cannot hold");

}  // namespace boundary
