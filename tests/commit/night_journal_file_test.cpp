#include "commit/night_journal_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/check_sum.hpp"
#include "doubles/fixed_clock.hpp"
#include "doubles/memory_file_system.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "platform/runtime_error.hpp"
#include "support/thrown_by.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

const std::string kJournal = "/game/ghetto.jnl";
const std::string kNews = "/game/data/robv3.dat";
const std::string kTown = "bionews.dat";
const std::string kOld = "old news\r\n";

// A first piece of a news file the night found, and a later one.
StagedNews::Change firstPiece() {
  StagedNews::Change change;
  change.path = kNews;
  change.keep = change.foundSize = kOld.size();
  change.foundTail = checkSum(kOld);
  change.tailKnown = true;
  change.bytes = "first notice\r\n";
  change.blockEnds = {change.bytes.size()};
  change.stage = {0, false, kOld.size(), kOld.size(), change.bytes.size(), 0, {}};
  return change;
}

StagedNews::Change laterPiece(std::uint64_t previous) {
  const std::string before = "first notice\r\n";
  StagedNews::Change change;
  change.path = kNews;
  change.keep = change.foundSize = kOld.size() + before.size();
  change.foundTail = checkSum(kOld + before);
  change.tailKnown = true;
  change.bytes = std::string(300, 'x') + "\r\n" + "third\r\n";
  change.blockEnds = {302, change.bytes.size()};
  change.stage = {previous, false, kOld.size(), change.keep, change.bytes.size(), 0, before};
  return change;
}

StagedNews::Change townPiece() {
  StagedNews::Change change;
  change.path = kTown;
  change.keep = change.foundSize = 4;
  change.tailKnown = true;
  change.foundTail = checkSum("town");
  change.bytes = "promoted\r\n";
  change.blockEnds = {change.bytes.size()};
  change.stage = {0, false, 4, 4, change.bytes.size(), 0, {}};
  return change;
}

// The journal's bytes written at once, or one piece a write: read back from what waits to be
// written or from the file.
class NightJournalFileTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  NightJournalFileTest() { files.addDirectory("/game/data"); }

  MemoryFileSystem files{"/game"};
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::ScriptedRandom random;
  Services services{console, clock, files, random};
  NightJournalFile journal{services, GetParam()};
};

TEST_P(NightJournalFileTest, APieceReadsBackAsTheStageNeedsIt) {
  const std::uint64_t first = journal.store(firstPiece());
  const std::uint64_t later = journal.store(laterPiece(first));
  journal.store(townPiece());
  EXPECT_EQ(files.fileExists(kJournal), GetParam() == 1) << "made at its first write";

  StagedNews::Piece piece;
  ASSERT_TRUE(journal.load(later, kNews, false, false, piece));
  EXPECT_EQ(piece.stage, laterPiece(first).stage);
  EXPECT_EQ(piece.night, laterPiece(first).bytes.substr(laterPiece(first).bytes.size() - 128))
      << "only the last bytes, which an append looks at";

  ASSERT_TRUE(journal.load(later, kNews, true, false, piece));
  EXPECT_EQ(piece.night, laterPiece(first).bytes);
  EXPECT_EQ(piece.ends, laterPiece(first).blockEnds);
  ASSERT_TRUE(journal.load(first, kNews, true, false, piece));
  EXPECT_EQ(piece.night, "first notice\r\n");
  EXPECT_EQ(piece.foundSize, kOld.size());
  EXPECT_EQ(piece.foundTail, checkSum(kOld));

  // Another file's piece under the same tag is told apart; one the stage knows to be the file's
  // and is not is a failure of the disk.
  EXPECT_FALSE(journal.load(later, "/game/data/robv4.dat", false, false, piece));
  const RuntimeError broken =
      testing::thrownBy([&] { journal.load(later, kTown, true, true, piece); });
  EXPECT_EQ(broken.code(), error_code::kDiskRead);
  EXPECT_EQ(broken.location(), "read " + kJournal);
}

// A piece the stage took back lands nothing, and the trailer's digest holds the tag as changed:
// a journal whose tags are not as the night left them is not whole.
TEST_P(NightJournalFileTest, APieceTakenBackLandsNothingAndItsTagIsChecked) {
  const std::uint64_t first = journal.store(firstPiece());
  const std::uint64_t town = journal.store(townPiece());
  StagedNews::Piece piece;
  ASSERT_TRUE(journal.load(first, kNews, true, true, piece));
  journal.takeBack(first, piece.sum);
  const JournalOutline outline = journal.finish({});
  EXPECT_EQ(outline.entries, 1u);
  EXPECT_EQ(files.openFiles(), 1) << "only the journal, kept open for its landing";

  const std::string bytes = files.contents(kJournal).value_or("");
  const std::optional<StoredJournal> stored = parseJournal(bytes);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->night.entries.size(), 1u);
  EXPECT_EQ(stored->night.entries[0].name, kTown);
  EXPECT_EQ(stored->log.end, bytes.size());
  for (const auto& [at, tag] : {std::pair{first, kLands}, std::pair{town, kTakenBack}}) {
    std::string changed = bytes;
    changed[static_cast<std::size_t>(at)] = tag;
    EXPECT_FALSE(parseJournal(changed)) << "the tag at " << at << " made " << tag;
  }
}

INSTANTIATE_TEST_SUITE_P(, NightJournalFileTest, ::testing::Values(1, kJournalWriteSize),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return info.param == 1 ? std::string("APieceAWrite")
                                                  : std::string("InLargeWrites");
                         });

}  // namespace
}  // namespace ghetto
