#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "commit/night_entries.hpp"
#include "commit/night_journal.hpp"
#include "commit/staged_news.hpp"
#include "platform/checked_file.hpp"
#include "platform/services.hpp"

namespace ghetto {

// Where the journal of the night's news lives: ghetto.jnl in the game directory, which every start
// looks in (a missing name in the data directory could mean listing thousands of news files).
std::string nightJournalPath(FileSystem& files);

// The night's journal as the pass writes it: the pieces of news the stage puts away as the pass
// goes, then, at the commit, the rest and the trailer. Its bytes go out in large writes; the file
// is made at the first of them, a FreshFile (any old entry of its name removed, created afresh as
// the program's own), and from then on a stop removes it. Every failure is checked.
inline constexpr std::size_t kJournalWriteSize = 64 * 1024;

class NightJournalFile final : public StagedNews::Spill {
 public:
  // Its bytes go out in writes of about writeSize; a larger piece goes out alone.
  explicit NightJournalFile(Services& services, std::size_t writeSize = kJournalWriteSize);
  ~NightJournalFile() override;
  NightJournalFile(const NightJournalFile&) = delete;
  NightJournalFile& operator=(const NightJournalFile&) = delete;

  std::uint64_t store(StagedNews::Change change) override;
  bool load(std::uint64_t at, const std::string& path, bool whole, bool mustBe,
            StagedNews::Piece& piece) override;
  void takeBack(std::uint64_t at, std::uint64_t sum) override;
  std::uint64_t end() const override { return written_ + pending_.size(); }
  bool isNightsFile(const std::string& path) const override { return entries_.isNightsFile(path); }

  // Beside the new player file, before it replaces the old: the trailer after every entry, the
  // journal synced and its directory synced, so that the replace is never on the disk without it.
  // Answers where the landing finds its parts, which it reads through file(), still open.
  JournalOutline finish(const PlayerFileMark& mark);
  File& file() { return file_.file(); }
  // Lets the file go unfinished and removes it, for a night that gives way: whatever file is under
  // its name, which is none when the night put nothing away.
  void remove();
  const std::string& path() const { return file_.path(); }

 private:
  void create();
  // Bytes after those written.
  void append(std::string_view bytes);
  void flush();
  // size bytes from at, from the file or from what waits to be written.
  std::string readAt(std::uint64_t at, std::uint64_t size);
  [[noreturn]] void broken();

  Services& services_;
  std::size_t writeSize_;
  NightEntries entries_;
  FreshFile file_;
  std::string pending_;        // the bytes after those written, waiting for a large write
  std::uint64_t written_ = 0;  // the bytes handed to the file
  bool atEnd_ = true;          // the file's position is where the next write goes
  std::uint64_t count_ = 0;    // entries stored
  std::uint64_t lands_ = 0;    // of those, the ones not taken back
  std::uint64_t digest_ = 0;
};

}  // namespace ghetto
