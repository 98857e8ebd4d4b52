// The owned strings of an arming's two weapon names. Their characters sit in a buffer of the
// visit's own while they fit, as every weapon name of the game does, so an arming costs the
// heap nothing; a longer name goes to the heap whole, and a failed allocation raises
// std::bad_alloc as for any string.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <type_traits>

namespace twinholster {

// The longest weapon name whose two strings stay off the heap: its own and its counterpart's.
inline constexpr std::size_t kNameRoom = 64;

// Room for a name of kNameRoom characters and its counterpart (the marker's ten more), each with
// its NUL. Handed out front to back; nothing is handed back before the buffer ends, with the
// visit that holds it.
struct NameBuffer {
  std::array<char, 2 * (kNameRoom + 1) + 10> bytes;  // left uninitialised: the strings write it
  std::size_t used = 0;
};

// Takes a string's characters from its buffer while there is room, from the heap beyond; one
// made without a buffer takes from the heap alone, as std::allocator does.
template <typename Char>
struct NameAllocator {
  static_assert(std::is_same_v<Char, char>, "a buffer of characters only");
  using value_type = Char;

  NameBuffer* buffer = nullptr;

  NameAllocator() = default;
  explicit NameAllocator(NameBuffer& into) : buffer(&into) {}
  // Implicit, as a rebind needs.
  template <typename Other>
  NameAllocator(const NameAllocator<Other>& other) : buffer(other.buffer) {}

  Char* allocate(std::size_t count) {
    if (buffer != nullptr && count <= buffer->bytes.size() - buffer->used) {
      Char* memory = buffer->bytes.data() + buffer->used;
      buffer->used += count;
      return memory;
    }
    return static_cast<Char*>(::operator new(count));
  }
  void deallocate(Char* memory, std::size_t /*count*/) noexcept {
    if (inBuffer(memory)) return;
    ::operator delete(memory);  // unsized: not every compiler sizes deallocation by default
  }
  bool inBuffer(const Char* memory) const {
    if (buffer == nullptr) return false;
    const char* const first = buffer->bytes.data();
    // std::less orders pointers into different objects too, as a heap string's are.
    return !std::less<const char*>{}(memory, first) &&
           std::less<const char*>{}(memory, first + buffer->bytes.size());
  }

  friend bool operator==(const NameAllocator&, const NameAllocator&) = default;
};

using WeaponName = std::basic_string<char, std::char_traits<char>, NameAllocator<char>>;

}  // namespace twinholster
