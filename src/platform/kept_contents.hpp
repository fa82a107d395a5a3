#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace ghetto {

// Takes the bytes written to a followed file (see KeptContents), in the order they are written.
class WriteFollower {
 public:
  virtual ~WriteFollower() = default;
  // The file was made afresh or emptied: nothing of it is written yet.
  virtual void restart() = 0;
  virtual void take(const std::uint8_t* bytes, std::size_t size) = 0;
};

// The bytes of a file as a view that changes nothing keeps them (OverlayFileSystem). The bytes it
// never changed are those of the file below, read from it whenever they are asked for; only what
// was written is held, each run of written bytes as one piece, so a file appended to costs what
// was appended and a file only read costs nothing. A file made in the view has nothing below. A
// followed file keeps nothing but its size: its writes, which come one after another from its
// start, go to its follower, so that a file as large as the player file is seen without being
// held; its bytes cannot be read back.
class KeptContents {
 public:
  // Where a run of the file's bytes comes from.
  enum class From { kBelow, kHeld, kZeros };
  struct Run {
    From from = From::kZeros;
    std::uint64_t length = 0;
    const std::uint8_t* held = nullptr;  // kHeld: the run's bytes
  };

  // Made in the view: empty, with nothing below.
  KeptContents() = default;
  // The first size bytes of the file at belowPath below, as they are.
  KeptContents(std::string belowPath, std::uint64_t size);
  // Made in the view and followed: empty, its writes go to follower.
  explicit KeptContents(std::shared_ptr<WriteFollower> follower);

  std::uint64_t size() const { return size_; }
  // The file below by its full path; empty for a file made in the view.
  const std::string& belowPath() const { return belowPath_; }
  bool followed() const { return follower_ != nullptr; }
  // The first offset from which the bytes may differ from those of the file below (0 for a file
  // made in the view); every byte before it is the file below's.
  std::uint64_t firstChange() const;
  // Where the bytes from offset, below size(), come from, as far as they come from one place.
  Run runAt(std::uint64_t offset) const;
  // The written bytes held in memory.
  std::uint64_t heldBytes() const;

  // A followed file takes only writes at its end (kDiskWrite otherwise).
  IoCode write(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size);
  // A followed file is only emptied, or cut where it ends (kDiskWrite otherwise).
  IoCode truncate(std::uint64_t size);

 private:
  std::string belowPath_;
  std::uint64_t size_ = 0;
  // The bytes before this offset that are not held are those of the file below; the others not
  // held are zeros (a file grown by a cut beyond its end, or by a write past it).
  std::uint64_t belowEnd_ = 0;
  // Runs of written bytes by their offset: none overlaps or touches another.
  std::map<std::uint64_t, std::vector<std::uint8_t>> held_;
  std::shared_ptr<WriteFollower> follower_;
};

}  // namespace ghetto
