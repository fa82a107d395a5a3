#include "commit/player_file_mark.hpp"

#include <string_view>

#include "data/check_sum.hpp"

namespace ghetto {

namespace {

std::uint64_t recordSum(const std::uint8_t* record, std::size_t size) {
  return checkSum(std::string_view(reinterpret_cast<const char*>(record), size));
}

}  // namespace

void RecordSampler::before(const std::uint8_t* record, std::size_t size) {
  before_ = recordSum(record, size);
}

void RecordSampler::after(std::uint64_t index, const std::uint8_t* record, std::size_t size) {
  samples_.push_back({index, before_, recordSum(record, size)});
  ++taken_;
}

PlayerFileVerdict judgePlayerFile(const PlayerFileMark& mark, const FileIdentity& identity,
                                  const std::vector<std::optional<std::uint64_t>>& now) {
  int night = 0;
  int before = 0;
  for (std::size_t i = 0; i < mark.samples.size() && i < now.size(); ++i) {
    const RecordSample& sample = mark.samples[i];
    if (sample.before == sample.after || !now[i]) continue;
    if (*now[i] == sample.after) ++night;
    if (*now[i] == sample.before) ++before;
  }
  // The identity of either file decides unless the records say otherwise: a file the game or a
  // copy made after the night may be given the identity the replaced file had, as a system gives
  // a number it freed to the next file made.
  if (identity == mark.after)
    return before > night ? PlayerFileVerdict::kNotTheNights : PlayerFileVerdict::kTheNightsFile;
  if (identity == mark.before)
    return night > before ? PlayerFileVerdict::kTheNightsFile : PlayerFileVerdict::kNotTheNights;
  if (night > before) return PlayerFileVerdict::kTheNightsFile;
  if (before > night) return PlayerFileVerdict::kNotTheNights;
  // The records tell nothing (the night changed none that were sampled, or the game changed them
  // all since): the identity, where it is one of the two files'.
  if (identity == mark.after) return PlayerFileVerdict::kTheNightsFile;
  if (identity == mark.before) return PlayerFileVerdict::kNotTheNights;
  return PlayerFileVerdict::kCannotTell;
}

}  // namespace ghetto
