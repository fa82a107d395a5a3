#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/extended_text.hpp"
#include "pass/maintenance_pass.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::human;
using testing::kDataDir;

const std::string kHeader = "`5[`oPersonal News`5]\r\n\r\n";
const std::string kClockDate = "`99`$:`907 PM ON 03`$-`905`$-`92024";

std::string treasuryNotice(const std::string& interest, const std::string& total) {
  return kClockDate +
         "\r\n"
         "`!THE ROVEDA TREASURY DEPT :\r\n"
         "`2Please note that your gold in the safe has earned `%five percent`2\r\n"
         "`2interest. A sum of [`$" +
         interest +
         "`2] was credited to your  account. \r\n"
         "`2ACCOUNT TOTAL [`%" +
         total + "`2] .\r\n";
}

PlayerRecord withDailyFlagsSet(PlayerRecord record) {
  record = testing::withDailyFlagsSet(record);
  record.setHumanRoll(9);
  record.setHumanQuota(3);
  return record;
}

// The values the upkeep leaves in a record that is not exactly "NPC", given as they must come out.
PlayerRecord withUpkeepValues(PlayerRecord record, std::uint8_t nightRoll, std::uint16_t streakDays,
                              std::int16_t levelCode) {
  record = testing::withDailyFlagsReset(record);
  record.setStreakDays(streakDays);
  record.setHumanRoll(nightRoll);
  record.setHumanQuota(100000000);
  record.setLevelCode(levelCode);
  return record;
}

class NightlyRulesPass : public testing::GameFixture {};

TEST_F(NightlyRulesPass, EveryRuleOfTheNightMeetsEachRecordInItsOrder) {
  // A raided human boss who keeps the title and earns interest into a new news file.
  PlayerRecord vito = withDailyFlagsSet(human("Vito", 7));
  vito.setIsBoss(1);
  vito.setInLounge(1);
  vito.setScore(1000);
  vito.setKills(500);
  vito.setBossDays(999);
  vito.setSafeGold(narrow(1000));
  vito.setLevel(3);
  vito.setDailyFlag600(1);
  vito.setStreakFlag(1);
  vito.setStreakDays(6);
  // A boss one short of the mark, not raided, earning interest into an existing file.
  PlayerRecord sal = withDailyFlagsSet(human("Sal", -3));
  sal.setIsBoss(1);
  sal.setInLounge(1);
  sal.setScore(1000);
  sal.setKills(499);
  sal.setBossDays(40);
  sal.setSafeGold(narrow(12345));
  sal.setLevel(0);
  sal.setDailyFlag600(2);
  sal.setStreakFlag(0);
  sal.setStreakDays(6);
  // Not exactly "NPC": the human values, but no interest and no NPC step.
  PlayerRecord bot = withDailyFlagsSet(human("Bot", 9));
  bot.setKind("npc");
  bot.setSafeGold(narrow(500));
  bot.setLevel(200);
  bot.setStreakFlag(1);
  bot.setStreakDays(0xFFFF);
  // At the ceiling: no interest.
  PlayerRecord rich = withDailyFlagsSet(human("Rich", 11));
  rich.setSafeGold(real6FromText("50000000000"));
  rich.setLevel(5);
  rich.setDailyFlag600(0);
  rich.setStreakFlag(1);
  rich.setStreakDays(41);
  writePlayers({vito, sal, bot, rich});
  files.addFile(std::string(kDataDir) + "/boss.dat", "Top dog\r\n1500\r\n");
  files.addFile(std::string(kDataDir) + "/robv-3.dat", "old block\r\n\x1A");
  // Start roll 1 (no wall), then the night rolls 5, 3, 4 and 1.
  random.draws = {0, 4, 2, 3, 0};

  runMaintenancePass(services);

  PlayerRecord vitoAfter = withUpkeepValues(vito, 5, 7, 14);
  vitoAfter.setDailyFlag600(0);
  vitoAfter.setInLounge(0);
  vitoAfter.setBossDays(1000);
  vitoAfter.setSafeGold(narrow(1050));
  PlayerRecord salAfter = withUpkeepValues(sal, 3, 0, 10);  // flag 600 stays 2
  salAfter.setIsBoss(0);
  salAfter.setBossDays(0);
  salAfter.setSafeGold(Real6{{0x8E, 0x00, 0x00, 0x00, 0x89, 0x4A}});  // 12,962.25
  const std::vector<PlayerRecord> players = readPlayers();
  ASSERT_EQ(players.size(), 4u);
  EXPECT_TRUE(players[0].bytes == vitoAfter.bytes);
  EXPECT_TRUE(players[1].bytes == salAfter.bytes);
  EXPECT_TRUE(players[2].bytes == withUpkeepValues(bot, 4, 0, 16).bytes);  // the streak wraps
  EXPECT_TRUE(players[3].bytes == withUpkeepValues(rich, 1, 42, 16).bytes);

  // The raid's lines in the current directory; the treasury blocks in the data directory.
  EXPECT_EQ(fileText("/game/robv7.dat"),
            "`2Bummer pal the cops raided the lounge at [`!" + kClockDate +
                "`^]\r\n"
                "`2You were `%evicted `2much to the delight of the local bums.\r\n");
  EXPECT_EQ(fileText(std::string(kDataDir) + "/robv7.dat"),
            kHeader + treasuryNotice("50", "1,050"));
  EXPECT_EQ(fileText(std::string(kDataDir) + "/robv-3.dat"),
            "old block\r\n" + treasuryNotice("617", "12,962"));
  EXPECT_EQ(files.filePaths(),
            (std::vector<std::string>{"/game/data/boss.dat", "/game/data/ghetto.dat",
                                      "/game/data/robv-3.dat", "/game/data/robv7.dat",
                                      "/game/robv7.dat"}));

  EXPECT_EQ(console.transcript(),
            "{clear}{13}Running maintenance on{15} VREKs {13}on [{9}03/05/2024{13}] \n\n"
            "{14}Scrubbing the alley and sidewalks...\n{wait 1000}\n"
            "{12}Collecting {11}taxes {12}for the boSS..\n{wait 500}"
            "{10}calculating [{15}five{2}] percent interest {10}on gold..\n{wait 500}"
            // Vito: the raid, the day on top, the interest.
            "{10}The Cops raided the lounge and evicted boss [{15}Vito{10}].\n"
            "\n{9}Paying Roveda Boss [{14}Vito{9}] {2}[{13}1,000{2}] {9}days on top.\n"
            "{wait 1000}\n{wait 1000}"
            "{9}Vito {2}collected [{14}50{2}] interest. \n"
            "{2}Total Gold up to [{14}1,050{2}]  \n{wait 100}"
            // Sal: dethroned, then the interest.
            "{15}Sal {10}being dethroned as {13}Boss.\n"
            "{9}Sal {2}collected [{14}617{2}] interest. \n"
            "{2}Total Gold up to [{14}12,962{2}]  \n{wait 100}"
            "{11}Done!\n{15}The ROVEDA is ready for Bussiness.\n{wait 1000}");

  EXPECT_EQ(random.log, (std::vector<std::string>{"reseed", "random 5", "reseed", "random 5",
                                                  "random 5", "random 5", "random 5"}));
  EXPECT_FALSE(random.outOfRange);
  EXPECT_EQ(files.openFiles(), 0);
}

}  // namespace
}  // namespace ghetto
