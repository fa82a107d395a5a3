// Names found whatever their case, on real directories.
#include "platform/dos_names_posix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <vector>

#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

// Every entry under the directory, as paths relative to it, sorted.
std::vector<std::string> entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path())) {
    names.push_back(std::filesystem::relative(item.path(), dir.path()).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Lookup {
  const char* label;
  std::vector<std::string> files;  // made empty; a name ending in '/' is a directory
  std::string asked;
  std::string found;
  friend void PrintTo(const Lookup& c, std::ostream* os) { *os << c.label; }
};

class DosNamesLookupTest : public ::testing::TestWithParam<Lookup> {};

TEST_P(DosNamesLookupTest, FindsTheEntryTheNameMeans) {
  TempDir dir;
  for (const std::string& name : GetParam().files) {
    if (name.back() == '/') {
      std::filesystem::create_directories(dir / name);
    } else {
      dir.write(name, "");
    }
  }
  DosNames names;
  const std::string root = dir.path().string() + "/";
  EXPECT_EQ(names.find(root + GetParam().asked), root + GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosNamesLookupTest,
    ::testing::Values(
        Lookup{"ExactName", {"ghetto.dat"}, "ghetto.dat", "ghetto.dat"},
        Lookup{"UpperCase", {"GHETTO.DAT"}, "ghetto.dat", "GHETTO.DAT"},
        Lookup{"MixedCase", {"Ghetto.Dat"}, "ghetto.dat", "Ghetto.Dat"},
        Lookup{"ExactWinsOverOtherCases", {"GHETTO.DAT", "ghetto.dat"}, "ghetto.dat", "ghetto.dat"},
        Lookup{"FirstInByteOrderWithoutExact",
               {"ghetto.DAT", "Ghetto.dat", "GHETTO.DAT"},
               "ghetto.dat",
               "GHETTO.DAT"},
        Lookup{"LowerCaseFoundForUpperCase", {"ghetto.dat"}, "GHETTO.DAT", "ghetto.dat"},
        Lookup{"EachDirectoryToo", {"DATA/GHETTO.DAT"}, "data/ghetto.dat", "DATA/GHETTO.DAT"},
        Lookup{"ExactNameInsideAMatchedDirectory",
               {"DATA/GHETTO.DAT", "DATA/ghetto.dat"},
               "data/ghetto.dat",
               "DATA/ghetto.dat"},
        Lookup{
            "NewNameAsWrittenInAMatchedDirectory", {"DATA/"}, "data/robv7.dat", "DATA/robv7.dat"},
        Lookup{"NothingMatchesAtAll", {"other/"}, "data/robv7.dat", "data/robv7.dat"},
        Lookup{"OnlyAsciiLettersFold", {"CAF\xC3\x89.DAT"}, "caf\xC3\xA9.dat", "caf\xC3\xA9.dat"},
        Lookup{"SimilarNamesStayApart", {"ROBV1.DAT", "ROBV10.DAT"}, "robv1.dat", "ROBV1.DAT"},
        Lookup{"EveryLetterFoldsAtEveryPlace",
               {"ABCDEFGHIJKLMNOPQRSTUVWXYZ.DAT", "Z"},
               "abcdefghijklmnopqrstuvwxyz.dat",
               "ABCDEFGHIJKLMNOPQRSTUVWXYZ.DAT"},
        Lookup{"TheLettersNeighboursDoNotFold", {"@[]^_.DAT"}, "`{}~_.dat", "`{}~_.dat"}),
    [](const ::testing::TestParamInfo<Lookup>& info) { return info.param.label; });

TEST(DosNamesTest, RelativeNamesAreFoundInTheCurrentDirectory) {
  TempDir dir;
  dir.write("GHETTIME.DAT", "");
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  DosNames names;
  EXPECT_EQ(names.find("ghettime.dat"), "GHETTIME.DAT");
  EXPECT_EQ(names.find("wall.dat"), "wall.dat");
  std::filesystem::current_path(before);
}

// The boss step looks for a missing boss.dat once for every record; once it has been found in no
// case, the same look is answered from what is known, until the program itself makes an entry.
TEST(DosNamesTest, ANameMissingInEveryCaseIsFoundOnceTheProgramMakesIt) {
  TempDir game;
  game.write("data/ghetto.dat", "players");
  std::unique_ptr<FileSystem> files = makeHostFileSystem();
  const std::string boss = (game / "data/boss.dat").string();
  EXPECT_FALSE(files->fileExists(boss));
  EXPECT_FALSE(files->fileExists(boss));
  ASSERT_EQ(files->rename((game / "data/ghetto.dat").string(), (game / "data/BOSS.DAT").string()),
            0);
  EXPECT_TRUE(files->fileExists(boss)) << "a name the program gave in another case";
  ASSERT_EQ(files->erase((game / "data/BOSS.DAT").string()), 0);
  EXPECT_FALSE(files->fileExists(boss));
  game.write("data/boss.dat", "made by another program");
  EXPECT_TRUE(files->fileExists(boss)) << "a name as written is always seen";
}

// A board that has run for years holds a news file for every player: the listing of such a
// directory keeps each name's group, in byte order, as the program erases and renames in it.
TEST(DosNamesTest, AmongThousandsOfNamesEachGroupKeepsItsOrderAsTheProgramChangesIt) {
  TempDir game;
  for (int player = 1; player <= 3000; ++player) {
    game.write("DATA/ROBV" + std::to_string(player) + ".DAT", "");
  }
  for (const char* name : {"DATA/ghetto.DAT", "DATA/Ghetto.dat", "DATA/GHETTO.DAT"}) {
    game.write(name, name);
  }
  std::unique_ptr<FileSystem> files = makeHostFileSystem();
  const auto at = [&](const std::string& name) { return (game / name).string(); };
  EXPECT_EQ(files->spelledOnDisk(at("data/robv2999.dat")), at("DATA/ROBV2999.DAT"));
  EXPECT_EQ(files->spelledOnDisk(at("data/robv3001.dat")), at("DATA/robv3001.dat"));
  for (const char* next : {"DATA/GHETTO.DAT", "DATA/Ghetto.dat", "DATA/ghetto.DAT"}) {
    EXPECT_EQ(files->spelledOnDisk(at("data/ghetto.dat")), at(next));
    ASSERT_EQ(files->erase(at("data/ghetto.dat")), 0) << next;
  }
  EXPECT_FALSE(files->fileExists(at("data/ghetto.dat")));
  ASSERT_EQ(files->rename(at("data/robv1.dat"), at("data/Ghetto.DAT")), 0);
  EXPECT_EQ(files->spelledOnDisk(at("data/ghetto.dat")), at("DATA/Ghetto.DAT"));
  // A target in another case keeps its name.
  ASSERT_EQ(files->rename(at("data/robv2.dat"), at("data/GHETTO.dat")), 0);
  EXPECT_EQ(files->spelledOnDisk(at("data/ghetto.dat")), at("DATA/Ghetto.DAT"));
  EXPECT_FALSE(files->fileExists(at("data/robv1.dat")));
  EXPECT_FALSE(files->fileExists(at("data/robv2.dat")));
  EXPECT_TRUE(files->fileExists(at("data/robv3.dat")));
}

// The host file system over a game directory copied from a DOS board.
class UpperCaseGameTest : public ::testing::Test {
 protected:
  UpperCaseGameTest() {
    game.write("DATA/GHETTO.DAT", "old");
    game.write("DATA/ROBV1.DAT", "news\r\n");
    game.write("BIONEWS.DAT", "");
  }
  std::string at(const std::string& name) const { return (game / name).string(); }
  IoCode create(const std::string& name, const std::string& text) {
    TextWriter writer;
    if (IoCode code = writer.create(*files, at(name))) return code;
    if (IoCode code = writer.write(text)) return code;
    return writer.close();
  }

  // What the game holds before and, when nothing new is made, after.
  const std::vector<std::string> kGameEntries = {"BIONEWS.DAT", "DATA", "DATA/GHETTO.DAT",
                                                 "DATA/ROBV1.DAT"};
  TempDir game;
  std::unique_ptr<FileSystem> files = makeHostFileSystem();
};

TEST_F(UpperCaseGameTest, EveryOperationReachesTheExistingFile) {
  EXPECT_TRUE(files->fileExists(at("data/ghetto.dat")));
  EXPECT_TRUE(files->fileExists(at("bionews.dat")));
  EXPECT_FALSE(files->fileExists(at("data")));

  TextReader reader;
  ASSERT_EQ(reader.open(*files, at("data/robv1.dat")), 0);
  std::string line;
  ASSERT_EQ(reader.readLine(80, line), 0);
  EXPECT_EQ(line, "news");
  reader.close();

  TextWriter writer;
  ASSERT_EQ(writer.openAppend(*files, at("bionews.dat")), 0);
  ASSERT_EQ(writer.writeLine("promoted"), 0);
  ASSERT_EQ(writer.close(), 0);
  ASSERT_EQ(create("data/robv1.dat", "fresh"), 0) << "a truncating create empties the file";
  ASSERT_EQ(files->syncDirectory(at("data")), 0);

  EXPECT_EQ(game.read("BIONEWS.DAT"), "promoted\r\n");
  EXPECT_EQ(game.read("DATA/ROBV1.DAT"), "fresh");
  EXPECT_EQ(entries(game), kGameEntries);
  ASSERT_EQ(files->erase(at("data/robv1.dat")), 0);
  EXPECT_FALSE(game.exists("DATA/ROBV1.DAT"));
}

TEST_F(UpperCaseGameTest, ANewFileTakesTheNameAsWritten) {
  ASSERT_EQ(create("data/robv7.dat", "x"), 0);
  ASSERT_EQ(create("WALL.DAT", "y"), 0);
  EXPECT_EQ(game.read("DATA/robv7.dat"), "x");
  EXPECT_TRUE(files->fileExists(at("wall.dat"))) << "found after it was made";
  EXPECT_EQ(game.read("WALL.DAT"), "y");
}

// The replace of the night, with and without a temporary file left by a stopped night: the
// player file keeps its name and no second temporary file is made.
TEST_F(UpperCaseGameTest, TheReplacedPlayerFileKeepsItsName) {
  for (const bool leftover : {false, true}) {
    SCOPED_TRACE(leftover ? "leftover DATA/GHETTO.$$$" : "no leftover");
    if (leftover) game.write("DATA/GHETTO.$$$", "left by a stopped night");
    files = makeHostFileSystem();  // each night is a start of its own
    ASSERT_EQ(create("data/ghetto.$$$", "new"), 0);
    ASSERT_EQ(files->rename(at("data/ghetto.$$$"), at("data/ghetto.dat")), 0);
    EXPECT_EQ(game.read("DATA/GHETTO.DAT"), "new");
    EXPECT_EQ(entries(game), kGameEntries);
    game.write("DATA/GHETTO.DAT", "old");
  }
}

TEST_F(UpperCaseGameTest, WhatTheProgramErasesOrMakesIsKnownAtOnce) {
  game.write("DATA/GHETTO.$$$", "leftover");
  EXPECT_FALSE(files->fileExists(at("data/boss.dat")));  // the data directory is listed now
  ASSERT_EQ(files->erase(at("data/ghetto.$$$")), 0);
  ASSERT_EQ(create("data/ghetto.$$$", "new"), 0);
  EXPECT_EQ(game.read("DATA/ghetto.$$$"), "new") << "the erased name is not used again";

  ASSERT_EQ(create("DATA/BOSS.DAT", "mark"), 0);
  EXPECT_TRUE(files->fileExists(at("data/boss.dat")));
  ASSERT_EQ(files->rename(at("data/boss.dat"), at("data/Boss.Old")), 0);
  EXPECT_FALSE(files->fileExists(at("data/boss.dat")));
  EXPECT_TRUE(files->fileExists(at("data/boss.old")));
}

// What the program makes or takes away changes only the names of that form: the other names
// found before stay found, one spelt with capitals included.
TEST_F(UpperCaseGameTest, AChangeToOneNameLeavesTheOthersFound) {
  game.write("DATA/ROBV2.DAT", "two");
  EXPECT_TRUE(files->fileExists(at("data/robv1.dat")));
  EXPECT_TRUE(files->fileExists(at("data/robv2.dat")));
  EXPECT_FALSE(files->fileExists(at("data/robv3.dat")));
  ASSERT_EQ(files->erase(at("data/robv1.dat")), 0);
  EXPECT_FALSE(files->fileExists(at("data/robv1.dat")));
  EXPECT_TRUE(files->fileExists(at("data/robv2.dat")));
  ASSERT_EQ(create("data/robv3.dat", "three"), 0);
  EXPECT_TRUE(files->fileExists(at("data/robv3.dat")));
  EXPECT_EQ(game.read("DATA/robv3.dat"), "three");

  EXPECT_TRUE(files->fileExists(at("data/Robv2.Dat")));
  ASSERT_EQ(files->erase(at("data/robv2.dat")), 0);
  EXPECT_FALSE(files->fileExists(at("data/Robv2.Dat")));
  EXPECT_FALSE(files->fileExists(at("data/robv2.dat")));
  ASSERT_EQ(create("data/robv1.dat", "one again"), 0);
  EXPECT_EQ(game.read("DATA/robv1.dat"), "one again");
  EXPECT_TRUE(files->fileExists(at("data/robv3.dat")));
}

TEST_F(UpperCaseGameTest, RefusalsAreJudgedOnTheDirectoryFound) {
  std::unique_ptr<File> file;
  EXPECT_EQ(files->open(at("data/missing.dat"), OpenMode::kRead, file), error_code::kFileNotFound);
  EXPECT_EQ(files->open(at("nodir/missing.dat"), OpenMode::kRead, file), error_code::kPathNotFound);
  EXPECT_EQ(files->erase(at("data/missing.dat")), error_code::kFileNotFound);
  EXPECT_EQ(files->rename(at("data/missing.dat"), at("data/ghetto.dat")),
            error_code::kFileNotFound);
  EXPECT_EQ(files->open(at("data"), OpenMode::kRead, file), error_code::kAccessDenied);
  EXPECT_FALSE(files->fileExists(at("data/robv*.dat"))) << "wildcards still never match";
}

}  // namespace
}  // namespace ghetto

namespace ghetto {
namespace {

// What another program does to the directory while the night runs: an entry in another case that
// was found and then replaced by one of the exact name, and new entries, as the README tells.
TEST(DosNamesTest, EntriesAnotherProgramChangesAreSeenAsBefore) {
  TempDir game;
  game.write("DATA/GHETTO.DAT", "players");
  game.write("DATA/BOSS.DAT", "old mark");
  std::unique_ptr<FileSystem> files = makeHostFileSystem();
  const auto at = [&](const std::string& name) { return (game / name).string(); };
  EXPECT_TRUE(files->fileExists(at("data/boss.dat")));
  EXPECT_TRUE(files->fileExists(at("data/boss.dat"))) << "found again in the case found";

  std::filesystem::remove(game / "DATA/BOSS.DAT");
  game.write("DATA/boss.dat", "new mark");
  TextReader reader;
  ASSERT_EQ(reader.open(*files, at("data/boss.dat")), 0) << "the exact name, at once";
  std::string line;
  ASSERT_EQ(reader.readLine(80, line), 0);
  EXPECT_EQ(line, "new mark");
  reader.close();

  EXPECT_FALSE(files->fileExists(at("data/robv9.dat")));
  game.write("DATA/robv9.dat", "");
  EXPECT_TRUE(files->fileExists(at("data/robv9.dat"))) << "a new exact name, at once";
  EXPECT_FALSE(files->fileExists(at("data/robv8.dat")));
  game.write("DATA/ROBV8.DAT", "");
  EXPECT_FALSE(files->fileExists(at("data/robv8.dat"))) << "another case, not in this start";
  EXPECT_TRUE(makeHostFileSystem()->fileExists(at("data/robv8.dat"))) << "but at the next";
}

}  // namespace
}  // namespace ghetto
