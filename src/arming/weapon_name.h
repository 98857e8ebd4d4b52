// The owned strings of an arming's two weapon names. A string keeps its characters in its own
// room while they fit, as every weapon name of the game and its counterpart do, so an arming
// costs the heap nothing; a longer one goes to the heap whole, and a failed allocation raises
// std::bad_alloc as for any string.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace twinholster {

// The longest string kept off the heap: a weapon name of 64 bytes, longer than any the game
// has, with the ten of the dual-wield marker.
inline constexpr std::size_t kNameRoom = 64 + 10;

// Copies n characters. A name of 8 to 64 bytes is copied inline, in blocks of 8 or 16 of which
// the last ends at the name's last character (blocks overlap, none reads past it): called twice
// an arming, the C library's memcpy costs more in its call than in its copy.
inline void copyCharacters(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n > 16 && n <= 64) {
    for (std::size_t at = 0; at + 16 < n; at += 16) std::memcpy(to + at, from + at, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n != 0) {  // an empty view's data may be null
    std::memcpy(to, from, n);
  }
}

class WeaponName {
 public:
  explicit WeaponName(std::string_view text) : WeaponName(text.size()) { copyIn(0, text); }
  // head, then tail: a name and the marker it gains, written once.
  WeaponName(std::string_view head, std::string_view tail) : WeaponName(head.size() + tail.size()) {
    copyIn(0, head);
    copyIn(head.size(), tail);
  }
  // The name moved from is left the empty name, short or long, in its own room.
  WeaponName(WeaponName&& other) noexcept : text_(room_), size_(other.size_) {
    if (other.onHeap()) {
      text_ = other.text_;
      other.text_ = other.room_;
    } else {
      std::memcpy(text_, other.text_, size_ + 1);
    }
    other.size_ = 0;
    other.room_[0] = '\0';
  }
  WeaponName(const WeaponName&) = delete;
  WeaponName& operator=(const WeaponName&) = delete;
  WeaponName& operator=(WeaponName&&) = delete;
  ~WeaponName() {
    if (onHeap()) delete[] text_;
  }

  const char* c_str() const { return text_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {text_, size_}; }
  operator std::string_view() const { return view(); }
  bool onHeap() const { return text_ != room_; }

  // Takes count characters out at at, which the caller keeps within the string.
  void erase(std::size_t at, std::size_t count) {
    std::memmove(text_ + at, text_ + at + count, size_ - at - count + 1);
    size_ -= count;
  }

  friend bool operator==(const WeaponName& name, std::string_view text) {
    return name.view() == text;
  }

 private:
  // Room for size characters and the NUL; the characters are the caller's to write.
  explicit WeaponName(std::size_t size)
      : text_(size <= kNameRoom ? room_ : new char[size + 1]), size_(size) {
    text_[size] = '\0';
  }
  void copyIn(std::size_t at, std::string_view part) {
    copyCharacters(text_ + at, part.data(), part.size());
  }

  char room_[kNameRoom + 1];  // left uninitialised: written only as far as the text
  char* text_;                // room_ or the heap's; NUL-terminated
  std::size_t size_;
};

}  // namespace twinholster
