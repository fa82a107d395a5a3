#include "commit/staged_news.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commit/night_journal.hpp"
#include "data/news_files.hpp"
#include "doubles/memory_file_system.hpp"
#include "platform/record_file.hpp"
#include "platform/runtime_error.hpp"
#include "support/land_staged.hpp"
#include "support/thrown_by.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

const std::string kNews = "/game/data/robv3.dat";
const std::string kRaid = "robv2.dat";
constexpr std::size_t kRecord = 8;

std::map<std::string, std::string> filesOf(const MemoryFileSystem& memory) {
  std::map<std::string, std::string> files;
  for (const std::string& path : memory.filePaths()) files[path] = *memory.contents(path);
  return files;
}

// What the night's steps write, the way they write it.
using Steps = std::function<void(FileSystem&)>;

void personalNotices(FileSystem& files) {
  ensureNewsFile(files, kNews, true);
  appendNotice(files, kNews, {"first notice", "its second line"});
  ensureNewsFile(files, kNews, false);
  CheckedTextWriter notice = openNotice(files, kNews);
  notice.writeLine("second notice");
  notice.close();
}

void raidLines(FileSystem& files) {
  appendLine(files, "raided", kRaid);
  appendLine(files, "evicted", kRaid);
}

void townNews(FileSystem& files) {
  appendNotice(files, "bionews.dat", {"heading", "promoted", "rule"});
}

void wallEntry(FileSystem& files) {
  RecordFile wall(kRecord);
  if (wall.open(files, "wall.dat", OpenMode::kReadWrite) != 0) return;
  std::uint64_t count = 0;
  const std::uint8_t entry[kRecord] = {1, 2, 3, 4, 5, 6, 7, 8};
  if (wall.recordCount(count) == 0 && wall.seekRecord(count) == 0) wall.writeNext(entry);
  wall.close();
}

void allOfThem(FileSystem& files) {
  wallEntry(files);
  personalNotices(files);
  raidLines(files);
  townNews(files);
}

struct Game {
  const char* name;
  std::map<std::string, std::string> files;
};

void PrintTo(const Game& game, std::ostream* out) {
  *out << game.name;
}

MemoryFileSystem gameOf(const Game& game) {
  MemoryFileSystem files("/game");
  files.addDirectory("/game/data");
  for (const auto& [path, contents] : game.files) files.addFile(path, contents);
  return files;
}

class StagedNewsTest : public ::testing::TestWithParam<Game> {};

// Written through the stage, the files stay as they were; landed, they are byte for byte what the
// same steps write straight to the files.
TEST_P(StagedNewsTest, LandsExactlyWhatTheStepsWouldHaveWritten) {
  MemoryFileSystem direct = gameOf(GetParam());
  allOfThem(direct);

  MemoryFileSystem staged = gameOf(GetParam());
  const auto before = filesOf(staged);
  StagedNews news(staged);
  allOfThem(news);
  EXPECT_EQ(filesOf(staged), before) << "the stage wrote to the disk";
  EXPECT_EQ(staged.openFiles(), 0);

  EXPECT_TRUE(testing::landStaged(staged, news).empty());
  EXPECT_EQ(filesOf(staged), filesOf(direct));
}

const std::string kOld = "`5[`oPersonal News`5]\r\n\r\nold news\r\n";

INSTANTIATE_TEST_SUITE_P(
    Games, StagedNewsTest,
    ::testing::Values(
        Game{"NoFilesYet", {{"/game/bionews.dat", ""}}},
        Game{"OldNews",
             {{kNews, kOld},
              {"/game/robv2.dat", "old raid\r\n"},
              {"/game/bionews.dat", "town\r\n"},
              {"/game/wall.dat", "ABCDEFGH"}}},
        Game{"EndOfFileMarks",
             {{kNews, kOld + "\x1a"},
              {"/game/robv2.dat", "old raid\r\n\x1a\x1a"},
              {"/game/bionews.dat", "town\r\n\x1a" + std::string(40, 'x')},
              {"/game/wall.dat", "ABCDEFGHabc"}}},
        // A mark near the start of the last 128 bytes: the second append of a
        // night looks back across the first one's cut, at old bytes again.
        Game{"EndOfFileMarkSeenAgainByTheSecondAppend",
             {{kNews, std::string(10, 'n') + "\x1a" + std::string(124, 'x')},
              {"/game/robv2.dat", std::string(10, 'r') + "\x1a" + std::string(124, 'x')},
              {"/game/bionews.dat", ""}}},
        // A mark further back than the last 128 bytes stays.
        Game{"EndOfFileMarkOutOfReach",
             {{kNews, "\x1a" + std::string(200, 'n') + "\r\n"}, {"/game/bionews.dat", ""}}}),
    [](const ::testing::TestParamInfo<Game>& info) { return std::string(info.param.name); });

// The changes are handed over once: the stage forgets every file, so a later write through it
// starts again from the file on the disk.
TEST(StagedNewsTakeTest, TakingTheChangesEmptiesTheStage) {
  MemoryFileSystem files("/game");
  files.addDirectory("/game/data");
  files.addFile(kNews, kOld);
  StagedNews news(files);
  appendNotice(news, kNews, {"first"});
  raidLines(news);

  std::vector<StagedNews::Change> changes = news.takeChanges();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].path, kNews);
  EXPECT_EQ(changes[0].keep, kOld.size());
  EXPECT_EQ(changes[0].bytes, "first\r\n");
  EXPECT_FALSE(changes[0].created);
  EXPECT_EQ(changes[1].path, kRaid);
  EXPECT_EQ(changes[1].creation, "raided\r\n");
  EXPECT_EQ(changes[1].bytes, "evicted\r\n");
  EXPECT_TRUE(changes[1].created);
  EXPECT_FALSE(news.hasChanges());
  EXPECT_TRUE(news.takeChanges().empty());
  EXPECT_FALSE(news.fileExists(kRaid)) << "the raid file was only ever staged";

  files.addFile(kNews, kOld + changes[0].bytes);
  appendNotice(news, kNews, {"second"});
  changes = news.takeChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].keep, kOld.size() + std::string("first\r\n").size());
  EXPECT_EQ(changes[0].bytes, "second\r\n");
  EXPECT_EQ(files.contents(kNews), kOld + "first\r\n");
}

// Thousands of notices round and round hundreds of news files, and the town news after every
// record: the stage never holds much more than its budget (one record's news more at most),
// puts files away and takes them up again, and lands what the steps would have written.
TEST(StagedNewsBudgetTest, HoldsNoMoreThanItsBudgetAndLandsEverything) {
  constexpr std::size_t kBudget = 16 * 1024;
  const auto night = [](FileSystem& files, const std::function<void()>& afterARecord) {
    for (int record = 0; record < 4000; ++record) {
      const std::string news = "/game/data/robv" + std::to_string(1 + record % 300) + ".dat";
      ensureNewsFile(files, news, true);
      appendNotice(files, news, {"notice " + std::to_string(record), "its second line"});
      if (record % 3 == 0) appendNotice(files, "bionews.dat", {"promoted", std::to_string(record)});
      afterARecord();
    }
  };
  MemoryFileSystem direct = gameOf({"", {{"/game/bionews.dat", "town\r\n"}}});
  night(direct, [] {});

  MemoryFileSystem staged = gameOf({"", {{"/game/bionews.dat", "town\r\n"}}});
  testing::StagedNight stage(staged, kBudget, 4096);
  std::size_t most = 0;
  std::size_t putAway = 0;
  night(stage.news(), [&] {
    stage.news().holdWithin();
    most = std::max(most, stage.news().held());
    putAway = std::max(putAway, stage.news().filesPutAway());
  });
  EXPECT_LE(most, kBudget + 1024);
  EXPECT_GT(putAway, 250u);
  EXPECT_TRUE(stage.land().empty());
  EXPECT_EQ(filesOf(staged), filesOf(direct));
}

using testing::thrownBy;

// The stage's opens meet the disk as the steps' own did, so a refusal comes at the same step with
// the same report, and nothing is written.
TEST(StagedNewsRefusalTest, RefusalsComeAtTheSameStepWithTheSameReport) {
  MemoryFileSystem files("/game");
  files.addDirectory("/game/data");
  StagedNews news(files);

  const RuntimeError missing = thrownBy([&] { townNews(news); });
  EXPECT_EQ(missing.code(), error_code::kFileNotFound);
  EXPECT_EQ(missing.location(), "append /game/bionews.dat");

  files.addDirectory(kNews);
  const RuntimeError directory = thrownBy([&] { ensureNewsFile(news, kNews, true); });
  EXPECT_EQ(directory.code(), error_code::kAccessDenied);
  EXPECT_EQ(directory.location(), "create " + kNews);

  files.addFile("/game/data/robv4.dat", "read only\r\n");
  files.setReadOnly("/game/data/robv4.dat");
  const RuntimeError readOnly =
      thrownBy([&] { appendNotice(news, "/game/data/robv4.dat", {"notice"}); });
  EXPECT_EQ(readOnly.code(), error_code::kAccessDenied);
  EXPECT_EQ(readOnly.location(), "append /game/data/robv4.dat");

  EXPECT_TRUE(news.takeChanges().empty());
  EXPECT_EQ(files.openFiles(), 0);
  EXPECT_EQ(files.contents("/game/data/robv4.dat"), "read only\r\n");
}

TEST(StagedNewsRefusalTest, AFileTheNightOnlyLookedAtIsNoChange) {
  MemoryFileSystem files("/game");
  files.addFile("/game/wall.dat", "ABCDEFGH");
  StagedNews news(files);
  RecordFile wall(kRecord);
  ASSERT_EQ(wall.open(news, "wall.dat", OpenMode::kReadWrite), 0);
  std::uint64_t count = 0;
  EXPECT_EQ(wall.recordCount(count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(wall.close(), 0);
  EXPECT_TRUE(news.takeChanges().empty());
}

}  // namespace
}  // namespace ghetto
