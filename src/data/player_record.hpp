/*
 * Gives typed access to the bytes of a player record. Each field constant fixes an offset and a
 * type, and FieldBlock's get and set use them to decode straight from the byte array and encode
 * back into it, so no second copy of a value can fall out of step. The named accessors forward to
 * that pair, while the kind tests and the standing are worked out from the current bytes at each
 * call. Nothing here reads or writes a file.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/field.hpp"
#include "data/real6.hpp"

namespace ghetto {

// One 634-byte record of the player file. The bytes are kept as they were read, so every byte the
// night does not change, the game's own included, is written back exactly.
struct PlayerRecord : FieldBlock<634> {
  // Every field the night reads or writes, at its offset; all other bytes belong to the game.
  static constexpr TextField<62> kName{1};
  // The length byte is at 560 and the characters at 561 to 565, so the field ends just before
  // kStatA at 566; HUMAN fills it completely.
  static constexpr TextField<5> kKind{560};
  static constexpr Field<bool> kDailyFlag64{64};
  static constexpr Field<bool> kDailyFlag65{65};
  static constexpr Field<bool> kInLounge{67};
  static constexpr Field<std::uint8_t> kThiefDaysLeft{71};
  // Offset 81 need not be aligned for a 32-bit value: bytes 81 to 84 are put together one by one,
  // and kKills follows at 85.
  static constexpr Field<std::int32_t> kScore{81};
  static constexpr Field<std::int32_t> kKills{85};
  static constexpr Field<Real6> kSafeGold{155};
  static constexpr Field<std::uint8_t> kLevel{165};
  static constexpr Field<bool> kDailyFlag166{166};
  static constexpr Field<std::int16_t> kNpcNightlyA{168};
  static constexpr Field<std::int16_t> kNpcNightlyB{170};
  static constexpr Field<std::int16_t> kPlayerNo{172};
  static constexpr Field<std::int16_t> kLevelCode{174};
  static constexpr Field<bool> kDailyFlag436{436};
  static constexpr Field<bool> kDailyFlag443{443};
  static constexpr Field<bool> kDailyFlag487{487};
  static constexpr Field<std::int16_t> kDailyValue488{488};
  static constexpr Field<bool> kDailyFlag491{491};
  static constexpr Field<std::int32_t> kBossDays{493};
  static constexpr Field<bool> kDailyFlag497{497};
  static constexpr Field<bool> kDailyFlag498{498};
  static constexpr Field<bool> kHasThief{499};
  static constexpr Field<bool> kDailyFlag500{500};
  static constexpr Field<bool> kIsBoss{502};
  static constexpr Field<std::int16_t> kStatA{566};
  static constexpr Field<std::int16_t> kStatB{568};
  static constexpr Field<std::int32_t> kStatC{570};
  static constexpr Field<std::int32_t> kStatCMax{574};
  static constexpr Field<bool> kDailyFlag578{578};
  static constexpr Field<std::int16_t> kFemaleHookers{588};
  static constexpr Field<std::int16_t> kMaleHookers{590};
  // A byte and not a bool, unlike the other daily flags: its value is read and stored as it is,
  // with no folding to 1 or 0.
  static constexpr Field<std::uint8_t> kDailyFlag600{600};
  static constexpr Field<std::int32_t> kLays{601};
  static constexpr Field<bool> kHasProstitute{605};
  static constexpr Field<std::uint8_t> kProstituteNightsLeft{606};
  static constexpr Field<bool> kStreakFlag{611};
  static constexpr Field<std::uint16_t> kStreakDays{614};
  static constexpr Field<std::int32_t> kHumanQuota{616};
  // The highest field; bytes 621 to 633 have none and pass through. Offsets are not checked
  // against the record size, so a new field must end by byte 633.
  static constexpr Field<std::uint8_t> kHumanRoll{620};

  // A copy, so it outlives the record and later changes to it, unlike the view from kind().
  std::string name() const { return std::string(get(kName)); }
  void setName(std::string_view value) { set(kName, value); }
  // A view into the record's own bytes.
  std::string_view kind() const { return get(kKind); }
  // Going from HUMAN to NPC writes the length 3 and three letters; the old A and N stay in the
  // last two bytes, unread because the length stops before them. A view taken from kind() earlier
  // sees the new letters but keeps its old length.
  void setKind(std::string_view value) { set(kKind, value); }
  // Both compared exactly: same length, letters and case. A kind that is neither is not human to
  // the interest, which pays "HUMAN" alone, and not an NPC to the upkeep, which gives everything
  // but an NPC the human values.
  bool isHuman() const { return kind() == "HUMAN"; }
  // Not the opposite of isHuman: an empty kind makes both false.
  bool isNpc() const { return kind() == "NPC"; }

  // score + kills as a signed 32-bit sum, wrapping as the game's own arithmetic does.
  std::int32_t standing() const {
    // The sum is made unsigned because signed overflow is undefined: 2147483647 + 1 becomes
    // 2147483648, which converts back to -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(get(kScore)) +
                                     static_cast<std::uint32_t>(get(kKills)));
  }

  auto dailyFlag64() const { return get(kDailyFlag64); }
  // Setting a flag stores exactly 1 or 0, so writing back what was read is not always neutral: a
  // byte of 5 reads as true and would become 1. To keep the byte as it was, leave the setter
  // uncalled.
  void setDailyFlag64(decltype(kDailyFlag64)::Value value) { set(kDailyFlag64, value); }
  auto dailyFlag65() const { return get(kDailyFlag65); }
  void setDailyFlag65(decltype(kDailyFlag65)::Value value) { set(kDailyFlag65, value); }
  auto inLounge() const { return get(kInLounge); }
  void setInLounge(decltype(kInLounge)::Value value) { set(kInLounge, value); }
  auto thiefDaysLeft() const { return get(kThiefDaysLeft); }
  // The parameter takes the field's own type, so a wider integer is narrowed at the call: 300
  // would be stored as 44, and 0 - 1 as 255. Callers keep counts in range before they get here.
  void setThiefDaysLeft(decltype(kThiefDaysLeft)::Value value) { set(kThiefDaysLeft, value); }
  auto score() const { return get(kScore); }
  void setScore(decltype(kScore)::Value value) { set(kScore, value); }
  auto kills() const { return get(kKills); }
  void setKills(decltype(kKills)::Value value) { set(kKills, value); }
  // Returns a separate value; changing it leaves the record alone until setSafeGold stores it.
  auto safeGold() const { return get(kSafeGold); }
  void setSafeGold(decltype(kSafeGold)::Value value) { set(kSafeGold, value); }
  auto level() const { return get(kLevel); }
  void setLevel(decltype(kLevel)::Value value) { set(kLevel, value); }
  auto dailyFlag166() const { return get(kDailyFlag166); }
  void setDailyFlag166(decltype(kDailyFlag166)::Value value) { set(kDailyFlag166, value); }
  auto npcNightlyA() const { return get(kNpcNightlyA); }
  void setNpcNightlyA(decltype(kNpcNightlyA)::Value value) { set(kNpcNightlyA, value); }
  auto npcNightlyB() const { return get(kNpcNightlyB); }
  void setNpcNightlyB(decltype(kNpcNightlyB)::Value value) { set(kNpcNightlyB, value); }
  auto playerNo() const { return get(kPlayerNo); }
  void setPlayerNo(decltype(kPlayerNo)::Value value) { set(kPlayerNo, value); }
  auto levelCode() const { return get(kLevelCode); }
  void setLevelCode(decltype(kLevelCode)::Value value) { set(kLevelCode, value); }
  auto dailyFlag436() const { return get(kDailyFlag436); }
  void setDailyFlag436(decltype(kDailyFlag436)::Value value) { set(kDailyFlag436, value); }
  auto dailyFlag443() const { return get(kDailyFlag443); }
  void setDailyFlag443(decltype(kDailyFlag443)::Value value) { set(kDailyFlag443, value); }
  auto dailyFlag487() const { return get(kDailyFlag487); }
  void setDailyFlag487(decltype(kDailyFlag487)::Value value) { set(kDailyFlag487, value); }
  auto dailyValue488() const { return get(kDailyValue488); }
  void setDailyValue488(decltype(kDailyValue488)::Value value) { set(kDailyValue488, value); }
  auto dailyFlag491() const { return get(kDailyFlag491); }
  void setDailyFlag491(decltype(kDailyFlag491)::Value value) { set(kDailyFlag491, value); }
  auto bossDays() const { return get(kBossDays); }
  void setBossDays(decltype(kBossDays)::Value value) { set(kBossDays, value); }
  auto dailyFlag497() const { return get(kDailyFlag497); }
  void setDailyFlag497(decltype(kDailyFlag497)::Value value) { set(kDailyFlag497, value); }
  auto dailyFlag498() const { return get(kDailyFlag498); }
  void setDailyFlag498(decltype(kDailyFlag498)::Value value) { set(kDailyFlag498, value); }
  auto hasThief() const { return get(kHasThief); }
  // Changes byte 499 alone; thiefDaysLeft at 71 is a separate field that the caller sets itself.
  void setHasThief(decltype(kHasThief)::Value value) { set(kHasThief, value); }
  auto dailyFlag500() const { return get(kDailyFlag500); }
  void setDailyFlag500(decltype(kDailyFlag500)::Value value) { set(kDailyFlag500, value); }
  auto isBoss() const { return get(kIsBoss); }
  void setIsBoss(decltype(kIsBoss)::Value value) { set(kIsBoss, value); }
  auto statA() const { return get(kStatA); }
  void setStatA(decltype(kStatA)::Value value) { set(kStatA, value); }
  auto statB() const { return get(kStatB); }
  void setStatB(decltype(kStatB)::Value value) { set(kStatB, value); }
  auto statC() const { return get(kStatC); }
  void setStatC(decltype(kStatC)::Value value) { set(kStatC, value); }
  auto statCMax() const { return get(kStatCMax); }
  // Neither this nor setStatC compares the two values; a caller that needs one kept within the
  // other must do so.
  void setStatCMax(decltype(kStatCMax)::Value value) { set(kStatCMax, value); }
  auto dailyFlag578() const { return get(kDailyFlag578); }
  void setDailyFlag578(decltype(kDailyFlag578)::Value value) { set(kDailyFlag578, value); }
  auto femaleHookers() const { return get(kFemaleHookers); }
  void setFemaleHookers(decltype(kFemaleHookers)::Value value) { set(kFemaleHookers, value); }
  auto maleHookers() const { return get(kMaleHookers); }
  void setMaleHookers(decltype(kMaleHookers)::Value value) { set(kMaleHookers, value); }
  auto dailyFlag600() const { return get(kDailyFlag600); }
  void setDailyFlag600(decltype(kDailyFlag600)::Value value) { set(kDailyFlag600, value); }
  auto lays() const { return get(kLays); }
  void setLays(decltype(kLays)::Value value) { set(kLays, value); }
  auto hasProstitute() const { return get(kHasProstitute); }
  void setHasProstitute(decltype(kHasProstitute)::Value value) { set(kHasProstitute, value); }
  auto prostituteNightsLeft() const { return get(kProstituteNightsLeft); }
  void setProstituteNightsLeft(decltype(kProstituteNightsLeft)::Value value) {
    set(kProstituteNightsLeft, value);
  }
  auto streakFlag() const { return get(kStreakFlag); }
  void setStreakFlag(decltype(kStreakFlag)::Value value) { set(kStreakFlag, value); }
  auto streakDays() const { return get(kStreakDays); }
  // Unsigned 16 bits: a streak of 65535 plus one would be stored as 0.
  void setStreakDays(decltype(kStreakDays)::Value value) { set(kStreakDays, value); }
  auto humanQuota() const { return get(kHumanQuota); }
  void setHumanQuota(decltype(kHumanQuota)::Value value) { set(kHumanQuota, value); }
  auto humanRoll() const { return get(kHumanRoll); }
  void setHumanRoll(decltype(kHumanRoll)::Value value) { set(kHumanRoll, value); }
};

}  // namespace ghetto
