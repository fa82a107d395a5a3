/*
 * Lands a night's journal in a test's file system. storeAndLand writes the journal, closes it and
 * outlines it from the stored bytes before landing, and landStaged feeds it with entries made from
 * staged changes. StagedNight instead has its stage write into a journal file, which land()
 * finishes and then lands.
 */
#include "support/land_staged.hpp"

#include <memory>
#include <optional>

#include "commit/night_commit.hpp"
#include "commit/night_entries.hpp"
#include "platform/checked_file.hpp"

namespace ghetto::testing {

std::vector<std::string> storeAndLand(FileSystem& files, const NightJournal& journal) {
  const std::string path = nightJournalPath(files);
  const std::string bytes = journalBytes(journal);
  std::unique_ptr<File> file;
  check(files.open(path, OpenMode::kCreateTruncate, file), "create", files, path);
  check(file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "write",
        files, path);
  check(file->close(), "close", files, path);
  std::optional<JournalOutline> outline;
  JournalRead read = JournalRead::kNotWhole;
  check(files.open(path, OpenMode::kRead, file), "read", files, path);
  check(outlineJournal(
            *file, [](const JournalEntry&, std::uint64_t) { return true; }, UINT64_MAX, read,
            outline),
        "read", files, path);
  std::vector<std::string> notes;
  // No outline means nothing is landed, and the notes come back empty.
  if (outline) landNightJournal(files, path, *file, false, *outline, notes);
  return notes;
}

std::vector<std::string> landStaged(FileSystem& files, StagedNews& news) {
  const NightEntries entries(files);
  NightJournal journal;
  for (StagedNews::Change& change : news.takeChanges())
    journal.entries.push_back(entries.entryFor(std::move(change)));
  return storeAndLand(files, journal);
}

// Members are built in the order the class declares them: journal_ needs services_, and news_
// takes the address of journal_.
StagedNight::StagedNight(FileSystem& files, std::size_t budget, std::size_t journalWrite)
    : files_(files),
      services_{console_, clock_, files, random_},
      journal_(services_, journalWrite),
      news_(files, &journal_, budget) {}

std::vector<std::string> StagedNight::land(const PlayerFileMark& mark) {
  std::vector<std::string> notes;
  if (!news_.hasChanges()) return notes;
  // What the stage still holds has to be put away before finish() makes the outline that the
  // landing follows.
  news_.putAllAway();
  const JournalOutline outline = journal_.finish(mark);
  landNightJournal(files_, journal_.path(), journal_.file(), true, outline, notes);
  return notes;
}

}  // namespace ghetto::testing
