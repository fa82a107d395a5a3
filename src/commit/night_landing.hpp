#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "commit/night_journal.hpp"
#include "platform/file_system.hpp"

namespace ghetto {

// What landing one entry of a journal comes to, decided from the file as it is now and the
// landing's last note on it.
struct EntryLanding {
  enum class Kind {
    kDone,   // its bytes are in the file already, or they landed and the game has taken them since
    kWrite,  // step says where its bytes go; cutTo is where the file is cut first
    kSync,   // a stopped landing wrote it whole: only synced again, as those bytes may not be
             // on the disk yet
    kDrop,   // the file cannot take them (gone and never created here, a directory, read only)
    kStop,   // the disk failed: the start stops and the next one tries again
  };
  Kind kind = Kind::kDone;
  IoCode code = 0;
  const char* operation = "";
  LandingStep step;
  std::uint64_t cutTo = 0;
  bool created = false;  // the landing made the file
};

// Whether a failure is the disk's or the system's own (a read or write that failed, no file
// handle or memory left, the game holding the file shut), after which the next start tries again;
// any other refusal means the file cannot take the entry.
bool stopsTheLanding(IoCode code);

// Opens the entry's file and decides how it lands, so that whatever happened to the file since
// the night each block lands once:
// - last (the landing's last note on the entry) empty: nothing of it was written yet. It goes
//   where the night's own write would put it now: a missing file is created (where the night
//   creates one) holding header and bytes; a file unchanged since the night is cut where the night
//   cut it; a file the game changed since gets the bytes after what it holds, with only end-of-file
//   marks at its very end cut away, so nothing the game wrote is cut.
// - last set: a landing began writing it there. When that write returned (written), its blocks
//   landed whole, whatever the game did to the file since (shown and emptied, deleted, rewritten):
//   the file is only synced again. Otherwise bytes that are all there are done; a write cut short
//   gets the rest where it stopped, or, when the game wrote after it, the blocks it did not finish
//   after the game's bytes; a file the game took away, emptied or replaced lands as the first
//   time.
// file is the open file when kind is kWrite or kSync.
EntryLanding planLanding(FileSystem& files, const std::string& path, const JournalEntry& entry,
                         const LandingStep* last, bool written, std::unique_ptr<File>& file);

// Cuts and writes as planned; the code and operation of a failure, or 0.
IoCode writeLanding(File& file, const JournalEntry& entry, const EntryLanding& plan,
                    const char*& operation);

// The bytes a step writes: the header when asked, then the entry's bytes from `from` on.
std::uint64_t stepLength(const JournalEntry& entry, const LandingStep& step);

}  // namespace ghetto
