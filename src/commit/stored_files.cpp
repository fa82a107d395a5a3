#include "commit/stored_files.hpp"

#include <utility>

namespace ghetto {

std::size_t StoredFiles::slotOf(std::uint64_t key, std::uint64_t at) const {
  const std::uint64_t wanted = tagOf(key) << kOffsetBits | at;
  for (std::size_t i = start(tagOf(key));; i = next(i)) {
    if (slots_[i] == wanted) return i;
  }
}

void StoredFiles::place(std::uint64_t slot) {
  std::size_t i = start(slot >> kOffsetBits);
  while (slots_[i] != kEmpty && slots_[i] != kRemoved) i = next(i);
  if (slots_[i] == kEmpty) ++taken_;
  slots_[i] = slot;
}

// Half as many slots again, or as many again when most of those taken are marked removed. A table
// up to seven eighths taken keeps its searches short enough: a slot is eight bytes, and most
// searches compare a few cache lines of them.
bool StoredFiles::grow() {
  const std::size_t size = slots_.empty()        ? 1024
                           : files_ * 2 < taken_ ? slots_.size()
                                                 : slots_.size() + slots_.size() / 2;
  if (size > kMostSlots) return false;
  std::vector<std::uint64_t> old(size, kEmpty);
  old.swap(slots_);
  taken_ = 0;
  for (const std::uint64_t slot : old) {
    if (slot != kEmpty && slot != kRemoved) place(slot);
  }
  return true;
}

bool StoredFiles::makeRoom() {
  return (taken_ + 1) * 8 <= slots_.size() * 7 || grow();
}

void StoredFiles::add(std::uint64_t key, std::uint64_t at) {
  place(tagOf(key) << kOffsetBits | at);
  ++files_;
}

void StoredFiles::replace(std::uint64_t key, std::uint64_t old, std::uint64_t at) {
  slots_[slotOf(key, old)] = tagOf(key) << kOffsetBits | at;
}

void StoredFiles::remove(std::uint64_t key, std::uint64_t at) {
  slots_[slotOf(key, at)] = kRemoved;
  --files_;
}

}  // namespace ghetto
