#include "commit/night_journal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doubles/memory_file_system.hpp"
#include "platform/file_system.hpp"

namespace ghetto {
namespace {

const std::string kNotice = "`903/05/2024`5:`2\r\n`2Your thief transferred [`f4`2] kill(s).\r\n";

NightJournal sampleJournal() {
  NightJournal journal;
  journal.playerFile = {{7, 41}, {0x0123456789abcdefu, 42}, 6340, {{0, 1, 2}, {9, 3, 3}}};
  JournalEntry news;
  news.place = NightPlace::kDataDirectory;
  news.name = "robv3.dat";
  news.mayCreate = true;
  news.foundSize = 31;
  news.foundTail = 0xfeed;
  news.tailKnown = true;
  news.keep = 30;
  news.header = "`5[`oPersonal News`5]\r\n\r\n";
  news.bytes = kNotice;
  news.blockEnds = {kNotice.size()};
  JournalEntry raid;
  raid.name = "robv2.dat";
  raid.checked = false;
  raid.found = false;
  raid.bytes = std::string("a\0\x1a\r\n", 5);
  raid.blockEnds = {3, 5};
  journal.entries = {news, raid};
  return journal;
}

TEST(NightJournalTest, AStoredJournalReadsBackAsItWasWithItsNotes) {
  const NightJournal journal = sampleJournal();
  const std::string night = journalBytes(journal);
  std::optional<StoredJournal> stored = parseJournal(night);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->night, journal);
  EXPECT_EQ(stored->log.end, night.size());
  EXPECT_FALSE(stored->log.noted(0) || stored->log.noted(1));

  const LandingStep step{1, {5, 6}, 70, 3, true, 68};
  const std::string notes = stepBytes(step) + landedBytes(0, 0);
  stored = parseJournal(night + notes);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->log.noted(1));
  EXPECT_EQ(stored->log.noted(1)->step, step);
  EXPECT_TRUE(stored->log.landedEntry(0));
  EXPECT_FALSE(stored->log.landedEntry(1));
  EXPECT_EQ(stored->log.end, night.size() + notes.size());
  ASSERT_TRUE(parseJournal(journalBytes(NightJournal{})));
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
}

// A note cut short or changed ends the notes there: those before it count, nothing after it does.
TEST(NightJournalTest, NotesAreReadUpToTheFirstThatIsNotWhole) {
  const std::string night = journalBytes(sampleJournal());
  const std::string first = landedBytes(0, 0);
  const std::string second = stepBytes({1, {5, 6}, 70, 0, false, 70});
  for (std::size_t size = 0; size < second.size(); ++size) {
    const auto stored = parseJournal(night + first + second.substr(0, size));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->log.landedEntry(0));
    EXPECT_FALSE(stored->log.noted(1));
    EXPECT_EQ(stored->log.end, night.size() + first.size());
  }
  std::string changed = second;
  changed[3] ^= 1;
  const auto stored = parseJournal(night + changed + first);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->log.noted(1));
  EXPECT_FALSE(stored->log.landedEntry(0)) << "a note after a broken one";
  // A note naming an entry the night does not have is no note of this night.
  EXPECT_FALSE(parseJournal(night + landedBytes(0, 2))->log.landedEntry(0));
}

// A file that gives at most a few bytes a read, as a view or a network file system may.
class PieceFile final : public ForwardingFile {
 public:
  PieceFile(std::unique_ptr<File> file, std::size_t piece)
      : ForwardingFile(std::move(file)), piece_(piece) {}
  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    return target().read(buffer, std::min(size, piece_), got);
  }

 private:
  std::size_t piece_;
};

bool anyEntry(const JournalEntry&, std::uint64_t) {
  return true;
}

// Read from its file as a start reads a journal, a record at a time through a buffer, it gives
// what the whole bytes give, wherever the reads end: a record or note cut at a read's end goes
// on in the next.
TEST(NightJournalTest, AJournalReadFromItsFileInPiecesIsTheWholeJournal) {
  const std::string night = journalBytes(sampleJournal());
  const std::string notes = stepBytes({1, {5, 6}, 70, 3, true, 68}) + writtenBytes(1) +
                            stepBytes({0, {5, 7}, 31, 0, false, 31});
  const std::optional<StoredJournal> whole = parseJournal(night + notes + "junk");
  ASSERT_TRUE(whole);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, night.size()}) {
    SCOPED_TRACE("reads of " + std::to_string(piece) + " bytes");
    testing::MemoryFileSystem files;
    files.addFile("/game/ghetto.jnl", night + notes + "junk");
    std::unique_ptr<File> opened;
    ASSERT_EQ(files.open("/game/ghetto.jnl", OpenMode::kRead, opened), 0);
    PieceFile file(std::move(opened), piece);
    JournalRead read = JournalRead::kNotWhole;
    std::optional<JournalOutline> outline;
    ASSERT_EQ(outlineJournal(file, anyEntry, UINT64_MAX, read, outline), 0);
    ASSERT_TRUE(outline);
    EXPECT_EQ(read, JournalRead::kWhole);
    EXPECT_EQ(outline->playerFile, whole->night.playerFile);
    EXPECT_EQ(outline->entries, whole->night.entries.size());
    EXPECT_EQ(outline->log.end, night.size() + notes.size());
    for (std::uint64_t e = 0; e < 2; ++e) {
      ASSERT_EQ(outline->log.noted(e) != nullptr, whole->log.noted(e) != nullptr);
      if (outline->log.noted(e)) {
        EXPECT_EQ(outline->log.noted(e)->step, whole->log.noted(e)->step);
        EXPECT_EQ(outline->log.noted(e)->written, whole->log.noted(e)->written);
      }
    }
    JournalEntries entries(file, *outline);
    std::vector<JournalEntry> readBack;
    for (;;) {
      JournalEntry entry;
      bool got = false;
      ASSERT_EQ(entries.next(entry, got), 0);
      if (!got) break;
      readBack.push_back(std::move(entry));
    }
    EXPECT_EQ(readBack, whole->night.entries);
  }
}

// A journal is read only as far as a night can reach: one whose entries and trailer end past the
// bound is too large, and read no further than that; its notes count for nothing of the bound.
TEST(NightJournalTest, AJournalWhoseNightReachesPastTheBoundIsTooLarge) {
  const std::string night = journalBytes(sampleJournal());
  const std::string notes = stepBytes({0, {5, 7}, 31, 0, false, 31});
  testing::MemoryFileSystem files;
  files.addFile("/game/ghetto.jnl", night + notes);
  for (const std::uint64_t largest : {std::uint64_t{night.size()}, std::uint64_t{night.size() - 1},
                                      std::uint64_t{kJournalMark.size() + 3}}) {
    SCOPED_TRACE("bound " + std::to_string(largest));
    std::unique_ptr<File> file;
    ASSERT_EQ(files.open("/game/ghetto.jnl", OpenMode::kRead, file), 0);
    JournalRead read = JournalRead::kNotWhole;
    std::optional<JournalOutline> outline;
    ASSERT_EQ(outlineJournal(*file, anyEntry, largest, read, outline), 0);
    const bool fits = largest >= night.size();
    EXPECT_EQ(read, fits ? JournalRead::kWhole : JournalRead::kTooLarge);
    EXPECT_EQ(outline.has_value(), fits);
    if (fits) {
      EXPECT_NE(outline->log.noted(0), nullptr) << "the notes are past the bound, and read";
    }
  }
}

}  // namespace
}  // namespace ghetto
