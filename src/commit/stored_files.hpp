#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ghetto {

// Where the night's journal holds the last piece of each file the stage put there, found by a
// check sum of the file's path: eight bytes a file, so that a night that touches every player's
// news file keeps little more than this of them in memory. The table keeps 24 bits of the check
// sum beside a 40-bit offset; two paths may share them, and the piece stored tells them apart.
class StoredFiles {
 public:
  // The furthest offset a slot holds; a piece stored further is kept in memory instead.
  static constexpr std::uint64_t kLastOffset = (std::uint64_t{1} << 40) - 1;

  // Each offset stored under the key's tag, until found answers true for one; whether it did.
  template <typename Found>
  bool find(std::uint64_t key, Found found) const {
    if (slots_.empty()) return false;
    const std::uint64_t tag = tagOf(key);
    for (std::size_t i = start(tag);; i = next(i)) {
      const std::uint64_t slot = slots_[i];
      if (slot == kEmpty) return false;
      if (slot != kRemoved && slot >> kOffsetBits == tag && found(slot & kLastOffset)) return true;
    }
  }
  // Whether the table has room for one more file, grown if need be.
  bool makeRoom();
  // Stores a file's first piece, in the room made for it.
  void add(std::uint64_t key, std::uint64_t at);
  // The file whose last piece was at `old` now has its last piece at `at`.
  void replace(std::uint64_t key, std::uint64_t old, std::uint64_t at);
  // The file whose last piece is at `at` has none stored any more.
  void remove(std::uint64_t key, std::uint64_t at);
  std::size_t files() const { return files_; }

 private:
  static constexpr unsigned kOffsetBits = 40;
  static constexpr std::uint64_t kEmpty = 0;    // no journal offset is 0: the mark is there
  static constexpr std::uint64_t kRemoved = 1;  // nor 1
  static constexpr std::size_t kMostSlots = std::size_t{1} << 24;

  static std::uint64_t tagOf(std::uint64_t key) {
    return (key ^ (key >> 24) ^ (key >> 48)) & 0xffffff;
  }
  // Slot numbers come from the tag alone, so that the table grows without the paths.
  std::size_t start(std::uint64_t tag) const {
    return static_cast<std::size_t>(tag % slots_.size());
  }
  std::size_t next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  std::size_t slotOf(std::uint64_t key, std::uint64_t at) const;
  void place(std::uint64_t slot);
  bool grow();

  std::vector<std::uint64_t> slots_;
  std::size_t files_ = 0;
  std::size_t taken_ = 0;  // slots holding a file or marked removed
};

}  // namespace ghetto
