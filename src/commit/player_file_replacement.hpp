#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commit/night_journal.hpp"
#include "commit/night_journal_file.hpp"
#include "commit/staged_news.hpp"
#include "platform/checked_file.hpp"
#include "platform/services.hpp"

namespace ghetto {

// The night's replacement of the player file: a fresh ghetto.$$$ beside it takes the night's
// records and the player file's access rights, and then, in commit(), its place in one rename,
// with the night's news landing all or nothing through the journal. Until the rename the old
// player file is whole and no news of the night is in any file; a stop request removes what was
// made so far. From the open of the player file to the replace, another program that writes it
// makes the night give way: everything made for the replace goes, the player file is untouched.
class PlayerFileReplacement {
 public:
  // Makes nothing yet. The player file is the pass's, open or about to be opened; the news is
  // what the night's steps staged, which goes into the night's journal as the stage puts it away
  // and, the rest of it, at the commit.
  PlayerFileReplacement(Services& services, StagedNews& news, NightJournalFile& journal,
                        CheckedRecordFile& player, const std::string& dataDir);

  // Holds the open player file against writers until the replace; kWriterHolds when one holds it
  // already. A host that cannot tell (kCannotTell) goes on without.
  [[nodiscard]] WriterCheck watchWriters();
  // Makes the temporary file new (FreshFile::create: every entry of its name removed, a stop
  // request removing it from then on, created exclusively) and gives it the player file's
  // permission bits, owner and group.
  void create();
  // count records one after another in memory.
  void writeRecords(const std::uint8_t* records, std::size_t count);
  // Whether a writer opened the player file since the watch began.
  [[nodiscard]] bool writerCame() const;
  // Closes the player file and replaces it with the new one, the news landing after it; or, when
  // a writer came first, gives way and answers false. samples: records of the player file before
  // and after the night, by which a later start tells the new file.
  [[nodiscard]] bool commit(std::vector<RecordSample> samples);
  // What the landing dropped, a line each, for the board's log.
  std::vector<std::string>& notes() { return notes_; }
  // Removes what was made for the replace (the temporary file, the journal) and lets the stop
  // requests go again. Every give-way of the night comes here, whatever had been made by then.
  void giveWay();

 private:
  Services& services_;
  StagedNews& news_;
  NightJournalFile& journal_;
  CheckedRecordFile& player_;
  std::string dataDir_;
  std::vector<std::string> notes_;
  // The watch outlives the temporary file's handle, as it did when both were the pass's.
  std::unique_ptr<WriterWatch> writers_;
  // ghetto.$$$, and the night's records written through its open, a buffer at a time.
  FreshFile temporary_;
  CheckedRecordFile records_;
};

}  // namespace ghetto
