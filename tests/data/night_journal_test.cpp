#include "data/night_journal.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace ghetto
