/*
 * Drives the lounge raid through a scripted roll and checks its three effects: the lounge flag
 * cleared in the record, two lines appended to the player's file in the current directory, and one
 * console line. A raid needs a roll of 4 or 5 and the boss title. Whole records are compared byte
 * by byte, so a change to a field outside the expected ones fails too. Failed writes must not hold
 * up the rest of the raid.
 */
#include "rules/lounge_raid.hpp"

#include <gtest/gtest.h>

#include <string>

#include "rules/rule_night.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::human;
using testing::kDataDir;

// At 21:07 on 5 March 2024, the fixture clock's time.
const std::string kRaidLines =
    "`2Bummer pal the cops raided the lounge at [`!`99`$:`907 PM ON 03`$-`905`$-`92024`^]\r\n"
    "`2You were `%evicted `2much to the delight of the local bums.\r\n";
const std::string kRaidConsole =
    "{10}The Cops raided the lounge and evicted boss [{15}Vito{10}].\n";

class LoungeRaid : public testing::GameFixture {
 protected:
  // The title and the 12 boss days are there to survive: a raid empties the lounge but takes
  // neither away.
  PlayerRecord boss(std::int16_t playerNo = 7) {
    PlayerRecord record = human("Vito", playerNo);
    record.setIsBoss(1);
    record.setInLounge(1);
    record.setBossDays(12);
    return record;
  }
};

TEST_F(LoungeRaid, EvictsTheBossAndTellsTheFileInTheCurrentDirectory) {
  for (int roll : {4, 5}) {
    // The lounge flag is no condition of the raid: a boss who starts at 0 is raided as well, and 9
    // ends at 0 like 1 does.
    for (std::uint8_t inLounge : {1, 0, 9}) {
      SCOPED_TRACE(std::to_string(roll) + " " + std::to_string(inLounge));
      // The raid appends, so lines left by the previous pass would double the expected text.
      files.remove("/game/robv7.dat");
      files.addFile(std::string(kDataDir) + "/robv7.dat", "data dir\r\n");
      console.clear();
      PlayerRecord before = boss();
      before.setInLounge(inLounge);
      PlayerRecord record = before;
      testing::applyRule(applyLoungeRaid, record, services, roll);

      PlayerRecord expected = before;
      expected.setInLounge(0);
      EXPECT_TRUE(record.bytes == expected.bytes);
      // Created without a header; the data directory's file of the same name is not touched.
      EXPECT_EQ(fileText("/game/robv7.dat"), kRaidLines);
      EXPECT_EQ(fileText(std::string(kDataDir) + "/robv7.dat"), "data dir\r\n");
      EXPECT_EQ(console.transcript(), kRaidConsole);
      EXPECT_EQ(files.openFiles(), 0);
    }
  }
}

TEST_F(LoungeRaid, EachLineOpensAndClosesTheFileByItself) {
  // The file ends in the end-of-file byte 0x1A. The expected text lacks it, so the first appended
  // line has to take its place.
  files.addFile("/game/robv-3.dat", "earlier\r\n\x1A");
  PlayerRecord record = boss(-3);
  record.setKind("NPC");  // a computer-run boss is raided all the same
  files.clearLog();
  testing::applyRule(applyLoungeRaid, record, services, 5);
  EXPECT_EQ(fileText("/game/robv-3.dat"), "earlier\r\n" + kRaidLines);
  int opens = 0;
  int closes = 0;
  for (const std::string& entry : files.log()) {
    // Each comparison adds 0 or 1, so two lines written separately give two opens and two closes.
    opens += entry == "open /game/robv-3.dat";
    closes += entry == "close /game/robv-3.dat";
  }
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(closes, 2);
}

TEST_F(LoungeRaid, ALowRollOrARecordWithoutTheTitleIsNotRaided) {
  const struct {
    int roll;
    std::uint8_t isBoss;
  } cases[] = {{1, 1}, {3, 1}, {4, 0}, {5, 0}};
  // Roll 3 is the highest that spares a boss; rolls 4 and 5 would raid, but not without the title.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.roll) + " " + std::to_string(c.isBoss));
    PlayerRecord before = boss();
    before.setIsBoss(c.isBoss);
    PlayerRecord record = before;
    files.clearLog();
    testing::applyRule(applyLoungeRaid, record, services, c.roll);
    EXPECT_TRUE(record.bytes == before.bytes);
    EXPECT_TRUE(files.log().empty());
    // The console is not cleared between cases, so one stray line would fail the later ones as
    // well.
    EXPECT_EQ(console.transcript(), "");
  }
}

TEST_F(LoungeRaid, LinesThatCannotBeWrittenAreLostAndTheRaidGoesOn) {
  // A read-only file and a directory of that name.
  files.addFile("/game/robv7.dat", "kept\r\n");
  files.setReadOnly("/game/robv7.dat");
  files.addDirectory("/game/robv8.dat");
  for (std::int16_t playerNo : {7, 8}) {
    SCOPED_TRACE(playerNo);
    console.clear();
    PlayerRecord record = boss(playerNo);
    // An error that escaped here would end the test, so both kinds of failed open must be absorbed
    // inside the rule.
    testing::applyRule(applyLoungeRaid, record, services, 4);
    EXPECT_EQ(record.inLounge(), 0);
    EXPECT_EQ(console.transcript(), kRaidConsole);
    EXPECT_EQ(files.openFiles(), 0);
  }
  EXPECT_EQ(fileText("/game/robv7.dat"), "kept\r\n");
  EXPECT_TRUE(files.isDirectory("/game/robv8.dat"));
}

}  // namespace
}  // namespace ghetto
