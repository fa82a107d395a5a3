#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/little_endian.hpp"
#include "data/real6.hpp"

namespace ghetto {

// One 634-byte record of the player file. The bytes are kept as they were read, so every byte the
// night does not change, the game's own included, is written back exactly.
struct PlayerRecord {
  static constexpr std::size_t kSize = 634;
  static constexpr std::size_t kNameCapacity = 62;
  static constexpr std::size_t kKindCapacity = 5;

  std::array<std::uint8_t, kSize> bytes{};

  std::string name() const { return little_endian::text(&bytes[1], kNameCapacity); }
  void setName(std::string_view value) { little_endian::putText(&bytes[1], kNameCapacity, value); }
  std::string kind() const { return little_endian::text(&bytes[560], kKindCapacity); }
  void setKind(std::string_view value) {
    little_endian::putText(&bytes[560], kKindCapacity, value);
  }
  bool isNpc() const { return kind() == "NPC"; }

  Real6 safeGold() const {
    Real6 value;
    for (std::size_t i = 0; i < value.bytes.size(); ++i) value.bytes[i] = bytes[155 + i];
    return value;
  }
  void setSafeGold(const Real6& value) {
    for (std::size_t i = 0; i < value.bytes.size(); ++i) bytes[155 + i] = value.bytes[i];
  }

  // score + kills as a signed 32-bit sum, wrapping as the game's own arithmetic does.
  std::int32_t standing() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(score()) +
                                     static_cast<std::uint32_t>(kills()));
  }

  std::uint8_t dailyFlag64() const { return bytes[64]; }
  void setDailyFlag64(std::uint8_t value) { bytes[64] = value; }
  std::uint8_t dailyFlag65() const { return bytes[65]; }
  void setDailyFlag65(std::uint8_t value) { bytes[65] = value; }
  std::uint8_t inLounge() const { return bytes[67]; }
  void setInLounge(std::uint8_t value) { bytes[67] = value; }
  std::uint8_t thiefDaysLeft() const { return bytes[71]; }
  void setThiefDaysLeft(std::uint8_t value) { bytes[71] = value; }
  std::int32_t score() const { return static_cast<std::int32_t>(little_endian::u32(&bytes[81])); }
  void setScore(std::int32_t value) {
    little_endian::putU32(&bytes[81], static_cast<std::uint32_t>(value));
  }
  std::int32_t kills() const { return static_cast<std::int32_t>(little_endian::u32(&bytes[85])); }
  void setKills(std::int32_t value) {
    little_endian::putU32(&bytes[85], static_cast<std::uint32_t>(value));
  }
  std::uint8_t level() const { return bytes[165]; }
  void setLevel(std::uint8_t value) { bytes[165] = value; }
  std::uint8_t dailyFlag166() const { return bytes[166]; }
  void setDailyFlag166(std::uint8_t value) { bytes[166] = value; }
  std::int16_t npcNightlyA() const {
    return static_cast<std::int16_t>(little_endian::u16(&bytes[168]));
  }
  void setNpcNightlyA(std::int16_t value) {
    little_endian::putU16(&bytes[168], static_cast<std::uint16_t>(value));
  }
  std::int16_t npcNightlyB() const {
    return static_cast<std::int16_t>(little_endian::u16(&bytes[170]));
  }
  void setNpcNightlyB(std::int16_t value) {
    little_endian::putU16(&bytes[170], static_cast<std::uint16_t>(value));
  }
  std::int16_t playerNo() const {
    return static_cast<std::int16_t>(little_endian::u16(&bytes[172]));
  }
  void setPlayerNo(std::int16_t value) {
    little_endian::putU16(&bytes[172], static_cast<std::uint16_t>(value));
  }
  std::int16_t levelCode() const {
    return static_cast<std::int16_t>(little_endian::u16(&bytes[174]));
  }
  void setLevelCode(std::int16_t value) {
    little_endian::putU16(&bytes[174], static_cast<std::uint16_t>(value));
  }
  std::uint8_t dailyFlag436() const { return bytes[436]; }
  void setDailyFlag436(std::uint8_t value) { bytes[436] = value; }
  std::uint8_t dailyFlag443() const { return bytes[443]; }
  void setDailyFlag443(std::uint8_t value) { bytes[443] = value; }
  std::uint8_t dailyFlag487() const { return bytes[487]; }
  void setDailyFlag487(std::uint8_t value) { bytes[487] = value; }
  std::int16_t dailyValue488() const {
    return static_cast<std::int16_t>(little_endian::u16(&bytes[488]));
  }
  void setDailyValue488(std::int16_t value) {
    little_endian::putU16(&bytes[488], static_cast<std::uint16_t>(value));
  }
  std::uint8_t dailyFlag491() const { return bytes[491]; }
  void setDailyFlag491(std::uint8_t value) { bytes[491] = value; }
  std::int32_t bossDays() const {
    return static_cast<std::int32_t>(little_endian::u32(&bytes[493]));
  }
  void setBossDays(std::int32_t value) {
    little_endian::putU32(&bytes[493], static_cast<std::uint32_t>(value));
  }
  std::uint8_t dailyFlag497() const { return bytes[497]; }
  void setDailyFlag497(std::uint8_t value) { bytes[497] = value; }
  std::uint8_t dailyFlag498() const { return bytes[498]; }
  void setDailyFlag498(std::uint8_t value) { bytes[498] = value; }
  std::uint8_t hasThief() const { return bytes[499]; }
  void setHasThief(std::uint8_t value) { bytes[499] = value; }
  std::uint8_t dailyFlag500() const { return bytes[500]; }
  void setDailyFlag500(std::uint8_t value) { bytes[500] = value; }
  std::uint8_t isBoss() const { return bytes[502]; }
  void setIsBoss(std::uint8_t value) { bytes[502] = value; }
  std::int16_t statA() const { return static_cast<std::int16_t>(little_endian::u16(&bytes[566])); }
  void setStatA(std::int16_t value) {
    little_endian::putU16(&bytes[566], static_cast<std::uint16_t>(value));
  }
  std::int16_t statB() const { return static_cast<std::int16_t>(little_endian::u16(&bytes[568])); }
  void setStatB(std::int16_t value) {
    little_endian::putU16(&bytes[568], static_cast<std::uint16_t>(value));
  }
  std::int32_t statC() const { return static_cast<std::int32_t>(little_endian::u32(&bytes[570])); }
  void setStatC(std::int32_t value) {
    little_endian::putU32(&bytes[570], static_cast<std::uint32_t>(value));
  }
  std::int32_t statCMax() const {
    return static_cast<std::int32_t>(little_endian::u32(&bytes[574]));
  }
  void setStatCMax(std::int32_t value) {
    little_endian::putU32(&bytes[574], static_cast<std::uint32_t>(value));
  }
  std::uint8_t dailyFlag578() const { return bytes[578]; }
  void setDailyFlag578(std::uint8_t value) { bytes[578] = value; }
  std::int16_t femaleHookers() const {
    return static_cast<std::int16_t>(little_endian::u16(&bytes[588]));
  }
  void setFemaleHookers(std::int16_t value) {
    little_endian::putU16(&bytes[588], static_cast<std::uint16_t>(value));
  }
  std::int16_t maleHookers() const {
    return static_cast<std::int16_t>(little_endian::u16(&bytes[590]));
  }
  void setMaleHookers(std::int16_t value) {
    little_endian::putU16(&bytes[590], static_cast<std::uint16_t>(value));
  }
  std::uint8_t dailyFlag600() const { return bytes[600]; }
  void setDailyFlag600(std::uint8_t value) { bytes[600] = value; }
  std::int32_t lays() const { return static_cast<std::int32_t>(little_endian::u32(&bytes[601])); }
  void setLays(std::int32_t value) {
    little_endian::putU32(&bytes[601], static_cast<std::uint32_t>(value));
  }
  std::uint8_t hasProstitute() const { return bytes[605]; }
  void setHasProstitute(std::uint8_t value) { bytes[605] = value; }
  std::uint8_t prostituteNightsLeft() const { return bytes[606]; }
  void setProstituteNightsLeft(std::uint8_t value) { bytes[606] = value; }
  std::uint8_t streakFlag() const { return bytes[611]; }
  void setStreakFlag(std::uint8_t value) { bytes[611] = value; }
  std::uint16_t streakDays() const { return little_endian::u16(&bytes[614]); }
  void setStreakDays(std::uint16_t value) { little_endian::putU16(&bytes[614], value); }
  std::int32_t humanQuota() const {
    return static_cast<std::int32_t>(little_endian::u32(&bytes[616]));
  }
  void setHumanQuota(std::int32_t value) {
    little_endian::putU32(&bytes[616], static_cast<std::uint32_t>(value));
  }
  std::uint8_t humanRoll() const { return bytes[620]; }
  void setHumanRoll(std::uint8_t value) { bytes[620] = value; }
};

}  // namespace ghetto
