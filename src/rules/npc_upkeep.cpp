#include "rules/npc_upkeep.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "data/game_files.hpp"
#include "data/news_files.hpp"
#include "data/real6.hpp"
#include "data/wrapping.hpp"
#include "rules/safe_interest.hpp"
#include "text/color_writer.hpp"
#include "text/number_text.hpp"

namespace ghetto {

namespace {

constexpr std::string_view kTownNewsHeading = "`4-`9=`%-=`$Roveda Newz`4-`9=-`%=-";
// 33 blanks, then the colored rule: 60 characters in all.
constexpr std::string_view kTownNewsSeparator =
    "                                 `2-`1=`2-`1=`2-`1=`2-`1=`2-";

struct Promotion {
  std::int32_t standingMark;
  bool markItselfPasses;  // the last row passes at its mark, the others only above it
  std::uint8_t newLevel;  // a row fires only for an NPC below this level
  bool nameFirst;         // the first row's console line puts the name before "moving"
  std::int16_t statRaise;
  std::int32_t statCMaxRaise;
  Extended goldBonus;
  std::string_view newsText;
};

// Tried in this order, each once a night; a row that fires lets the next row's level test pass.
constexpr std::array<Promotion, 4> kPromotions{{
    {100, false, 2, true, 100, 1000, 100000, " was promoted to a `%thief`2."},
    {300, false, 3, false, 200, 2000, 250000, " was promoted to a `%Hitman`2."},
    {500, false, 4, false, 300, 3000, 500000, " was promoted to a `%Boss`2."},
    {800, true, 5, false, 500, 10000, 1000000, " was promoted to a [`fVreK`2] ."},
}};

bool firesFor(const Promotion& row, std::int32_t standing, std::uint8_t level) {
  const bool standingPasses =
      row.markItselfPasses ? standing >= row.standingMark : standing > row.standingMark;
  return standingPasses && level < row.newLevel;
}

// Shown only: the amount is not added to the safe (the safe step credits humans alone). The
// balance earns it as a human's would.
void reportInterest(const PlayerRecord& record, Console& console) {
  const Real6 safeGold = record.safeGold();
  if (!earnsInterest(safeGold)) return;
  const Real6 amount = nightInterest(safeGold);
  writeColor(console, "`2[`%" + groupedMoneyText(amount) + "`2] interest earned, ");
  writeColor(console, "`2total gold [`$" + groupedMoneyText(safeGold) + "`2]  ");
  console.endLine();
  console.pause(100);
}

void promote(PlayerRecord& record, const Promotion& row, Services& services) {
  const std::string name = record.name();
  writeColorLine(services.console, row.nameFirst ? "`2[`%" + name + "`2] moving up a level."
                                                 : "`2moving [`%" + name + "`2] up a level.");
  record.setStatA(addWrapping(record.statA(), row.statRaise));
  record.setStatB(addWrapping(record.statB(), row.statRaise));
  record.setStatCMax(addWrapping(record.statCMax(), row.statCMaxRaise));
  record.setStatC(record.statCMax());
  record.setSafeGold(narrow(widen(record.safeGold()) + row.goldBonus, "safe gold"));
  record.setLevel(row.newLevel);
  appendTownNews(services.files, name, row.newsText);
}

}  // namespace

bool earnsPromotion(std::int32_t standing, std::uint8_t level) {
  return std::any_of(kPromotions.begin(), kPromotions.end(),
                     [&](const Promotion& row) { return firesFor(row, standing, level); });
}

bool promotedWith(std::int32_t standing, int level, int grow) {
  const std::int64_t after = static_cast<std::int64_t>(standing) + grow;
  const auto sum = static_cast<std::int32_t>(after);             // the night sums in 32 bits
  return earnsPromotion(sum, static_cast<std::uint8_t>(level));  // a record's level is one byte
}

bool promotedWhateverTheDraws(const PlayerRecord& record) {
  return record.isNpc() && promotedWith(record.standing(), record.level(), kNpcLeastGrowth);
}

bool mayBePromoted(const PlayerRecord& record) {
  return record.isNpc() && promotedWith(record.standing(), record.level(), kNpcMostGrowth);
}

void applyNpcUpkeep(Night& night) {
  PlayerRecord& record = night.record;
  if (!record.isNpc()) return;
  Services& services = night.services;
  writeColorLine(services.console, "`0Updating [`%" + record.name() + "`0]");
  services.console.pause(500);
  reportInterest(record, services.console);

  services.random.reseed(services.clock.timeOfDay());
  const auto scoreGain = static_cast<std::int32_t>(services.random.random(kNpcGainDraw) + 1);
  const auto killsGain = static_cast<std::int32_t>(services.random.random(kNpcGainDraw) + 1);
  record.setScore(addWrapping(record.score(), scoreGain));
  record.setKills(addWrapping(record.kills(), killsGain));

  // Standing is taken once, after tonight's gains; the level is read afresh for every row.
  const std::int32_t standing = record.standing();
  for (const Promotion& row : kPromotions) {
    if (firesFor(row, standing, record.level())) promote(record, row, services);
  }

  record.setStatC(record.statCMax());
  record.setNpcNightlyA(5);
  record.setNpcNightlyB(0);
}

void appendTownNews(FileSystem& files, std::string_view name, std::string_view promotionText) {
  std::string newsLine = "`#";
  newsLine += name;
  newsLine += " `2";
  newsLine += promotionText;
  // Opening for append never creates: the game owns the file.
  appendNotice(files, kTownNewsFileName, {kTownNewsHeading, newsLine, kTownNewsSeparator});
}

}  // namespace ghetto
