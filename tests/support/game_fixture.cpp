/*
 * Builds the player records the tests start from and converts lists of records to and from the
 * bytes of the player file. A record starts as a byte pattern, then gets plain values in the
 * fields the rules read, then a name, kind and number. The two daily flag helpers form a pair, one
 * for the input and one for the expected result.
 */
#include "support/game_fixture.hpp"

namespace ghetto::testing {

PlayerRecord patternedRecord(std::uint8_t seed) {
  PlayerRecord record;
  for (std::size_t i = 0; i < record.bytes.size(); ++i) {
    // The sum wraps at 256, and as 7 is odd, no value repeats within 256 neighbouring bytes. From
    // seed 90 the bytes run 90, 97, 104, and byte 24 is 258 - 256 = 2.
    record.bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  }
  // Fields the night reads get plain values; the test sets the ones it is about.
  record.setIsBoss(0);
  record.setThiefDaysLeft(0);
  record.setHasThief(0);
  record.setHasProstitute(0);
  record.setProstituteNightsLeft(0);
  record.setSafeGold(Real6{});
  record.setScore(0);
  record.setKills(0);
  record.setLevel(1);
  return record;
}

PlayerRecord human(const std::string& name, std::int16_t playerNo) {
  PlayerRecord record = patternedRecord();
  record.setName(name);
  record.setKind("HUMAN");
  record.setPlayerNo(playerNo);
  return record;
}

PlayerRecord npc(const std::string& name, std::int16_t playerNo) {
  PlayerRecord record = human(name, playerNo);
  record.setKind("NPC");
  return record;
}

namespace {
// Offsets into the raw record, shared by both helpers below so that the flags set and the flags
// expected to be reset stay the same.
constexpr std::size_t kDailyFlagOffsets[] = {64, 65, 166, 436, 443, 487, 491, 497, 498, 500, 578};
}  // namespace

PlayerRecord withDailyFlagsSet(PlayerRecord record) {
  for (std::size_t offset : kDailyFlagOffsets) record.bytes[offset] = 1;
  record.setDailyValue488(77);
  return record;
}

PlayerRecord withDailyFlagsReset(PlayerRecord record) {
  for (std::size_t offset : kDailyFlagOffsets) record.bytes[offset] = 0;
  record.setDailyValue488(-100);
  return record;
}

std::string dataNewsPath(std::int16_t playerNo) {
  return std::string(kDataDir) + "/robv" + std::to_string(playerNo) + ".dat";
}

std::string recordBytes(const std::vector<PlayerRecord>& records) {
  std::string bytes;
  for (const auto& record : records) bytes.append(record.bytes.begin(), record.bytes.end());
  return bytes;
}

std::vector<PlayerRecord> parseRecords(const std::string& bytes) {
  // The division drops an incomplete record at the end, and empty input gives an empty list.
  std::vector<PlayerRecord> records(bytes.size() / PlayerRecord::kSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (std::size_t b = 0; b < PlayerRecord::kSize; ++b) {
      records[i].bytes[b] = static_cast<std::uint8_t>(bytes[i * PlayerRecord::kSize + b]);
    }
  }
  return records;
}

}  // namespace ghetto::testing
