/*
 * Works out where each byte of a changed file comes from: an ordered map of written runs lies over
 * what is left of the file below, and zeros fill the rest. A write merges its bytes into the map,
 * a cut trims both layers, and a reader walks the result by asking runAt again where the last run
 * ended. With a follower set the layers stay unused: writes pass through and the size alone is
 * kept.
 */
#include "platform/kept_contents.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/runtime_error.hpp"

namespace ghetto {

KeptContents::KeptContents(std::string belowPath, std::uint64_t size)
    : belowPath_(std::move(belowPath)), size_(size), belowEnd_(size) {}

KeptContents::KeptContents(std::shared_ptr<WriteFollower> follower)
    : follower_(std::move(follower)) {}

std::uint64_t KeptContents::firstChange() const {
  // A file of 100 bytes cut to 40 and grown to 80 with nothing held gives min(80, 40) = 40: the
  // zeros after the cut count as changed.
  const std::uint64_t firstHeld = held_.empty() ? size_ : held_.begin()->first;
  return std::min(firstHeld, belowEnd_);
}

std::uint64_t KeptContents::heldBytes() const {
  std::uint64_t bytes = 0;
  for (const auto& [start, run] : held_) bytes += run.size();
  return bytes;
}

KeptContents::Run KeptContents::runAt(std::uint64_t offset) const {
  // The run before next is the one that can hold offset. With 100 bytes below and 10 held from 10,
  // offset 5 gives 5 bytes from below, 12 gives 8 held, and 20 gives 80 from below.
  const auto next = held_.upper_bound(offset);
  if (next != held_.begin()) {
    const auto& [start, bytes] = *std::prev(next);
    if (offset < start + bytes.size()) {
      return {From::kHeld, start + bytes.size() - offset, bytes.data() + (offset - start)};
    }
  }
  const std::uint64_t end = next == held_.end() ? size_ : next->first;
  if (offset < belowEnd_) return {From::kBelow, std::min(end, belowEnd_) - offset, nullptr};
  return {From::kZeros, end - offset, nullptr};
}

IoCode KeptContents::write(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::uint64_t end = offset + size;
  if (follower_) {
    if (offset != size_) return error_code::kDiskWrite;
    follower_->take(bytes, size);
    size_ = end;
    return 0;
  }
  size_ = std::max(size_, end);
  // The runs the write overlaps or touches: from the last one that starts at or before it, if it
  // reaches it, to the last one that starts within it or right after it.
  auto first = held_.upper_bound(offset);
  if (first != held_.begin()) {
    const auto before = std::prev(first);
    if (before->first + before->second.size() >= offset) first = before;
  }
  const auto last = held_.upper_bound(end);
  if (first == last) {
    held_.emplace(offset, std::vector<std::uint8_t>(bytes, bytes + size));
    return 0;
  }
  std::vector<std::uint8_t>& run = first->second;
  const std::uint64_t start = std::min(offset, first->first);
  if (std::next(first) == last && first->first <= offset) {
    // Inside one run, or going on from it (an append): that run grows in place.
    const std::uint64_t at = offset - first->first;
    if (run.size() < at + size) run.resize(static_cast<std::size_t>(at + size));
    std::memcpy(run.data() + at, bytes, size);
    return 0;
  }
  // The runs and the write become one run; what lies between the runs is the write's.
  const auto lastRun = std::prev(last);
  const std::uint64_t runsEnd = lastRun->first + lastRun->second.size();
  std::vector<std::uint8_t> joined(static_cast<std::size_t>(std::max(end, runsEnd) - start));
  for (auto it = first; it != last; ++it) {
    std::copy(it->second.begin(), it->second.end(),
              joined.begin() + static_cast<std::ptrdiff_t>(it->first - start));
  }
  // Copied after the old runs, so the new bytes win where they overlap.
  std::memcpy(joined.data() + (offset - start), bytes, size);
  held_.erase(first, last);
  held_.emplace(start, std::move(joined));
  return 0;
}

IoCode KeptContents::truncate(std::uint64_t size) {
  if (follower_) {
    // Emptying an already empty followed file does not restart the follower, which has taken
    // nothing since its last start.
    if (size == size_) return 0;
    if (size != 0) return error_code::kDiskWrite;
    follower_->restart();
    size_ = 0;
    return 0;
  }
  if (size < size_) {
    // Runs do not overlap, so once those starting at or after the cut are gone, the last one left
    // is the one that can cross it.
    held_.erase(held_.lower_bound(size), held_.end());
    if (!held_.empty()) {
      auto& [start, bytes] = *std::prev(held_.end());
      if (start + bytes.size() > size) bytes.resize(static_cast<std::size_t>(size - start));
    }
    // Growing the file again does not raise this, so bytes cut off come back as zeros, not as the
    // old ones.
    belowEnd_ = std::min(belowEnd_, size);
  }
  size_ = size;
  return 0;
}

}  // namespace ghetto
