#include "rules/safe_interest.hpp"

#include <string>

#include "data/game_files.hpp"
#include "data/news_files.hpp"
#include "data/real6.hpp"
#include "text/color_writer.hpp"
#include "text/date_time_text.hpp"
#include "text/number_text.hpp"

namespace ghetto {

void applySafeInterest(PlayerRecord& record, const PassValues& values, Services& services) {
  const Extended balance = widen(record.safeGold());
  if (!(balance > Extended(0))) return;
  if (!(balance < widen(values.goldCap))) return;
  if (record.kind() != "HUMAN") return;

  // Multiplied first, then divided, in extended precision; the amount is kept as a stored value.
  const Real6 interest = narrow(balance * values.interestPercent / 100, "interest");
  const std::string interestText = groupedMoneyText(interest);

  const std::string path = newsFilePath(services.files, values.dataDir, record.playerNo());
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
