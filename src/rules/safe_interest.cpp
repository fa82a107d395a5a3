#include "rules/safe_interest.hpp"

#include <cstdint>
#include <string>

#include "data/game_files.hpp"
#include "data/news_files.hpp"
#include "data/real6.hpp"
#include "text/color_writer.hpp"
#include "text/date_time_text.hpp"
#include "text/number_text.hpp"

namespace ghetto {

namespace {
// Paid on the safe each night; the notice and the start screen name it in words.
constexpr std::uint8_t kInterestPercent = 5;
}  // namespace

bool earnsInterest(const Real6& safeGold) {
  // Zero (a zero exponent byte) and any negative balance (the sign bit) earn nothing: told from
  // the stored bytes, as most players' safes are empty.
  if (safeGold.bytes[0] == 0 || (safeGold.bytes[5] & 0x80) != 0) return false;
  const Extended balance = widen(safeGold);
  return balance > Extended(0) && balance < widen(kGoldCap);
}

Real6 nightInterest(const Real6& safeGold) {
  // Below the cap the amount always fits a stored value.
  return narrow(widen(safeGold) * kInterestPercent / 100, "interest");
}

bool paysInterest(const PlayerRecord& record) {
  return earnsInterest(record.safeGold()) && record.isHuman();
}

void applySafeInterest(Night& night) {
  PlayerRecord& record = night.record;
  Services& services = night.services;
  if (!paysInterest(record)) return;

  const Real6 interest = nightInterest(record.safeGold());
  const std::string interestText = groupedMoneyText(interest);

  const std::string path = newsFilePath(services.files, night.values.dataDir, record.playerNo());
  ensureNewsFile(services.files, path, true);
  CheckedTextWriter notice = openNotice(services.files, path);
  notice.writeLine(clockDateText(services.clock));
  notice.writeLine("`!THE ROVEDA TREASURY DEPT :");
  notice.writeLine("`2Please note that your gold in the safe has earned `%five percent`2");
  notice.writeLine("`2interest. A sum of [`$" + interestText +
                   "`2] was credited to your  account. ");
  writeColorLine(services.console,
                 "`9" + record.name() + " `2collected [`$" + interestText + "`2] interest. ");

  // The credit happens while the notice is open, between its lines.
  record.setSafeGold(narrow(widen(record.safeGold()) + widen(interest), "safe gold"));
  const std::string totalText = groupedMoneyText(record.safeGold());
  writeColorLine(services.console, "`2Total Gold up to [`$" + totalText + "`2]  ");
  notice.writeLine("`2ACCOUNT TOTAL [`%" + totalText + "`2] .");
  notice.close();

  services.console.pause(100);
}

}  // namespace ghetto
