// One call across the boundary as a typed record: the host functions the plugin calls, the two
// functions of the plugin the host calls, and the natives. The simulated host, the recording
// layer, the trace reader, the replay and the runner all speak of a call in this record; its one
// line (call_line.h) is both the call log and the body of a trace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/boundary.h"

namespace calls {

enum class CallKind : std::uint8_t {
#define TWINHOLSTER_CALL_RECORD(name, parameters) name,
#include "calls/call_records.def"
#define TWINHOLSTER_NATIVE(label, ...) label,
#include "boundary/natives.def"
  // A native whose hash the boundary does not hold.
  unknownNative,
};

inline constexpr CallKind kFirstNative = static_cast<CallKind>(
    static_cast<std::size_t>(CallKind::unknownNative) - boundary::kNativeCount);
inline constexpr std::size_t kCallKinds = static_cast<std::size_t>(CallKind::unknownNative) + 1;

constexpr bool isNative(CallKind kind) {
  return kind >= kFirstNative;
}
constexpr CallKind kindOf(boundary::Native native) {
  return static_cast<CallKind>(static_cast<std::size_t>(kFirstNative) +
                               static_cast<std::size_t>(native));
}
// The boundary's native a record is of; none for the host functions and an unknown native.
constexpr std::optional<boundary::Native> nativeOf(CallKind kind) {
  if (!isNative(kind) || kind == CallKind::unknownNative) return std::nullopt;
  return static_cast<boundary::Native>(static_cast<std::size_t>(kind) -
                                       static_cast<std::size_t>(kFirstNative));
}
constexpr bool isRegistration(CallKind kind) {
  return kind == CallKind::scriptRegister || kind == CallKind::scriptUnregister ||
         kind == CallKind::keyboardHandlerRegister || kind == CallKind::keyboardHandlerUnregister;
}

// Whether a native's row passes a text, which a replay holds against the recording by content.
constexpr bool asksText(CallKind kind) {
  const std::optional<boundary::Native> native = nativeOf(kind);
  if (!native) return false;
  const boundary::NativeRow& row = boundary::rowOf(*native);
  for (std::size_t i = 0; i < row.argumentCount; ++i) {
    if (row.arguments[i] == boundary::Kind::text) return true;
  }
  return false;
}

// The name a call goes by in the log: the host function's, the plugin entry's, the native's label.
std::string_view callName(CallKind kind);
// The kind a name in the log stands for.
std::optional<CallKind> kindNamed(std::string_view name);

// Who was running when the call was made.
enum class Context : std::uint8_t { outside, loader, script, keyboard };
// Where each kind of call belongs: registrations in the loader, the script's calls in the script,
// and the host's own calls into the plugin outside any call of the plugin's.
constexpr Context homeOf(CallKind kind) {
  if (isRegistration(kind)) return Context::loader;
  if (kind == CallKind::scriptStart || kind == CallKind::keyboardMessage) return Context::outside;
  return Context::script;
}
// The words the log, the simulated host's faults and the runner's events name a caller by.
constexpr std::string_view contextName(Context context) {
  switch (context) {
    case Context::outside:
      return "outside any call";
    case Context::loader:
      return "the loader";
    case Context::script:
      return "the script";
    case Context::keyboard:
      return "the keyboard handler";
  }
  return "an unknown caller";
}
inline constexpr std::size_t kContexts = static_cast<std::size_t>(Context::keyboard) + 1;

// Whose module or handler a registration names: the plugin's own, or another.
enum class Identity : std::uint8_t { none, own, other };

inline constexpr std::size_t kMostWords = 16;  // more than any native takes
static_assert(boundary::kMostArguments <= kMostWords, "a native wider than a call record");
inline constexpr std::size_t kMostOuts = 4;  // boundary::rowsFit holds every row to it

// One call. Text and handles are views, good while the call is being handed on: the simulated
// host points them at its own buffers or the plugin's, a reader at its line. KeptCall keeps one.
struct Call {
  std::int64_t tick = 0;  // 0 while loading, then from 1 (see call_line.h)
  CallKind kind = CallKind::scriptWait;
  Context from = Context::script;
  std::uint8_t wordCount = 0;
  // The argument words as pushed, but for a pointer that the log records by what it points to
  // (a text, an out-value): 1 where one was given, 0 where it was null.
  std::array<std::uint64_t, kMostWords> words{};
  std::uint64_t hash = 0;    // an unknown native's
  std::uint64_t result = 0;  // the whole result slot; a text answer: 1 when one came, 0 for null
  std::string_view text;     // the text argument passed, or the text answered
  std::span<const std::int32_t> listed;        // worldGetAllPeds: the handles the plugin reads
  std::span<const std::int32_t> beyond;        // ... and those the world held that did not fit
  std::array<std::uint64_t, kMostOuts> out{};  // what the host wrote through each out-pointer given
  Identity module = Identity::none;            // scriptRegister, scriptUnregister
  std::uint64_t moduleAddress = 0;             // ... when it is another module
  Identity handler = Identity::none;           // keyboardHandlerRegister, keyboardHandlerUnregister

  std::span<const std::uint64_t> argumentWords() const { return {words.data(), wordCount}; }
  void setWords(std::span<const std::uint64_t> given);
  // A fresh record of that kind, everything else cleared.
  void restart(std::int64_t atTick, CallKind which, Context caller);
};

// Everything the plugin asked with a call, without what the host answered: what a replay holds
// against the recording. Texts and handles count by content.
bool sameAsk(const Call& a, const Call& b);
// The whole record, answers included.
bool sameCall(const Call& a, const Call& b);

// The row of a native whose arguments are as many as its row names: the only record whose words
// are read by their kinds. For any other, none, and nothing is read through its words.
const boundary::NativeRow* fittingRow(const Call& call);

// The arguments through which a fitting native was given an out-pointer (not null), in order:
// call.out holds one value for each.
struct OutArguments {
  std::array<std::uint8_t, kMostOuts> at{};
  std::size_t count = 0;
};
OutArguments outsGiven(const Call& call);

// The record of a native call, from the words as pushed: its hash (for a native the boundary
// does not hold), its words with pointers as 1 or 0, and the text it passes, read now. Nothing
// is read through the words of a call whose argument count is not its row's.
void noteNativeAsk(Call& call, std::uint64_t hash, const std::uint64_t* words, std::size_t count);
// ... and what the host answered: the slot (a text answer read now) and what it wrote through
// each out-pointer given.
void noteNativeAnswer(Call& call, const std::uint64_t* words, std::uint64_t slot);
// The kind of record a native's hash makes.
CallKind nativeKind(std::uint64_t hash);

// What a call's text and handles are owned in: a read line's, a decoded frame's, a kept call's.
struct LineStore {
  std::string text;
  std::vector<std::int32_t> listed;
  std::vector<std::int32_t> beyond;

  // Points the call's text and handles here.
  void bind(Call& call) const {
    call.text = text;
    call.listed = listed;
    call.beyond = beyond;
  }
};

// A call kept beyond the moment it was handed on, its text and handles owned.
struct KeptCall : LineStore {
  Call call;

  KeptCall() = default;
  explicit KeptCall(const Call& from);
  KeptCall(const KeptCall& other);
  KeptCall(KeptCall&& other) noexcept;
  KeptCall& operator=(const KeptCall& other);
  KeptCall& operator=(KeptCall&& other) noexcept;
};

}  // namespace calls
