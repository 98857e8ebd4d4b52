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

class WeaponName {
 public:
  explicit WeaponName(std::string_view text) : WeaponName(text.size()) { copyIn(0, text); }
  // head, then tail: a name and the marker it gains, written once.
  WeaponName(std::string_view head, std::string_view tail) : WeaponName(head.size() + tail.size()) {
    copyIn(0, head);
    copyIn(head.size(), tail);
  }
  WeaponName(WeaponName&& other) noexcept : text_(room_), size_(other.size_) {
    if (other.onHeap()) {
      text_ = other.text_;
      other.text_ = other.room_;
      other.size_ = 0;
      other.room_[0] = '\0';
    } else {
      std::memcpy(text_, other.text_, size_ + 1);
    }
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
  // Every part's data is a string's own, never null, even when it is empty.
  void copyIn(std::size_t at, std::string_view part) {
    std::memcpy(text_ + at, part.data(), part.size());
  }

  char room_[kNameRoom + 1];  // left uninitialised: written only as far as the text
  char* text_;                // room_ or the heap's; NUL-terminated
  std::size_t size_;
};

}  // namespace twinholster
