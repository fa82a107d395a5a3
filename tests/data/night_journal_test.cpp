#include "data/night_journal.hpp"

#include <gtest/gtest.h>

#include <string>

#include "doubles/memory_file_system.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

const std::string kNews = "/game/data/robv3.dat";
const std::string kNotice = "`903/05/2024`5:`2\r\n`2Your thief transferred [`f4`2] kill(s).\r\n";

NightJournal sampleJournal() {
  NightJournal journal;
  journal.playerFile = {0x0123456789abcdefu, 42};
  journal.entries.push_back({kNews, true, false, 0, 30, kNotice});
  journal.entries.push_back({"wall.dat", false, false, 253, 506, std::string(253, '\x01')});
  journal.entries.push_back({"robv2.dat", false, true, 0, 0, std::string("a\0\x1a\r\n", 5)});
  return journal;
}

TEST(NightJournalTest, AStoredJournalReadsBackAsItWas) {
  const NightJournal journal = sampleJournal();
  EXPECT_EQ(parseJournal(journalBytes(journal)), journal);
  EXPECT_EQ(parseJournal(journalBytes(NightJournal{})), NightJournal{});
}

// A journal cut short by a stop or a power cut while it was written, or overwritten by anything
// else, is no journal: the night it belonged to never replaced the player file.
TEST(NightJournalTest, AJournalCutShortOrChangedAnywhereIsNotWhole) {
  const std::string bytes = journalBytes(sampleJournal());
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(parseJournal(bytes.substr(0, size))) << "cut to " << size << " bytes";
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_FALSE(parseJournal(changed)) << "byte " << at << " changed";
  }
  EXPECT_FALSE(parseJournal(bytes + "x"));
}

// ---- Landing ------------------------------------------------------------------------------------

struct Landing {
  const char* name;
  std::optional<std::string> before;  // the file before the landing; none: missing
  JournalEntry entry;
  std::string after;
  bool writes;  // whether the landing had anything left to write
};

void PrintTo(const Landing& landing, std::ostream* out) {
  *out << landing.name;
}

const std::string kOld = "`5[`oPersonal News`5]\r\n\r\nold news\r\n";

class LandingTest : public ::testing::TestWithParam<Landing> {};

TEST_P(LandingTest, TheFileEndsAsTheNightLeavesItWhateverLandedBefore) {
  const Landing& landing = GetParam();
  MemoryFileSystem files("/game");
  files.addDirectory("/game/data");
  if (landing.before) files.addFile(landing.entry.path, *landing.before);
  landEntry(files, landing.entry);
  EXPECT_EQ(files.contents(landing.entry.path).value_or("<missing>"), landing.after);
  bool wrote = false;
  for (const std::string& line : files.log()) wrote = wrote || line.rfind("write ", 0) == 0;
  EXPECT_EQ(wrote, landing.writes);
  EXPECT_EQ(files.openFiles(), 0);

  // Landing it again changes nothing: a start after a kill may find any of these states.
  files.clearLog();
  landEntry(files, landing.entry);
  EXPECT_EQ(files.contents(landing.entry.path).value_or("<missing>"), landing.after);
  for (const std::string& line : files.log()) EXPECT_NE(line.rfind("write ", 0), 0u) << line;
}

const std::size_t kOldSize = kOld.size();
const std::string kWallEntry(253, '\x07');

INSTANTIATE_TEST_SUITE_P(
    Entries, LandingTest,
    ::testing::Values(
        Landing{
            "NotLandedYet", kOld, {kNews, true, false, 0, kOldSize, kNotice}, kOld + kNotice, true},
        // The night cut the character 26 off; the landing does so as the append would.
        Landing{"EndOfFileMarkCut",
                kOld + "\x1a",
                {kNews, true, false, 0, kOldSize, kNotice},
                kOld + kNotice,
                true},
        Landing{"EndOfFileMarkWithBytesAfterIt",
                kOld + "\x1a" + "junk",
                {kNews, true, false, 0, kOldSize, kNotice},
                kOld + kNotice,
                true},
        Landing{"LandedBefore",
                kOld + kNotice,
                {kNews, true, false, 0, kOldSize, kNotice},
                kOld + kNotice,
                false},
        // A landing cut short: the rest follows, nothing twice.
        Landing{"PartlyLanded",
                kOld + kNotice.substr(0, 10),
                {kNews, true, false, 0, kOldSize, kNotice},
                kOld + kNotice,
                true},
        // The game wrote to the file after the landing: still landed.
        Landing{"LandedAndWrittenAfter",
                kOld + kNotice + "read by the game\r\n",
                {kNews, true, false, 0, kOldSize, kNotice},
                kOld + kNotice + "read by the game\r\n",
                false},
        // The game wrote to the file since the night: the notice follows its lines.
        Landing{"WrittenByTheGameMeanwhile",
                kOld + "the game's line\r\n",
                {kNews, true, false, 0, kOldSize, kNotice},
                kOld + "the game's line\r\n" + kNotice,
                true},
        Landing{"CreatedByTheNight",
                std::nullopt,
                {kNews, true, true, 0, 0, kOld + kNotice},
                kOld + kNotice,
                true},
        Landing{"CreatedEmpty", std::nullopt, {kNews, true, true, 0, 0, ""}, "", false},
        Landing{"CreatedAndPartlyLanded",
                kOld.substr(0, 7),
                {kNews, true, true, 0, 0, kOld + kNotice},
                kOld + kNotice,
                true},
        // A wall entry goes after the last whole entry, over an incomplete tail.
        Landing{"WallOverAnIncompleteTail",
                kWallEntry + "half",
                {"/game/wall.dat", false, false, 253, 253, std::string(253, '\x09')},
                kWallEntry + std::string(253, '\x09'),
                true},
        Landing{"WallLandedBefore",
                kWallEntry + std::string(253, '\x09'),
                {"/game/wall.dat", false, false, 253, 253, std::string(253, '\x09')},
                kWallEntry + std::string(253, '\x09'),
                false},
        // A missing file the night may not create, landing unchecked: dropped.
        Landing{"WallMissing",
                std::nullopt,
                {"/game/wall.dat", false, false, 253, 0, std::string(253, '\x09')},
                "<missing>",
                false}),
    [](const ::testing::TestParamInfo<Landing>& info) { return std::string(info.param.name); });

TEST(LandingFailureTest, ACheckedEntryStopsWithTheReportOfItsFile) {
  MemoryFileSystem files("/game");
  const JournalEntry town{"bionews.dat", true, false, 0, 0, "news\r\n"};
  try {
    landEntry(files, town);
    ADD_FAILURE() << "no RuntimeError";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kFileNotFound);
    EXPECT_EQ(error.location(), "append /game/bionews.dat");
  }
  files.addDirectory("/game/data/robv3.dat");
  try {
    landEntry(files, {kNews, true, true, 0, 0, kNotice});
    ADD_FAILURE() << "no RuntimeError";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kAccessDenied);
    EXPECT_EQ(error.location(), "append " + kNews);
  }
  EXPECT_EQ(files.openFiles(), 0);
}

// Bytes a stopped landing wrote may not have reached the disk: landing them again syncs them.
TEST(LandingTest, AFileThatHadLandedBeforeIsSyncedAgain) {
  MemoryFileSystem files("/game");
  files.addFile(kNews, "old\r\n" + kNotice);
  landEntry(files, {kNews, true, false, 0, 5, kNotice});
  EXPECT_EQ(files.contents(kNews), "old\r\n" + kNotice);
  bool synced = false;
  for (const std::string& line : files.log()) synced = synced || line == "sync " + kNews;
  EXPECT_TRUE(synced);
}

TEST(LandingFailureTest, AnUncheckedEntryThatCannotLandIsDropped) {
  MemoryFileSystem files("/game");
  files.addDirectory("/game/robv2.dat");
  EXPECT_NO_THROW(landEntry(files, {"robv2.dat", false, true, 0, 0, "line\r\n"}));
  EXPECT_TRUE(files.isDirectory("/game/robv2.dat"));
}

}  // namespace
}  // namespace ghetto
