// The owned name strings of an arming: which names stay in their own room, which go to the
// heap whole, and that a heap that refuses raises std::bad_alloc for a long name alone. This
// binary's operator new can be told to refuse, and counts what it hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "arming/counterpart.h"
#include "arming/marker_search.h"
#include "arming/weapon_name.h"

namespace {

bool heapRefuses = false;
int heapAllocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (heapRefuses) throw std::bad_alloc();
  ++heapAllocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Not inlined: where a release meets its allocation, GCC takes the free for a mismatch.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
// The arrays a long name takes, through the same count and refusal: a sanitizer's runtime would
// otherwise answer them itself.
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void operator delete[](void* memory) noexcept {
  ::operator delete(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  ::operator delete(memory);
}

namespace twinholster {
namespace {

// The heap's answers for one statement under test; gtest's own allocations stay outside.
template <typename Make>
auto withHeap(bool refuses, Make make) {
  heapRefuses = refuses;
  heapAllocations = 0;
  struct Restore {
    ~Restore() { heapRefuses = false; }
  } restore;
  return make();
}

const std::string kMarker(kDualWieldMarker);

// A weapon name of exactly that many bytes.
std::string nameOf(std::size_t bytes) {
  return "WEAPON_" + std::string(bytes - 7, 'L');
}

struct Names {
  WeaponName name;
  WeaponName counterpart;
};

// The two strings as an arming makes them from the game's text.
Names armingNames(const char* text) {
  WeaponName name{std::string_view(text)};
  WeaponName counterpart = dualWieldCounterpart(name);
  return {std::move(name), std::move(counterpart)};
}

TEST(WeaponName, NamesThatFitStayInTheirRoomAndLeaveTheHeapAlone) {
  for (const std::string& text :
       {std::string(), std::string("WEAPON_BOW"), nameOf(16), nameOf(35), nameOf(63), nameOf(64),
        nameOf(54) + kMarker, std::string("WEAPON_REVOLVER_CATTLEMAN")}) {
    const std::string counterpart(dualWieldCounterpart(text).view());
    const Names names = withHeap(true, [&] { return armingNames(text.c_str()); });
    EXPECT_EQ(names.name.view(), text) << text.size() << " bytes";
    EXPECT_EQ(names.counterpart.view(), counterpart) << text.size() << " bytes";
    EXPECT_FALSE(names.name.onHeap() || names.counterpart.onHeap()) << text.size() << " bytes";
    EXPECT_EQ(names.counterpart.c_str()[counterpart.size()], '\0');
  }
}

// Every length a short copy takes in blocks, and its edges: each character copied, and none read
// past the text's end (under AddressSanitizer the text is a heap block of its own length).
TEST(WeaponName, EveryLengthIsCopiedWhole) {
  for (std::size_t bytes = 0; bytes <= kNameRoom + 1; ++bytes) {
    std::string text(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>('A' + i % 26);
    const std::unique_ptr<char[]> game(new char[bytes + 1]);
    std::copy(text.begin(), text.end(), game.get());
    game[bytes] = '\0';
    const Names names = armingNames(game.get());
    ASSERT_EQ(names.name.view(), text) << bytes << " bytes";
    ASSERT_EQ(names.counterpart.view(), text + kMarker) << bytes << " bytes";
    EXPECT_EQ(names.name.c_str()[bytes], '\0') << bytes << " bytes";
    EXPECT_EQ(names.counterpart.c_str()[bytes + kMarker.size()], '\0') << bytes << " bytes";
  }
}

// Views of no characters, their data null included, and searches that start past the end.
TEST(WeaponName, EmptyViewsAndStartsPastTheEndAreAnsweredPlainly) {
  EXPECT_EQ(WeaponName{std::string_view()}.view(), "");
  EXPECT_EQ(dualWieldCounterpart(std::string_view()).view(), kMarker);
  const std::string text = nameOf(30) + kMarker;
  for (const std::size_t from :
       {text.size() + 1, std::string_view::npos - 8, std::string_view::npos}) {
    EXPECT_EQ(findDualWieldMarker(text, from), std::string_view::npos) << from;
  }
}

TEST(WeaponName, LongerNamesGoToTheHeapWhole) {
  for (const std::size_t bytes : {65u, 74u, 75u, 130u, 4096u, 4096u + 10u}) {
    const std::string text = nameOf(bytes);
    const Names names = withHeap(false, [&] { return armingNames(text.c_str()); });
    EXPECT_EQ(heapAllocations, bytes <= kNameRoom ? 1 : 2) << bytes << " bytes";
    EXPECT_EQ(names.name.view(), text) << bytes << " bytes";
    EXPECT_EQ(names.counterpart.view(), text + kMarker) << bytes << " bytes";
    EXPECT_TRUE(names.counterpart.onHeap()) << bytes << " bytes";
    const Names back = armingNames(names.counterpart.c_str());
    EXPECT_EQ(back.counterpart.view(), text) << bytes << " bytes";
  }
}

TEST(WeaponName, AHeapThatRefusesRaisesBadAllocForALongNameAlone) {
  for (const std::size_t bytes : {65u, 4096u}) {
    const std::string text = nameOf(bytes);
    EXPECT_THROW(withHeap(true, [&] { return armingNames(text.c_str()); }), std::bad_alloc)
        << bytes << " bytes";
  }
}

// A string moved from its room is copied; one moved from the heap hands its characters over.
TEST(WeaponName, AMovedNameKeepsItsCharacters) {
  for (const std::size_t bytes : {25u, 4096u}) {
    WeaponName from(nameOf(bytes), kMarker);
    const char* const characters = from.c_str();
    const WeaponName to = withHeap(true, [&] { return WeaponName(std::move(from)); });
    EXPECT_EQ(to.view(), nameOf(bytes) + kMarker) << bytes << " bytes";
    EXPECT_EQ(to.c_str() == characters, to.onHeap()) << bytes << " bytes";
  }
}

// A name moved from, short or long, is the empty name as a view and as a C string. It is made in
// storage whose every byte was written non-zero first, so a text its room never had ends nowhere
// near its first byte.
TEST(WeaponName, AMovedFromNameIsTheEmptyName) {
  for (const std::size_t bytes : {0u, 7u, 25u, 74u, 75u, 4096u}) {
    const std::string text = bytes < 7 ? std::string(bytes, 'L') : nameOf(bytes);
    alignas(WeaponName) unsigned char storage[sizeof(WeaponName)];
    // Volatile: the stores are made although the name's constructor takes the bytes over.
    volatile unsigned char* const filled = storage;
    for (std::size_t i = 0; i < sizeof storage; ++i) filled[i] = 'x';
    WeaponName* const from = new (storage) WeaponName(text);
    const WeaponName to(std::move(*from));
    EXPECT_EQ(to.view(), text) << bytes << " bytes";
    EXPECT_EQ(from->view(), std::string_view()) << bytes << " bytes";
    EXPECT_EQ(from->size(), 0u) << bytes << " bytes";
    EXPECT_EQ(std::string_view(from->c_str()), std::string_view()) << bytes << " bytes";
    from->~WeaponName();
  }
}

}  // namespace
}  // namespace twinholster
