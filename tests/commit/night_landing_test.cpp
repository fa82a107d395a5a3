#include "commit/night_landing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/check_sum.hpp"
#include "doubles/memory_file_system.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

const std::string kPath = "/game/data/robv3.dat";
const std::string kHeader = "`5[`oPersonal News`5]\r\n\r\n";
const std::string kOld = kHeader + "old news\r\n";
const std::string kFirst = "`903/05/2024`5:`2\r\nthe thief's notice\r\n";
const std::string kSecond = "`303/05/2024`!:`2\r\nthe prostitute's notice\r\n";
const std::string kGame = "the game's line\r\n";
constexpr std::uint64_t kIdentity = 77;

// A personal news file the night found holding found, and two notices it appended after keep.
JournalEntry news(const std::string& found, std::uint64_t keep) {
  JournalEntry entry;
  entry.place = NightPlace::kDataDirectory;
  entry.name = "robv3.dat";
  entry.mayCreate = true;
  entry.foundSize = found.size();
  entry.foundTail = checkSum(
      std::string_view(found).substr(found.size() - std::min<std::size_t>(128, found.size())));
  entry.tailKnown = true;
  entry.keep = keep;
  entry.header = kHeader;
  entry.bytes = kFirst + kSecond;
  entry.blockEnds = {kFirst.size(), kFirst.size() + kSecond.size()};
  return entry;
}

JournalEntry createdByTheNight() {
  JournalEntry entry = news("", 0);
  entry.found = false;
  return entry;
}

JournalEntry townNews() {
  JournalEntry entry = news("town\r\n", 6);
  entry.place = NightPlace::kGameDirectory;
  entry.name = "bionews.dat";
  entry.mayCreate = false;
  entry.header.clear();
  return entry;
}

struct Case {
  const char* name;
  std::optional<std::string> before;  // the file now; none: missing
  JournalEntry entry;
  std::optional<LandingStep> last;  // the landing's last note on it, on the file kIdentity
  bool written;                     // whether its write had returned
  std::string after;                // "<missing>" for none
  EntryLanding::Kind kind;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

LandingStep at(std::uint64_t offset, std::uint64_t from = 0, bool withHeader = false,
               std::uint64_t identity = kIdentity) {
  return {0, {0, identity}, offset, from, withHeader, offset};
}

class NightLandingTest : public ::testing::TestWithParam<Case> {};

// Whatever happened to the file since the night, and wherever a landing stopped, each block ends
// up in the file once, after what the game wrote, and none of the game's bytes is cut.
TEST_P(NightLandingTest, EachBlockLandsOnceAfterWhatTheGameWrote) {
  const Case& c = GetParam();
  MemoryFileSystem files("/game");
  files.addDirectory("/game/data");
  if (c.before) {
    files.addFile(kPath, *c.before);
    files.setIdentity(kPath, kIdentity);
  }
  const std::string path = c.entry.place == NightPlace::kDataDirectory ? kPath : c.entry.name;
  if (c.entry.place == NightPlace::kGameDirectory && c.before) files.addFile(path, *c.before);
  std::unique_ptr<File> file;
  const EntryLanding plan =
      planLanding(files, path, c.entry, c.last ? &*c.last : nullptr, c.written, file);
  EXPECT_EQ(plan.kind, c.kind);
  if (plan.kind == EntryLanding::Kind::kSync) {
    EXPECT_EQ(file->close(), 0);
  }
  if (plan.kind == EntryLanding::Kind::kWrite) {
    ASSERT_TRUE(file);
    const char* operation = "";
    EXPECT_EQ(writeLanding(*file, c.entry, plan, operation), 0);
    EXPECT_EQ(file->close(), 0);
  }
  EXPECT_EQ(files.contents(path).value_or("<missing>"), c.after);
  EXPECT_EQ(files.openFiles(), 0);
}

const std::string kBoth = kFirst + kSecond;

INSTANTIATE_TEST_SUITE_P(
    FirstLandings, NightLandingTest,
    ::testing::Values(
        Case{"Unchanged",
             kOld,
             news(kOld, kOld.size()),
             {},
             false,
             kOld + kBoth,
             EntryLanding::Kind::kWrite},
        // The night cut at the mark; the file is as it found it, so the landing cuts there too.
        Case{"UnchangedWithAMark",
             kOld + "\x1ajunk",
             news(kOld + "\x1ajunk", kOld.size()),
             {},
             false,
             kOld + kBoth,
             EntryLanding::Kind::kWrite},
        // The game wrote after the mark since: its line stays, the notices follow it.
        Case{"GameWroteAfterTheMark",
             kOld + "\x1a" + kGame,
             news(kOld + "\x1a", kOld.size()),
             {},
             false,
             kOld + "\x1a" + kGame + kBoth,
             EntryLanding::Kind::kWrite},
        Case{"GameAppended",
             kOld + kGame,
             news(kOld, kOld.size()),
             {},
             false,
             kOld + kGame + kBoth,
             EntryLanding::Kind::kWrite},
        Case{"GameAppendedEndingInMarks",
             kOld + kGame + "\x1a\x1a",
             news(kOld, kOld.size()),
             {},
             false,
             kOld + kGame + kBoth,
             EntryLanding::Kind::kWrite},
        Case{"GameEmptiedIt",
             "",
             news(kOld, kOld.size()),
             {},
             false,
             kBoth,
             EntryLanding::Kind::kWrite},
        // Shown and deleted by the game: made again as the night makes a new one.
        Case{"GameDeletedIt",
             std::nullopt,
             news(kOld, kOld.size()),
             {},
             false,
             kHeader + kBoth,
             EntryLanding::Kind::kWrite},
        Case{"CreatedByTheNight",
             std::nullopt,
             createdByTheNight(),
             {},
             false,
             kHeader + kBoth,
             EntryLanding::Kind::kWrite},
        // The game made the file meanwhile: the notices follow its lines, without a header.
        Case{"CreatedByTheNightAndByTheGame",
             kGame,
             createdByTheNight(),
             {},
             false,
             kGame + kBoth,
             EntryLanding::Kind::kWrite},
        // The town news is never created here: gone, its blocks are dropped.
        Case{"TownNewsGone",
             std::nullopt,
             townNews(),
             {},
             false,
             "<missing>",
             EntryLanding::Kind::kDrop}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    LandingsAgain, NightLandingTest,
    ::testing::Values(
        Case{"LandedWhole", kOld + kBoth, news(kOld, kOld.size()), at(kOld.size()), false,
             kOld + kBoth, EntryLanding::Kind::kSync},
        Case{"WrittenWhole", kOld + kBoth, news(kOld, kOld.size()), at(kOld.size()), true,
             kOld + kBoth, EntryLanding::Kind::kSync},
        Case{"LandedAndGameAppended", kOld + kBoth + kGame, news(kOld, kOld.size()),
             at(kOld.size()), false, kOld + kBoth + kGame, EntryLanding::Kind::kSync},
        Case{"NothingWrittenYet", kOld, news(kOld, kOld.size()), at(kOld.size()), false,
             kOld + kBoth, EntryLanding::Kind::kWrite},
        Case{"CutShort", kOld + kBoth.substr(0, 50), news(kOld, kOld.size()), at(kOld.size()),
             false, kOld + kBoth, EntryLanding::Kind::kWrite},
        Case{"CutShortInTheHeader", kHeader.substr(0, 7), createdByTheNight(), at(0, 0, true),
             false, kHeader + kBoth, EntryLanding::Kind::kWrite},
        Case{"ResumedAndCutShortAgain", kOld + kBoth.substr(0, 50), news(kOld, kOld.size()),
             at(kOld.size() + 20, 20), false, kOld + kBoth, EntryLanding::Kind::kWrite},
        // Cut short in the second notice, then the game wrote: the first notice stays where it
        // landed, the second lands whole after the game's line.
        Case{"CutShortThenGameAppended", kOld + kFirst + kSecond.substr(0, 9) + kGame,
             news(kOld, kOld.size()), at(kOld.size()), false,
             kOld + kFirst + kSecond.substr(0, 9) + kGame + kSecond, EntryLanding::Kind::kWrite},
        Case{"CutShortInTheFirstThenGameAppended", kOld + kFirst.substr(0, 4) + kGame,
             news(kOld, kOld.size()), at(kOld.size()), false,
             kOld + kFirst.substr(0, 4) + kGame + kBoth, EntryLanding::Kind::kWrite},
        // Landed, then shown and taken away by the game: never landed again.
        Case{"LandedThenEmptied", "", news(kOld, kOld.size()), at(kOld.size()), true, "",
             EntryLanding::Kind::kSync},
        Case{"LandedThenDeleted", std::nullopt, news(kOld, kOld.size()), at(kOld.size()), true,
             "<missing>", EntryLanding::Kind::kDone},
        // Taken away before the step's write returned: nothing of it landed.
        Case{"NotWrittenThenEmptied", "", news(kOld, kOld.size()), at(kOld.size()), false, kBoth,
             EntryLanding::Kind::kWrite},
        Case{"NotWrittenThenDeleted", std::nullopt, news(kOld, kOld.size()), at(kOld.size()), false,
             kHeader + kBoth, EntryLanding::Kind::kWrite},
        Case{"LandedThenRewrittenThroughARename", kGame, news(kOld, kOld.size()),
             at(kOld.size(), 0, false, kIdentity + 1), true, kGame, EntryLanding::Kind::kSync}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(NightLandingFailureTest, AFileThatCannotTakeTheBlocksIsDroppedAndTheDiskStops) {
  MemoryFileSystem files("/game");
  files.addDirectory(kPath);
  std::unique_ptr<File> file;
  EXPECT_EQ(planLanding(files, kPath, news(kOld, kOld.size()), nullptr, false, file).kind,
            EntryLanding::Kind::kDrop);
  EXPECT_TRUE(stopsTheLanding(error_code::kDiskWrite));
  EXPECT_TRUE(stopsTheLanding(error_code::kDiskRead));
  EXPECT_FALSE(stopsTheLanding(error_code::kAccessDenied));
  EXPECT_FALSE(stopsTheLanding(error_code::kFileNotFound));
}

}  // namespace
}  // namespace ghetto
