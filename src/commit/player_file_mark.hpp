#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "commit/night_journal.hpp"

namespace ghetto {

// Takes check sums of a few records spread evenly over the player file, as the night found them
// and as it leaves them, for the journal's mark of the new player file. The pass hands it every
// record in file order; it keeps at most kSamples.
class RecordSampler {
 public:
  static constexpr std::uint64_t kSamples = 64;
  explicit RecordSampler(std::uint64_t count) : count_(count) {}
  // Whether the record at index is one to take.
  bool wants(std::uint64_t index) const { return taken_ < picks() && index == pick(taken_); }
  void before(const std::uint8_t* record, std::size_t size);
  // The record after the night, which makes it a sample.
  void after(std::uint64_t index, const std::uint8_t* record, std::size_t size);
  const std::vector<RecordSample>& samples() const { return samples_; }

 private:
  std::uint64_t picks() const { return count_ < kSamples ? count_ : kSamples; }
  std::uint64_t pick(std::uint64_t k) const { return k * count_ / picks(); }

  std::uint64_t count_;
  std::uint64_t taken_ = 0;
  std::uint64_t before_ = 0;
  std::vector<RecordSample> samples_;
};

// What the player file in place now is, judged against the journal's mark.
enum class PlayerFileVerdict {
  kTheNightsFile,  // the night replaced the player file: its news lands
  kNotTheNights,   // the night never replaced it: its news is thrown away
  kCannotTell,     // nothing tells: taken as not the night's
};

// The samples decide, each record the night changed voting for the file whose bytes it holds now
// (so a directory copied or restored, or a player file the game saved anew, is still told); where
// they tie, the identity does if it is one of the two files'. The identity comes second because a
// removed file's number is given to later files: the night's old player file is removed, and the
// next file made may carry its identity. now[i] is the check sum of the sample's record in the
// file now, none when the file is shorter.
PlayerFileVerdict judgePlayerFile(const PlayerFileMark& mark, const FileIdentity& identity,
                                  const std::vector<std::optional<std::uint64_t>>& now);

}  // namespace ghetto
