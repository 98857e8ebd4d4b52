// The owned name strings of an arming: which names stay in the visit's buffer, which go to the
// heap whole, and that a heap that refuses raises std::bad_alloc for a long name alone. This
// binary's operator new can be told to refuse, and counts what it hands out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "arming/counterpart.h"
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
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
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
Names armingNames(NameBuffer& buffer, const std::string& text) {
  WeaponName name(text.c_str(), NameAllocator<char>(buffer));
  WeaponName counterpart = dualWieldCounterpart(name, NameAllocator<char>(buffer));
  return {std::move(name), std::move(counterpart)};
}

std::string_view textOf(const WeaponName& name) {
  return name;
}

TEST(WeaponName, NamesThatFitStayInTheVisitsBufferAndLeaveTheHeapAlone) {
  for (const std::string& text :
       {std::string(), std::string("WEAPON_BOW"), nameOf(16), nameOf(35), nameOf(63), nameOf(64),
        nameOf(54) + kMarker, std::string("WEAPON_REVOLVER_CATTLEMAN")}) {
    const std::string counterpart(textOf(dualWieldCounterpart(text)));
    NameBuffer buffer;
    const Names names = withHeap(true, [&] { return armingNames(buffer, text); });
    const NameAllocator<char> into(buffer);
    EXPECT_EQ(textOf(names.name), text) << text.size() << " bytes";
    EXPECT_EQ(textOf(names.counterpart), counterpart) << text.size() << " bytes";
    // The standard string's own room holds the shortest; every other name is in the buffer.
    for (const WeaponName* name : {&names.name, &names.counterpart}) {
      EXPECT_TRUE(name->size() <= 15 || into.inBuffer(name->data())) << textOf(*name);
    }
  }
}

TEST(WeaponName, LongerNamesGoToTheHeapWhole) {
  for (const std::size_t bytes : {65u, 130u, 4096u, 4096u + 10u}) {
    const std::string text = nameOf(bytes);
    NameBuffer buffer;
    const Names names = withHeap(false, [&] { return armingNames(buffer, text); });
    EXPECT_GE(heapAllocations, 1) << bytes << " bytes";
    EXPECT_EQ(textOf(names.name), text) << bytes << " bytes";
    EXPECT_EQ(textOf(names.counterpart), text + kMarker) << bytes << " bytes";
    NameBuffer again;
    const Names back = armingNames(again, std::string(textOf(names.counterpart)));
    EXPECT_EQ(textOf(back.counterpart), text) << bytes << " bytes";
  }
}

TEST(WeaponName, AHeapThatRefusesRaisesBadAllocForALongNameAlone) {
  for (const std::size_t bytes : {65u, 4096u}) {
    NameBuffer buffer;
    const std::string text = nameOf(bytes);
    EXPECT_THROW(withHeap(true, [&] { return armingNames(buffer, text); }), std::bad_alloc)
        << bytes << " bytes";
  }
}

TEST(WeaponName, WithoutABufferTheCounterpartIsOnTheHeap) {
  const std::string text = nameOf(25);
  const WeaponName counterpart = withHeap(false, [&] { return dualWieldCounterpart(text); });
  EXPECT_EQ(heapAllocations, 1);
  EXPECT_EQ(textOf(counterpart), text + kMarker);
}

}  // namespace
}  // namespace twinholster
