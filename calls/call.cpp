// The names of the calls, made from the boundary's rows, and the record's comparisons and copy.
#include "calls/call.h"

#include <algorithm>
#include <cstring>

namespace calls {

namespace {

// The slots fill in CallKind's own order, the call records first, then the natives, then one for
// unknownNative, so a kind's number is its index here. Both read the same rows; a name added on
// one side alone would shift every name after it.
constexpr std::array<std::string_view, kCallKinds> makeNames() {
  std::array<std::string_view, kCallKinds> names{};
  std::size_t at = 0;
#define TWINHOLSTER_CALL_RECORD(name, parameters) names[at++] = #name;
#include "calls/call_records.def"
  for (const boundary::NativeRow& row : boundary::kNatives) names[at++] = row.label;
  names[at++] = "native";
  return names;
}

constexpr auto kNames = makeNames();

}  // namespace

std::string_view callName(CallKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? kNames[index] : "unknown call";
}

std::optional<CallKind> kindNamed(std::string_view name) {
  // The last name, "native", is left out of the search: it stands for any unknown hash, so it
  // yields no kind.
  for (std::size_t i = 0; i + 1 < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<CallKind>(i);
  }
  return std::nullopt;
}

void Call::setWords(std::span<const std::uint64_t> given) {
  // Words beyond the record's 16 are dropped: given 20, wordCount is 16.
  wordCount = static_cast<std::uint8_t>(std::min(given.size(), words.size()));
  std::copy_n(given.begin(), wordCount, words.begin());
}

void Call::restart(std::int64_t atTick, CallKind which, Context caller) {
  *this = Call{};
  tick = atTick;
  kind = which;
  from = caller;
}

bool sameAsk(const Call& a, const Call& b) {
  // For a native that passes no text, the text field can only hold the host's answer, so it is
  // left to sameCall.
  const bool textAsked = asksText(a.kind);
  return a.kind == b.kind && a.from == b.from &&
         std::ranges::equal(a.argumentWords(), b.argumentWords()) && a.hash == b.hash &&
         (!textAsked || a.text == b.text) && a.module == b.module &&
         a.moduleAddress == b.moduleAddress && a.handler == b.handler;
}

bool sameCall(const Call& a, const Call& b) {
  return sameAsk(a, b) && a.tick == b.tick && a.result == b.result && a.text == b.text &&
         std::ranges::equal(a.listed, b.listed) && std::ranges::equal(a.beyond, b.beyond) &&
         a.out == b.out;
}

const boundary::NativeRow* fittingRow(const Call& call) {
  const std::optional<boundary::Native> native = nativeOf(call.kind);
  if (!native) return nullptr;
  const boundary::NativeRow& row = boundary::rowOf(*native);
  return row.argumentCount == call.wordCount ? &row : nullptr;
}

OutArguments outsGiven(const Call& call) {
  OutArguments outs;
  const boundary::NativeRow* row = fittingRow(call);
  if (row == nullptr) return outs;
  for (std::size_t i = 0; i < row->argumentCount; ++i) {
    if (row->arguments[i] == boundary::Kind::out && call.words[i] != 0) {
      // `at` cannot overflow, since rowsFit holds each row to four outs. A null out-pointer takes
      // no place: with outs at arguments 2 and 3 and the first null, count is 1 and at[0] is 2,
      // counted from 0.
      outs.at[outs.count++] = static_cast<std::uint8_t>(i);
    }
  }
  return outs;
}

namespace {

const char* pointed(std::uint64_t word) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(word));
}

}  // namespace

CallKind nativeKind(std::uint64_t hash) {
  const std::optional<boundary::Native> native = boundary::nativeWithHash(hash);
  return native ? kindOf(*native) : CallKind::unknownNative;
}

void noteNativeAsk(Call& call, std::uint64_t hash, const std::uint64_t* words, std::size_t count) {
  // The kind must be set before this call, as by restart with nativeKind's answer: it decides
  // whether the hash is kept and which row is read.
  call.hash = call.kind == CallKind::unknownNative ? hash : 0;
  call.setWords({words, count});
  const boundary::NativeRow* row = fittingRow(call);
  if (row == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (!boundary::isPointer(row->arguments[i])) continue;
    // The address gives way to a flag in the record only; the text below is read through the
    // caller's words.
    call.words[i] = words[i] == 0 ? 0 : 1;
    if (row->arguments[i] == boundary::Kind::text && words[i] != 0) {
      call.text = std::string_view(pointed(words[i]));
    }
  }
}

// Takes the same words as the ask, addresses intact, and a call whose ask has already been noted.
void noteNativeAnswer(Call& call, const std::uint64_t* words, std::uint64_t slot) {
  const std::optional<boundary::Native> native = nativeOf(call.kind);
  // A text's address differs between runs: the record keeps the text, and whether one came.
  if (native && boundary::rowOf(*native).result == boundary::Kind::text) {
    call.result = slot != 0 ? 1 : 0;
    // This cannot overwrite a text argument, since a row has at most one text, passed or answered.
    call.text = slot != 0 ? std::string_view(pointed(slot)) : std::string_view();
  } else {
    call.result = slot;
  }
  // The ask left each pointer given as 1 among the words, and what it points to is read now.
  const OutArguments outs = outsGiven(call);
  for (std::size_t k = 0; k < outs.count; ++k) {
    // Value k belongs to the k-th pointer given, not to argument k.
    std::memcpy(&call.out[k], pointed(words[outs.at[k]]), sizeof(std::uint64_t));
  }
}

KeptCall::KeptCall(const Call& from)
    : LineStore{std::string(from.text),
                {from.listed.begin(), from.listed.end()},
                {from.beyond.begin(), from.beyond.end()}},
      call(from) {
  // The copied call still views the source's buffers until it is bound to the strings and vectors
  // owned here.
  bind(call);
}

KeptCall::KeptCall(const KeptCall& other) : LineStore(other), call(other.call) {
  bind(call);
}

KeptCall::KeptCall(KeptCall&& other) noexcept : call(other.call) {
  LineStore::operator=(std::move(other));
  // Needed even after a move: a short string may be stored inside the object itself, so its
  // characters change address.
  bind(call);
}

KeptCall& KeptCall::operator=(const KeptCall& other) {
  // Assigning a record to itself changes nothing, and its views already point at its own store.
  if (this != &other) {
    LineStore::operator=(other);
    call = other.call;
    bind(call);
  }
  return *this;
}

KeptCall& KeptCall::operator=(KeptCall&& other) noexcept {
  call = other.call;
  LineStore::operator=(std::move(other));
  bind(call);
  return *this;
}

}  // namespace calls
