/*
 * Tests the check that foretells what the game's next night will do. The gate, record, boss and
 * entry finders add findings to a CheckReport, whose worst severity sets the exit code, and the
 * tests look those findings up by id to read their severity, figures and message. The later tests
 * give one game to two in-memory file systems, rehearse the night on the first, run it for real on
 * the second, and compare the errors or files that result. Fixed clocks make day sums and stamps
 * predictable, so changing a fixture's date or records shifts the expected numbers as well.
 */
#include "check/check.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "check/check_gate.hpp"
#include "check/check_hazards.hpp"
#include "check/check_night.hpp"
#include "check/check_report.hpp"
#include "commit/night_journal.hpp"
#include "data/extended_text.hpp"
#include "doubles/faulty_file_system.hpp"
#include "doubles/fixed_clock.hpp"
#include "doubles/memory_probe.hpp"
#include "e2e/check_json.hpp"
#include "pass/daily_gate.hpp"
#include "pass/program.hpp"
#include "platform/overlay_file_system.hpp"
#include "platform/runtime_error.hpp"
#include "support/game_fixture.hpp"
#include "text/json_text.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;
using testing::MemoryProbe;

// Record tests build their players as text, while one overload of findRecordHazards takes raw
// bytes; the copy keeps zero and high bytes as they are.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// Returns the first finding with the id, so where several share one, their order in the report
// decides which is seen. The pointer goes into report.findings: adding findings or resetting the
// report can leave it dangling. Null means no such finding, which some tests expect.
const Finding* findingOf(const CheckReport& report, const std::string& id) {
  for (const Finding& finding : report.findings)
    if (finding.id == id) return &finding;
  return nullptr;
}

// A missing figure comes back as -1, so a comparison with an expected count fails as a normal test
// failure.
long long figure(const Finding& finding, const std::string& name) {
  for (const auto& [key, value] : finding.figures)
    if (key == name) return value;
  return -1;
}

// Runs the gate check on one stamp file. A day sum is year plus month plus day, so the fixture's 5
// March 1997 gives 1997 + 3 + 5 = 2005, and the stamps in these tests are chosen around that
// number.
class CheckGateTest : public ::testing::Test {
 protected:
  CheckGateTest() { clock.date = {1997, 3, 5}; }  // day sum 2005
  // Writes the stamp, dates it to the clock's own day, and expects the gate to add exactly one
  // finding. The report is a member that keeps growing, so a second call in one test needs it
  // reset first, and that reset ends the life of the reference returned earlier.
  const Finding& gate(const std::string& stamp) {
    files.addFile("ghettime.dat", stamp);
    probe.modified["/game/ghettime.dat"] = clock.date;
    checkGate(files, probe, clock, report);
    EXPECT_EQ(report.findings.size(), 1u);
    return report.findings.front();
  }
  MemoryFileSystem files;
  // Built from files, so files must stay declared above it: members are constructed in the order
  // they are declared.
  MemoryProbe probe{files};
  testing::FixedClock clock;
  CheckReport report;
};

// 2004 is the sum of the day before, 1997 + 3 + 4, so walking back from today finds it at once on
// 4 March.
TEST_F(CheckGateTest, ADueStampSaysWhichDaySumItIsAndWhenItLastCame) {
  const Finding& due = gate("2004\r\n");
  EXPECT_EQ(due.id, "due");
  EXPECT_EQ(due.severity, Severity::kFine);
  EXPECT_NE(due.message.find("day sum 2004, last on 1997-03-04"), std::string::npos) << due.message;
  EXPECT_NE(due.message.find("today (1997-03-05) is day sum 2005"), std::string::npos);
}

// Here both things match, the sum 2005 and the file's date. The next test changes only the date
// and gets a stop.
TEST_F(CheckGateTest, TodaysStampWrittenTodayIsNotDue) {
  EXPECT_EQ(gate("2005\r\n").id, "not-due");
  EXPECT_EQ(report.exitCode(), 0);
}

TEST_F(CheckGateTest, TodaysSumWrittenOnAnotherDayKeepsTonightsNightFromRunning) {
  // The stamp is placed by hand because gate() would date it today. 1997 + 2 + 6 is also 2005, so
  // the text alone cannot tell 6 February from 5 March; only the modification date shows that the
  // stamp is old.
  files.addFile("ghettime.dat", "2005\r\n");
  probe.modified["/game/ghettime.dat"] = {1997, 2, 6};  // 6 February: the same sum
  checkGate(files, probe, clock, report);
  EXPECT_EQ(report.findings.at(0).id, "stamp-shared-sum");
  EXPECT_EQ(report.exitCode(), 2);
}

// The number is today's, yet the bare newline keeps the stamp from matching, so the day counts as
// not yet run.
TEST_F(CheckGateTest, AUnixLineEndOnTodaysStampRunsTheNightASecondTime) {
  const Finding& finding = gate("2005\n");
  EXPECT_EQ(finding.id, "stamp-unix-line-end");
  EXPECT_EQ(finding.severity, Severity::kStop);
  // The message must show the line end in escaped form, as a backslash and an n, or the reader
  // could not see what is wrong with the stamp.
  EXPECT_NE(finding.message.find("\"2005\\n\""), std::string::npos) << finding.message;
}

// The same bare newline is milder here: 1999 is not today's sum, so the night would be due
// whatever the line end.
TEST_F(CheckGateTest, AUnixLineEndOnAnOldStampIsAWarning) {
  EXPECT_EQ(gate("1999\n").severity, Severity::kWarning);
}

TEST_F(CheckGateTest, TextTheGateNeverMatches) {
  EXPECT_EQ(gate(" 2005\r\n").severity, Severity::kWarning);  // leading space, no number first
  // gate() expects a single finding in the report, so the one from the call before has to go
  // first.
  report = {};
  EXPECT_EQ(gate("02005\r\n").severity, Severity::kStop);  // today's number with a zero
  report = {};
  // Ninety digits fit no day sum; what matters here is that the stamp gets an id of its own.
  EXPECT_EQ(gate(std::string(90, '7')).id, "stamp-not-plain");
}

// With no file there is no date to set either, so the gate is called directly. The 2004 looked for
// in the message is the day sum of the day before the clock's.
TEST_F(CheckGateTest, NoStampIsAFirstStart) {
  checkGate(files, probe, clock, report);
  EXPECT_EQ(report.findings.at(0).id, "first-start");
  EXPECT_NE(report.findings.at(0).message.find("2004"), std::string::npos);
}

// Day sums jump at month ends, so the search cannot just subtract. From 5 March 2024 (2032) the
// sum falls to 2028 on 1 March and then leaps to 2024 + 2 + 29 = 2055 on 29 February. A sum that
// no day has, such as 0, is answered with a date whose year is 0.
TEST(LastDayWithSumTest, WalksBackOverMonthAndYearEnds) {
  EXPECT_EQ(isoDateText(lastDayWithSum({2024, 3, 5}, 2024 + 2 + 29)), "2024-02-29");
  EXPECT_EQ(isoDateText(lastDayWithSum({2024, 1, 1}, 2023 + 12 + 31)), "2023-12-31");
  EXPECT_EQ(lastDayWithSum({2024, 1, 1}, 0).year, 0);
}

// Each record carries one oddity, so each expected id can be traced to its record. Rich has two
// roles: the gold above the cap, and the player number 4 that Twin repeats.
TEST(RecordHazardsTest, NameEachRecordNoRuleMakesSenseOf) {
  PlayerRecord lower = testing::human("Lower", 1);
  lower.setKind("Npc");
  PlayerRecord longName = testing::human("Long", 2);
  // Byte 1 is overwritten directly with 63 to give a name length that the record's own setters
  // might not let through.
  longName.bytes[1] = 63;
  PlayerRecord noNumber = testing::human("Junk", 3);
  // The first and last of six neighbouring bytes are set by hand, because no amount parsed from
  // text would give this pattern.
  noNumber.bytes[155] = 0;
  noNumber.bytes[160] = 0x80;
  PlayerRecord rich = testing::human("Rich", 4);
  rich.setSafeGold(real6FromText("50000000000"));
  PlayerRecord twin = testing::human("Twin", 4);
  CheckReport report;
  const std::string bytes = testing::recordBytes({lower, longName, noNumber, rich, twin});
  // The three extra bytes are too few for a record, so they must be counted as dropped and not
  // read as a sixth player.
  findRecordHazards(bytesOf(bytes + "xyz"), report);
  for (const char* id : {"unknown-kind", "name-too-long", "money-not-a-number", "gold-cap",
                         "shared-player-number"}) {
    ASSERT_NE(findingOf(report, id), nullptr) << id;
    EXPECT_EQ(findingOf(report, id)->severity, Severity::kWarning) << id;
  }
  ASSERT_NE(findingOf(report, "partial-record"), nullptr);
  EXPECT_EQ(figure(*findingOf(report, "partial-record"), "droppedBytes"), 3);
  // The five findings above are only warnings, so an exit code of 2 shows that the partial record
  // counts as a stop.
  EXPECT_EQ(report.exitCode(), 2);
  // Records are counted from 1 in file order: Rich is the fourth record, and also happens to be
  // player 4.
  EXPECT_NE(findingOf(report, "gold-cap")->message.find("record 4 (\"Rich\", player 4)"),
            std::string::npos);
}

const std::string kRecordsPath = "/game/data/ghetto.dat";

// Read from the player file, the records' findings are walked again as the report is written
// instead of held, and the report reads as if they were held where they were found.
TEST(RecordHazardsTest, WalkedFromThePlayerFileTheyReadAsHeld) {
  PlayerRecord lower = testing::human("Lower", 1);
  lower.setKind("Npc");
  PlayerRecord twin = testing::human("Twin", 1);
  twin.setSafeGold(real6FromText("50000000000"));
  std::string bytes = testing::recordBytes({lower, twin, testing::npc("Fine", 2)});
  // Makes the file 3,003 records long, 3,002 of them with player number 1, so the walk has to stay
  // right over a long file with many repeats of the same finding.
  for (int i = 0; i < 3000; ++i) bytes += testing::recordBytes({lower});
  // Four files: whole records with a cut tail, whole records only, a tail with no record before
  // it, and nothing at all.
  for (const std::string& players : {bytes + "xyz", bytes, std::string("xyz"), std::string()}) {
    MemoryFileSystem files;
    files.addFile(kRecordsPath, players);
    CheckReport held, walked;
    RecordNeeds heldNeeds, walkedNeeds;
    for (CheckReport* report : {&held, &walked}) {
      // A finding goes in before and another after the records' own, so a walk that put its
      // findings at the wrong place would change the written report.
      report->add(CheckPart::kGate, Severity::kFine, "before", "a finding before");
      if (report == &held) {
        heldNeeds = findRecordHazards(bytesOf(players), *report);
      } else {
        walkedNeeds = findRecordHazards(files, kRecordsPath, *report);
      }
      report->add(CheckPart::kHazards, Severity::kFine, "after", "a finding after");
    }
    // Only the "before" and "after" findings are stored; the rest are produced when the report is
    // written. That is why exit code and output are compared, and not the lists.
    EXPECT_EQ(walked.findings.size(), 2u) << "the records' findings are not held";
    EXPECT_EQ(walked.exitCode(), held.exitCode());
    for (const bool json : {false, true}) {
      std::ostringstream heldOut, walkedOut;
      (json ? writeJsonReport(held, heldOut) : writeTextReport(held, false, heldOut));
      (json ? writeJsonReport(walked, walkedOut) : writeTextReport(walked, false, walkedOut));
      EXPECT_EQ(walkedOut.str(), heldOut.str());
    }
    // The needs must match too, since the entry check uses them to decide which news files matter
    // tonight.
    EXPECT_EQ(walkedNeeds.personalNews, heldNeeds.personalNews);
    EXPECT_EQ(walkedNeeds.raidNews, heldNeeds.raidNews);
    EXPECT_EQ(walkedNeeds.promotionCertain, heldNeeds.promotionCertain);
  }
  CheckReport none;
  MemoryFileSystem empty;
  findRecordHazards(empty, kRecordsPath, none);
  // Asked through count() and not through the findings list, because findings from this overload
  // need not be in that list.
  EXPECT_EQ(none.count(Severity::kWarning), 1) << "no player file holds no record";
}

// Gold in the safe calls for personal news (player 1), and being boss calls for raid news (player
// 2). The NPC's score of 90 makes a promotion possible but not certain. None of this is a hazard,
// so the report stays empty.
TEST(RecordHazardsTest, WhatTonightsRecordsNeed) {
  PlayerRecord saver = testing::human("Saver", 1);
  saver.setSafeGold(real6FromText("10"));
  PlayerRecord boss = testing::human("Boss", 2);
  boss.setIsBoss(1);
  PlayerRecord near = testing::npc("Near", 3);
  near.setScore(90);
  CheckReport report;
  RecordNeeds needs = findRecordHazards(bytesOf(testing::recordBytes({saver, boss, near})), report);
  EXPECT_EQ(needs.personalNews, (std::set<std::int16_t>{1}));
  EXPECT_EQ(needs.raidNews, (std::set<std::int16_t>{2}));
  EXPECT_FALSE(needs.promotionCertain);
  EXPECT_TRUE(needs.promotionPossible);
  EXPECT_TRUE(report.findings.empty());
}

// Tests the boss file, whose mark stands on the second line; the samples fill the first line with
// a placeholder.
class BossHazardsTest : public ::testing::Test {
 protected:
  // Returns kFine when the finding is missing so that nothing reads through null. The expectation
  // above it has already failed by then, so a test that wants kFine still cannot pass by accident.
  Severity boss(const std::string& bytes, const std::string& id) {
    files.addFile("data/boss.dat", bytes);
    findBossHazards(files, probe, "/game/data", report);
    const Finding* finding = findingOf(report, id);
    EXPECT_NE(finding, nullptr) << id;
    return finding ? finding->severity : Severity::kFine;
  }
  MemoryFileSystem files;
  MemoryProbe probe{files};
  CheckReport report;
};

TEST_F(BossHazardsTest, AMarkTooLargeStopsEveryNight) {
  EXPECT_EQ(boss("x\r\n2E38\r\n", "boss-mark-too-large"), Severity::kStop);
}
// The space after 1500 is what spoils the number. Leading spaces do no harm, as the good mark
// further down shows.
TEST_F(BossHazardsTest, AMarkThatIsNoNumberCountsAsZero) {
  EXPECT_EQ(boss("x\r\n1500 \r\n", "boss-mark-not-a-number"), Severity::kWarning);
}
// The mark is the same 1500 as in the good file; only the bare newlines differ.
TEST_F(BossHazardsTest, UnixLineEndsHideTheMark) {
  EXPECT_EQ(boss("x\n1500\n", "boss-file-unix-line-end"), Severity::kWarning);
}
TEST_F(BossHazardsTest, AGoodMarkIsShown) {
  EXPECT_EQ(boss("x\r\n  1500\r\n", "boss-mark"), Severity::kFine);
  EXPECT_NE(report.findings.at(0).message.find("1,500"), std::string::npos);
}
// Does not use boss(), which would put a readable file there. The probe alone reports a FIFO, and
// that must be enough for a warning.
TEST_F(BossHazardsTest, AFileThatCannotBeOpenedDethronesNobody) {
  files.addDirectory("data");
  probe.kinds["/game/data/boss.dat"] = EntryType::kFifo;
  findBossHazards(files, probe, "/game/data", report);
  EXPECT_EQ(report.findings.at(0).severity, Severity::kWarning);
}

// Starts from a game with nothing wrong: a stamp, a town news file and two plain players. Each
// test then spoils one thing, so a new default file here affects them all.
class EntryHazardsTest : public ::testing::Test {
 protected:
  EntryHazardsTest() {
    files.addFile("ghettime.dat", "0\r\n");
    files.addFile("bionews.dat", "");
    files.addFile("data/ghetto.dat", testing::plainPlayers(2));
  }
  // needs has to be filled before this call, since it decides whether a bad news file is a stop or
  // a warning. The pointer goes into report, so it lasts only until the report next changes.
  const Finding* run(const std::string& id) {
    findEntryHazards(files, probe, "/game/data", needs, report);
    return findingOf(report, id);
  }
  MemoryFileSystem files;
  MemoryProbe probe{files};
  RecordNeeds needs;
  CheckReport report;
};

TEST_F(EntryHazardsTest, ACleanDirectoryHasNothingButNotes) {
  run("");
  EXPECT_EQ(report.exitCode(), 0);
}

// Three names differ only in case. The exact lower-case name wins even though it comes last in
// byte order.
TEST_F(EntryHazardsTest, CaseTwinsNameTheOneTheNightUses) {
  files.addFile("data/GHETTO.DAT", "");
  files.addFile("data/Ghetto.dat", "");
  const Finding* twins = run("case-twins");
  ASSERT_NE(twins, nullptr);
  EXPECT_NE(twins->message.find("the night uses data/ghetto.dat"), std::string::npos)
      << twins->message;
}

// Upper-case letters come before lower-case ones in byte order, so GHETTO.DAT beats Ghetto.dat at
// the second letter: H is 0x48, h is 0x68.
TEST_F(EntryHazardsTest, WithoutTheExactNameTheFirstInByteOrderIsUsed) {
  files.remove("data/ghetto.dat");
  files.addFile("data/Ghetto.dat", testing::plainPlayers(1));
  files.addFile("data/GHETTO.DAT", testing::plainPlayers(1));
  const Finding* twins = run("case-twins");
  ASSERT_NE(twins, nullptr);
  EXPECT_NE(twins->message.find("the night uses data/GHETTO.DAT"), std::string::npos)
      << twins->message;
}

TEST_F(EntryHazardsTest, ANewsFileThatIsALinkStopsTheNightThatWritesIt) {
  probe.kinds["/game/data/robv1.dat"] = EntryType::kLink;
  probe.kinds["/game/data/robv2.dat"] = EntryType::kLink;
  needs.personalNews = {1};
  run("");
  int stops = 0, warnings = 0;
  for (const Finding& f : report.findings) {
    // The bool adds 0 or 1. A loop is needed because findingOf would show only the first of the
    // two findings with the id "link".
    stops += f.id == "link" && f.severity == Severity::kStop;
    warnings += f.id == "link" && f.severity == Severity::kWarning;
  }
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(warnings, 1);
}

// Raid news goes to robv2.dat in the game directory itself, unlike personal news under data/.
// Losing it does not end the night, so the severity is lower than for a personal file that is
// needed.
TEST_F(EntryHazardsTest, RaidLinesThatCannotBeWrittenAreLostWithoutAStop) {
  files.addDirectory("robv2.dat");
  needs.raidNews = {2};
  const Finding* raid = run("not-a-file");
  ASSERT_NE(raid, nullptr);
  EXPECT_EQ(raid->severity, Severity::kWarning);
  EXPECT_NE(raid->message.find("robv2.dat is a directory: what the night writes there is lost"),
            std::string::npos)
      << raid->message;
}

// Directories would be reported if these counted as news files. Twenty digits are more than a
// 16-bit player number can hold, and "robv-" has no digits at all.
TEST_F(EntryHazardsTest, NamesLikeNewsFilesThatNoPlayerNumberMakesAreLeftAlone) {
  files.addDirectory("data/robv99999999999999999999.dat");
  files.addDirectory("data/robv-.dat");
  run("");
  EXPECT_EQ(report.exitCode(), 0);
}

// Three unrelated problems in one run must each get a finding; only the lack of space, with 1,000
// bytes free, is a stop.
TEST_F(EntryHazardsTest, TheLockHeldFreeSpaceShortAndALeftover) {
  probe.lock = LockState::kHeld;
  probe.free = 1000;
  files.addFile("data/ghetto.$$$", "x");
  EXPECT_EQ(run("lock-held")->severity, Severity::kWarning);
  EXPECT_EQ(findingOf(report, "disk-full")->severity, Severity::kStop);
  EXPECT_EQ(findingOf(report, "leftover-temporary")->severity, Severity::kWarning);
}

TEST_F(EntryHazardsTest, FilesThisUserOrTheGamesOwnerCannotUse) {
  // The probe is asked by absolute path, while files are added by names relative to the game
  // directory, so both forms appear for the same file.
  probe.unwritable.insert("/game/ghettime.dat");
  probe.user = 0;
  files.setAccess("data/ghetto.dat", {0600, 0, 0});
  probe.accessLists.insert("/game/bionews.dat");
  const Finding* stamp = run("no-access");
  ASSERT_NE(stamp, nullptr);
  EXPECT_NE(stamp->message.find("ghettime.dat"), std::string::npos);
  EXPECT_EQ(stamp->severity, Severity::kStop);
  EXPECT_EQ(findingOf(report, "access-list")->severity, Severity::kWarning);
}

// The needs are set by hand, not derived from records. Without bionews.dat a certain promotion has
// nowhere to be announced, and the night would end there.
TEST_F(EntryHazardsTest, ACertainPromotionWithoutTownNewsStops) {
  files.remove("bionews.dat");
  needs.promotionCertain = needs.promotionPossible = true;
  EXPECT_EQ(run("town-news-missing")->severity, Severity::kStop);
}

// The night on the copy in memory foresees what the same night then does on the disk.
TEST(RehearsedNightTest, ForeseesTheStopOfTheRealNight) {
  // Leaves out bionews.dat on purpose: Climber's score of 5000 earns a promotion whose
  // announcement needs that file.
  const auto makeGame = [](MemoryFileSystem& files) {
    PlayerRecord climber = testing::npc("Climber", 2);
    climber.setScore(5000);
    files.addFile("data/ghetto.dat",
                  testing::recordBytes({testing::human("A", 1), testing::human("B", 3), climber}));
    files.addFile("ghettime.dat", "0\r\n");
  };
  MemoryFileSystem disk, real;
  makeGame(disk);
  makeGame(real);
  testing::FixedClock clock;
  MemoryProbe probe{disk};
  CheckReport report;
  rehearseNight(disk, probe, clock, report);
  const Finding* stop = findingOf(report, "night-stops");
  ASSERT_NE(stop, nullptr);
  // Code 2 is the Pascal runtime error for a file not found. The stop is at record 3 because
  // Climber is third in the file, although his player number is 2.
  EXPECT_EQ(figure(*stop, "stopCode"), 2);
  EXPECT_EQ(figure(*stop, "stopRecord"), 3);
  EXPECT_NE(stop->message.find("\"Climber\", player 2"), std::string::npos) << stop->message;

  testing::RecordingConsole console;
  SeededRandom random;
  Services services{console, clock, real, random};
  try {
    std::ostringstream log;
    runDailyGate(services, log);
    // Reached only if the real night runs to its end, which would mean that the rehearsal foretold
    // a stop that never came.
    ADD_FAILURE() << "the night completed";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), 2);
    EXPECT_NE(stop->message.find(error.location()), std::string::npos) << error.location();
  }
  // The rehearsal got as far as the stop without changing the stamp on the disk it was given.
  EXPECT_EQ(disk.contents("ghettime.dat"), "0\r\n");
}

// The rehearsal's new player file is as large as the player file: the check follows it, tallying
// its records as they are written, and tells the same night as a view that holds it all.
TEST(RehearsedNightTest, TellsTheSameNightWhetherTheNewPlayerFileIsHeldOrFollowed) {
  MemoryFileSystem disk;
  // Each named player feeds one of the figures checked at the end: interest, a thief on his last
  // day, a boss who stays, a boss whose score of -5 is below the mark of 0, a prostitute at work,
  // and a promotion.
  PlayerRecord saver = testing::human("Saver", 1);
  saver.setSafeGold(real6FromText("1000"));
  PlayerRecord thief = testing::human("Sly", 2);
  thief.setThiefDaysLeft(1);
  thief.setHasThief(1);
  PlayerRecord boss = testing::human("Vito", 3);
  boss.setIsBoss(1);
  PlayerRecord fallen = testing::human("Fallen", 4);
  fallen.setIsBoss(1);
  fallen.setScore(-5);
  PlayerRecord pimp = testing::human("Pimp", 5);
  pimp.setHasProstitute(1);
  pimp.setProstituteNightsLeft(2);
  PlayerRecord climber = testing::npc("Climber", 6);
  climber.setScore(5000);
  std::vector<PlayerRecord> players = {saver, thief, boss, fallen, pimp, climber};
  // Adds players 7 to 2999, which is 2,993 records; with the six above that makes the 2,999 the
  // report must name. The trailing "part" is no full record and is not counted.
  for (std::int16_t n = 7; n < 3000; ++n) players.push_back(testing::npc("N", n));
  disk.addFile("data/ghetto.dat", testing::recordBytes(players) + "part");
  disk.addFile("data/boss.dat", "Mark\r\n0\r\n");
  disk.addFile("ghettime.dat", "0\r\n");
  disk.addFile("bionews.dat", "old town news\r\n");
  disk.addFile("data/robv1.dat", "old news\r\n\x1a junk");
  testing::FixedClock clock;
  MemoryProbe probe{disk};

  CheckReport followed, held;
  rehearseNight(disk, probe, clock, followed);
  // This overload takes the caller's view, which keeps the new player file whole, while the
  // shorter call follows the file as it is written. The two reports must be the same text.
  OverlayFileSystem view(disk, probe, kRehearsalReadPiece);
  rehearseNight(disk, probe, view, clock, held);
  std::ostringstream followedText, heldText;
  writeTextReport(followed, false, followedText);
  writeTextReport(held, false, heldText);
  EXPECT_EQ(followedText.str(), heldText.str());
  for (const char* told :
       {"2999 records written back", "1 player credited interest", "1 thief at work (1 stopping)",
        "1 prostitute at work", "1 boss keeps the title; \"Fallen\" is dethroned", "of 1 NPC"}) {
    EXPECT_NE(followedText.str().find(told), std::string::npos) << told << "\n"
                                                                << followedText.str();
  }
}

// The night's figures count what happened: a haul and lays that wrap their 32-bit counts, a
// player paid interest too small to show in the safe (a notice all the same), and a notice into a
// news file whose end-of-file mark cut old lines away.
TEST(RehearsedNightTest, CountsTheNightsEventsWhereCountsWrapAndMarksCutOldLines) {
  PlayerRecord saver = testing::human("Saver", 1);
  saver.setSafeGold(real6FromText("1000"));
  PlayerRecord penny = testing::human("Penny", 2);
  penny.setSafeGold(Real6{{1, 0, 0, 0, 0, 0}});  // the least amount: its interest is below it
  PlayerRecord thief = testing::human("Sly", 3);
  thief.setThiefDaysLeft(1);
  thief.setHasThief(1);
  // The largest signed 32-bit number: one more kill wraps it to -2147483648, and a plain
  // subtraction of before from after would give -4294967295. The figure must be the number of
  // kills tonight.
  thief.setKills(2147483647);
  PlayerRecord pimp = testing::human("Pimp", 4);
  pimp.setHasProstitute(1);
  pimp.setProstituteNightsLeft(2);
  pimp.setLays(2147483647);
  // Builds a fresh disk on each call, so the two runs differ in nothing but the old news in
  // data/robv1.dat.
  const auto figures = [&](const std::string& oldNews) {
    MemoryFileSystem disk;
    disk.addFile("data/ghetto.dat", testing::recordBytes({saver, penny, thief, pimp}));
    disk.addFile("ghettime.dat", "0\r\n");
    disk.addFile("bionews.dat", "");
    disk.addFile("data/robv1.dat", oldNews);
    testing::FixedClock clock;
    MemoryProbe probe{disk};
    CheckReport report;
    rehearseNight(disk, probe, clock, report);
    std::ostringstream json, text;
    writeJsonReport(report, json);
    writeTextReport(report, false, text);
    return std::make_pair(json.str(), text.str());
  };
  const auto [plainJson, plainText] = figures("old news\r\n");
  // Three line ends follow the end-of-file mark and vanish when the night cuts the file there.
  // Counting lines as after minus before would come out 3 too low, so the result must equal the
  // plain run's.
  const auto [markedJson, markedText] = figures("old news\r\n\x1a\r\n\r\n\r\n");
  EXPECT_EQ(testing::figureOf(markedJson, "night-notices", "noticeLines"),
            testing::figureOf(plainJson, "night-notices", "noticeLines"))
      << "the lines the mark's cut took away are taken off the night's";
  EXPECT_GT(testing::figureOf(plainJson, "night-notices", "noticeLines"), 0);
  // Saver and Penny both count, though Penny's interest is too small to change her balance: the
  // figure counts credits and not changed amounts.
  EXPECT_EQ(testing::figureOf(plainJson, "night-interest", "interestPlayers"), 2) << plainText;
  EXPECT_EQ(testing::figureOf(plainJson, "night-thieves", "thieves"), 1);
  // The patterns accept a minus sign so that a wrapped count is caught as a number and fails the
  // range check below, not the search.
  for (const char* figure : {R"((-?\d+) kills for human players)", R"((-?\d+) lays?\b)"}) {
    std::smatch found;
    ASSERT_TRUE(std::regex_search(plainText, found, std::regex(figure))) << plainText;
    const long long n = std::stoll(found[1]);
    EXPECT_GE(n, 0) << found[0] << " wrapped";
    EXPECT_LT(n, 1000) << found[0] << " wrapped";
  }
}

// ---- A journal of last night's news waiting ----------------------------------------------------

const std::string kJournal = "/game/ghetto.jnl";
const std::string kPlayers = "/game/data/ghetto.dat";

// Two savers, whose interest brings a treasury notice each night.
std::string savers() {
  PlayerRecord first = testing::human("Saver", 1);
  first.setSafeGold(real6FromText("1000"));
  PlayerRecord second = testing::human("Hoarder", 2);
  second.setSafeGold(real6FromText("5000"));
  PlayerRecord third = testing::human("Saver's Twin", 1);  // a second notice to the first's file
  third.setSafeGold(real6FromText("2000"));
  return testing::recordBytes({first, second, third});
}

// A missing or unreadable journal fails the expectation and then becomes an empty one, so callers
// must still check the entries before they rely on them.
StoredJournal storedJournal(const MemoryFileSystem& files) {
  const std::optional<StoredJournal> stored = parseJournal(files.contents(kJournal).value_or(""));
  EXPECT_TRUE(stored.has_value());
  return stored.value_or(StoredJournal{});
}

// A game whose night of 4 March replaced the player file and was stopped before its news landed:
// the landing's first write, to data/robv1.dat (which holds old news), failed, and data/robv2.dat
// is as the landing created it, empty. On 5 March, the check's day, the night is due again. In
// pieces, the night held none of its news: data/robv1.dat's two notices are two pieces.
void leaveJournal(MemoryFileSystem& files, bool inPieces = false) {
  files.addDirectory("/game/data");
  files.addFile("ghettime.dat", "0\r\n");
  files.addFile("bionews.dat", "");
  files.addFile("data/robv1.dat", "old news\r\n");
  files.addFile(kPlayers, savers());
  // Wraps the same files, so everything written before the failing call stays in them. That is
  // what leaves a replaced player file next to a journal that never landed.
  testing::FaultyFileSystem stopped(files);
  stopped.failOn("data/robv1.dat", "write", error_code::kDiskWrite);
  testing::RecordingConsole console;
  // One day before the default clock's 5 March 2024, so that the stamp this night writes is out of
  // date when the check runs.
  testing::FixedClock clock({2024, 3, 4}, {21, 7, 30, 50});
  SeededRandom random;
  Services services{console, clock, stopped, random};
  std::ostringstream errors;
  EXPECT_EQ(runProgram(services, errors, inPieces ? NewsLimits{0, 1} : NewsLimits{}),
            error_code::kDiskWrite)
      << errors.str();
  // A failed ASSERT returns only from this helper and not from the test that called it, and it
  // needs the helper to return void.
  ASSERT_TRUE(files.fileExists(kJournal));
  // Three notices go to two files. Held until the commit, they make one entry per file, 2; put
  // away in pieces, player 1's two notices stay apart and make 3.
  ASSERT_EQ(storedJournal(files).night.entries.size(), inPieces ? 3u : 2u);
  ASSERT_EQ(files.contents("data/robv2.dat"), "");
}

// Every file of the disk with its bytes.
std::map<std::string, std::string> filesOf(const MemoryFileSystem& disk) {
  // A map sorted by path, so two disks can be compared with a single ==.
  std::map<std::string, std::string> files;
  for (const std::string& path : disk.filePaths()) files[path] = disk.contents(path).value_or("");
  return files;
}

// Every file as the view leaves the disk: what it kept, the disk's bytes for the rest.
std::map<std::string, std::string> filesOf(const MemoryFileSystem& disk, OverlayFileSystem& view) {
  std::map<std::string, std::string> files = filesOf(disk);
  for (const auto& [path, kept] : view.kept()) {
    // An entry that no longer exists stands for a deletion, so the disk's copy is taken out and
    // not left showing through.
    if (kept.exists) {
      std::string bytes(static_cast<std::size_t>(kept.contents->size()), '\0');
      std::size_t got = 0;
      EXPECT_EQ(
          view.readKept(kept, 0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), got),
          0)
          << path;
      // Cut to the bytes actually read, so a short read shows up as a difference in length and not
      // as zero bytes at the end.
      files[path] = bytes.substr(0, got);
    } else {
      files.erase(path);
    }
  }
  return files;
}

// Printed when an expected finding is missing, to show which ids came instead.
std::string idsOf(const CheckReport& report) {
  std::string ids;
  for (const Finding& finding : report.findings) ids += finding.id + " ";
  return ids;
}

// What becomes of the journal after the stopped night, and what the check must say of it.
struct Waiting {
  // Also becomes part of the test's name, so it must be unique in the table and made only of
  // letters and digits.
  const char* label;
  std::function<void(MemoryFileSystem&)> since;  // done to the game after the stopped night
  const char* id;
  Severity severity;
  std::vector<std::string> told;  // in the finding's message
};

// GoogleTest finds this by argument lookup and prints the label; without it, it would dump the raw
// bytes of the struct.
void PrintTo(const Waiting& waiting, std::ostream* out) {
  *out << waiting.label;
}

const Waiting kWaiting[] = {
    {"LandsInTheNightsFiles",
     [](MemoryFileSystem&) {},
     "journal-lands",
     Severity::kFine,
     {"the next start lands it first, in data/robv1.dat (", "data/robv2.dat ("}},
    {"DropsTheNewsOfAFileThatCannotTakeIt",
     [](MemoryFileSystem& files) { files.setReadOnly("data/robv1.dat"); },
     "journal-drops",
     Severity::kWarning,
     {"drops last night's news for 1 file that cannot take it: data/robv1.dat (error 5; "}},
    {"PlayerFileRestoredFromBeforeTheNight",
     [](MemoryFileSystem& files) {
       // Puts back the players from before the night and gives the file another identity, so that
       // it looks like a restored copy and not the file the night left.
       files.addFile(kPlayers, savers());
       files.setIdentity(kPlayers, 12345);
     },
     "journal-not-the-nights",
     Severity::kFine,
     {"never replaced the player file", "for 2 files ("}},
    {"PlayerFileThatCannotBeTold",
     [](MemoryFileSystem& files) {
       // These records match neither the state before the night nor the one after it, and the
       // identity differs too, so there is nothing to decide by.
       files.addFile(kPlayers,
                     testing::recordBytes({testing::human("Other", 1), testing::npc("Else", 2)}));
       files.setIdentity(kPlayers, 12345);
     },
     "journal-cannot-tell",
     Severity::kWarning,
     {"cannot be told", "drops the news it holds for 2 files ("}},
    {"CutShortWhileTheNightWroteIt",
     [](MemoryFileSystem& files) {
       const std::string whole = journalBytes(storedJournal(files).night);
       // One missing byte at the end is enough to make the journal not whole.
       files.addFile(kJournal, whole.substr(0, whole.size() - 1));
     },
     "journal-not-whole",
     Severity::kFine,
     {"cut short"}},
    {"NamesAFileNoNightWrites",
     [](MemoryFileSystem& files) {
       NightJournal night = storedJournal(files).night;
       JournalEntry planted = night.entries.at(0);
       // The leading zero is the fault: player 1's file is robv1.dat. The planted entry adds a
       // third file name to the two real ones, hence "3 files", in pieces too, where there are
       // four entries.
       planted.name = "robv01.dat";
       night.entries.push_back(planted);
       files.addFile(kJournal, journalBytes(night));
     },
     "journal-not-trusted",
     Severity::kWarning,
     {"no night does", "for 3 files ("}},
    {"WrittenByAnotherUser",
     [](MemoryFileSystem& files) {
       files.setAccess(kJournal, {0644, 65534, 65534});
     },
     "journal-not-trusted",
     Severity::kWarning,
     {"is no night's of this game (its owner is user 65534, its mode 0644)", "erases it unread"}},
    {"LargerThanAnyNightOfThePlayerFile",
     [](MemoryFileSystem& files) {
       // The first entry's length, past any night's.
       std::string head = files.contents(kJournal)->substr(0, kJournalMark.size() + 9);
       // Overwrites the eight length bytes and leaves the single byte between them and the mark,
       // so only the claimed size is beyond belief.
       for (std::size_t i = 0; i < 8; ++i) head[kJournalMark.size() + 1 + i] = '\x7f';
       files.addFile(kJournal, head);
     },
     "journal-too-large",
     Severity::kWarning,
     {"more than any night of this player file writes (at most ", "erases it unread"}},
};

// Each case with the night's news held until the commit, and with it put away in pieces.
class WaitingJournalTest : public ::testing::TestWithParam<std::tuple<Waiting, bool>> {
 protected:
  static const Waiting& waiting() { return std::get<0>(GetParam()); }
};

// The check tells what the next start does with the journal, and its night on the copy begins as
// that start begins: the same files as a real start leaves them, on a disk it never wrote.
TEST_P(WaitingJournalTest, IsForeseenAsTheNextStartFinishesIt) {
  MemoryFileSystem disk, real;
  // The same steps run on both games, so a case's change must have the same effect each time it is
  // applied.
  for (MemoryFileSystem* game : {&disk, &real}) {
    leaveJournal(*game, std::get<1>(GetParam()));
    waiting().since(*game);
  }
  // Taken before the rehearsal, to prove afterwards that the disk itself was not written.
  const auto before = filesOf(disk);
  MemoryProbe probe{disk};
  testing::FixedClock clock;  // 5 March
  // Kept by the test so that the files the rehearsal would have left can be read out of it at the
  // end.
  OverlayFileSystem view(disk, probe, kRehearsalReadPiece);
  CheckReport report;
  rehearseNight(disk, probe, view, clock, report);

  const Finding* finding = findingOf(report, waiting().id);
  ASSERT_NE(finding, nullptr) << idsOf(report);
  EXPECT_EQ(finding->part, CheckPart::kNight);
  EXPECT_EQ(finding->severity, waiting().severity);
  for (const std::string& told : waiting().told)
    EXPECT_NE(finding->message.find(told), std::string::npos) << told << "\n" << finding->message;
  EXPECT_EQ(filesOf(disk), before);

  testing::RecordingConsole console;
  SeededRandom random;
  Services services{console, clock, real, random};
  std::ostringstream errors;
  runProgram(services, errors);
  EXPECT_FALSE(real.fileExists(kJournal)) << errors.str();
  // Compares every file by name and content, so the landing of the old news and the new night's
  // own writes must both agree.
  EXPECT_EQ(filesOf(disk, view), filesOf(real));
}

// Eight cases, each run with and without pieces, make 16 tests. The suffix keeps the two names of
// a case apart, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Journals, WaitingJournalTest,
                         ::testing::Combine(::testing::ValuesIn(kWaiting), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) ? "InPieces" : "");
                         });

// A start that cannot take the lock on a day whose night already ran ends before it finishes last
// night: the journal waits for a start that can, and the check's rehearsal, which goes through
// the same start, foresees no landing.
TEST(RehearsedNightTest, ALockRefusedOnADayDoneLeavesLastNightsJournalAsAStartDoes) {
  MemoryFileSystem disk, real;
  for (MemoryFileSystem* game : {&disk, &real}) {
    leaveJournal(*game);
    // The stopped night may have left a lock file, which must go before a directory can take its
    // name.
    game->remove("/game/nightly.lck");
    game->addDirectory("/game/nightly.lck");    // no lock can be taken on it
    game->addFile("ghettime.dat", "2032\r\n");  // 5 March's, the check's day
  }
  MemoryProbe probe{disk};
  testing::FixedClock clock;
  // The stamp's sum 2024 + 3 + 5 = 2032 says the day is done, and the date must agree, or the
  // stamp could pass for another day with the same sum.
  probe.modified["/game/ghettime.dat"] = clock.date;
  OverlayFileSystem view(disk, probe, kRehearsalReadPiece);
  CheckReport report;
  rehearseNight(disk, probe, view, clock, report);
  EXPECT_EQ(findingOf(report, "journal-lands"), nullptr) << idsOf(report);

  testing::RecordingConsole console;
  SeededRandom random;
  Services services{console, clock, real, random};
  std::ostringstream errors;
  // Being refused the lock is no error on a day already done, so the program ends with 0.
  EXPECT_EQ(runProgram(services, errors), 0) << errors.str();
  EXPECT_TRUE(real.fileExists(kJournal)) << "a start without the lock lands nothing";
}

// A journal the disk cannot read stops the start before its gate, and the check says so.
TEST(RehearsedNightTest, ForeseesAStartThatStopsLandingLastNightsNews) {
  MemoryFileSystem disk, real;
  leaveJournal(disk);
  leaveJournal(real);
  // Wrapped only after leaveJournal has finished, since that helper reads the journal itself and
  // would fail on the fault.
  testing::FaultyFileSystem faultyDisk(disk), faultyReal(real);
  for (testing::FaultyFileSystem* faulty : {&faultyDisk, &faultyReal})
    faulty->failOn(kJournal, "read", error_code::kDiskRead);
  MemoryProbe probe{disk};
  testing::FixedClock clock;
  CheckReport report;
  rehearseNight(faultyDisk, probe, clock, report);
  const Finding* stop = findingOf(report, "night-stops");
  ASSERT_NE(stop, nullptr) << idsOf(report);
  EXPECT_EQ(figure(*stop, "stopCode"), error_code::kDiskRead);
  EXPECT_NE(stop->message.find("as it finishes last night's journal ghetto.jnl with"),
            std::string::npos)
      << stop->message;

  testing::RecordingConsole console;
  SeededRandom random;
  Services services{console, clock, faultyReal, random};
  std::ostringstream errors;
  EXPECT_EQ(runProgram(services, errors), error_code::kDiskRead);
  EXPECT_NE(errors.str().find("Runtime error 100 at read /game/ghetto.jnl."), std::string::npos)
      << errors.str();
  // The finding must quote the very line the real start prints, so that a reader can recognise it
  // when it appears.
  EXPECT_NE(stop->message.find("\"Runtime error 100 at read /game/ghetto.jnl.\""),
            std::string::npos)
      << stop->message;
}

TEST(JsonTextTest, EscapesWhatJsonMustAndKeepsUtf8) {
  EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(jsonString("\n\r\t\x01\x1b\x7f"), "\"\\n\\r\\t\\u0001\\u001b\\u007f\"");
  EXPECT_EQ(jsonString("caf\xc3\xa9 \xe2\x82\xac"), "\"caf\xc3\xa9 \xe2\x82\xac\"");
  // Bytes that are no UTF-8: a lone high byte, an overlong form, a surrogate, a cut sequence.
  EXPECT_EQ(jsonString("\xff\xc0\xaf\xed\xa0\x80\xe2\x82"),
            "\"\\u00ff\\u00c0\\u00af\\u00ed\\u00a0\\u0080\\u00e2\\u0082\"");
}

// Adds one finding of each severity in rising order and reads the exit code after each: 0, 1, 2.
TEST(CheckReportTest, TheExitCodeAndBothFormsCarryEveryFinding) {
  CheckReport report;
  // The escape character in the path must reach the text report as the visible characters \x1b, or
  // a directory name could send commands to the terminal.
  report.directory = "/game\x1b";
  report.moment = "2024-03-05 21:07:30";
  report.add(CheckPart::kGate, Severity::kFine, "due", "due");
  EXPECT_EQ(report.exitCode(), 0);
  report.add(CheckPart::kHazards, Severity::kWarning, "gold-cap", "rich \"x\"", "nothing",
             {{"records", 3}});
  EXPECT_EQ(report.exitCode(), 1);
  report.add(CheckPart::kNight, Severity::kStop, "night-stops", "stops");
  EXPECT_EQ(report.exitCode(), 2);
  std::ostringstream text, colored, json;
  writeTextReport(report, false, text);
  writeTextReport(report, true, colored);
  writeJsonReport(report, json);
  EXPECT_EQ(text.str().find('\x1b'), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("/game\\x1b"), std::string::npos);
  // Severity words are padded to eight columns so that the messages line up, and the consequence
  // follows the message after an arrow.
  EXPECT_NE(text.str().find("  warning rich \"x\" -> nothing\n"), std::string::npos);
  // Code 91 turns on bright red and 39 restores the default colour before the message, so only the
  // severity word is coloured.
  EXPECT_NE(colored.str().find("\x1b[91mstop    \x1b[39mstops"), std::string::npos)
      << colored.str();
  EXPECT_TRUE(testing::isOneJsonObject(json.str())) << json.str();
  EXPECT_EQ(testing::severityOf(json.str(), "gold-cap"), "warning");
  EXPECT_EQ(testing::figureOf(json.str(), "gold-cap", "records"), 3);
  EXPECT_NE(json.str().find("\"exitCode\":2"), std::string::npos);
}

}  // namespace
}  // namespace ghetto
