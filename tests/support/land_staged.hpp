#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "commit/night_journal.hpp"
#include "commit/night_journal_file.hpp"
#include "commit/staged_news.hpp"
#include "doubles/fixed_clock.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "platform/file_system.hpp"

namespace ghetto::testing {

// Lands what the stage holds on files as the night's commit does after its replace: the journal
// stored in the game directory, every entry landed, the journal removed. Answers the lines the
// landing had for the board's log.
std::vector<std::string> landStaged(FileSystem& files, StagedNews& news);

// Stores the journal as the night does and lands it as a start after the night would.
std::vector<std::string> storeAndLand(FileSystem& files, const NightJournal& journal);

// A stage over files whose spill is the night's journal, as the pass makes them, with a budget of
// its own; its landing finishes the journal and lands it as the commit does.
class StagedNight {
 public:
  explicit StagedNight(FileSystem& files, std::size_t budget = StagedNews::kBudget,
                       std::size_t journalWrite = kJournalWriteSize);
  StagedNews& news() { return news_; }
  NightJournalFile& journal() { return journal_; }
  std::vector<std::string> land(const PlayerFileMark& mark = {});

 private:
  FileSystem& files_;
  RecordingConsole console_;
  FixedClock clock_;
  ScriptedRandom random_;
  Services services_;
  NightJournalFile journal_;
  StagedNews news_;
};

}  // namespace ghetto::testing
