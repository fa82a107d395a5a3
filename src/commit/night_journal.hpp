#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/night_files.hpp"
#include "platform/file_system.hpp"

namespace ghetto {

// What the night that wrote an entry needs to take its file up again when a later step opens
// it: the stage keeps only so much of the night's news in memory and puts the rest in the journal
// as the pass goes. A file put there more than once has an entry for each piece of its news, each
// after the one before, and they land in that order. The landing never reads this part.
struct EntryStage {
  std::uint64_t previous = 0;     // where the journal holds the file's piece before; 0: none
  bool created = false;           // the file was missing when the night first opened it
  std::uint64_t keep = 0;         // how many of the old file's bytes the night kept
  std::uint64_t nightAt = 0;      // the file offset of this piece's first byte of the night's
  std::uint64_t nightLength = 0;  // the night's bytes it holds: the last ones of header and bytes
  std::uint64_t creation = 0;     // of those, how many the creating open wrote
  std::string before;  // the night's bytes just before this piece's, as many as fall in the
                       // file's last 128 bytes at its end
  bool operator==(const EntryStage&) const = default;
};

// One file's part of a night. The night found the file (found) with foundSize bytes, whose last
// 128 had the check sum foundTail (when tailKnown); it left its first keep bytes and then bytes,
// the night's blocks back to back (one notice, one raid line, one wall entry each), each ending
// at its blockEnds offset within bytes. A file the landing must create begins with header: what
// the night's creating open wrote, or for a file that was there, what a new one would begin with.
// A later piece of a file is found as the pieces before it leave the file.
struct JournalEntry {
  NightPlace place = NightPlace::kGameDirectory;
  std::string name;
  bool checked = true;           // a failure stops the program (news); otherwise it is dropped
  bool mayCreate = false;        // a missing file is created, as the night makes a new one
  std::uint32_t recordSize = 0;  // 0: a DOS text file; otherwise a file of records of that size
  bool found = true;
  std::uint64_t foundSize = 0;
  std::uint64_t foundTail = 0;
  bool tailKnown = false;
  std::uint64_t keep = 0;
  std::string header;
  std::string bytes;
  std::vector<std::uint64_t> blockEnds;
  EntryStage stage;
  bool operator==(const JournalEntry&) const = default;
};

// One record of the player file before and after the night, by check sums of its bytes.
struct RecordSample {
  std::uint64_t index = 0;
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  bool operator==(const RecordSample&) const = default;
};

// What tells the player file the night left from the one it found: the identities of both, the
// new one's size, and a few records spread over the file as they were before and after the
// night, so that a copy of the directory, or a player file the game saved anew since, is still
// told apart by what it holds.
struct PlayerFileMark {
  FileIdentity before;
  FileIdentity after;
  std::uint64_t size = 0;
  std::vector<RecordSample> samples;
  bool operator==(const PlayerFileMark&) const = default;
};

// A night held in memory: what it changes besides the player file, and which player file it
// belongs to. The program itself writes and reads its journal entry by entry; tests and the check
// hold a journal whole.
struct NightJournal {
  PlayerFileMark playerFile;
  std::vector<JournalEntry> entries;
  bool operator==(const NightJournal&) const = default;
};

// A landing's note, made durable before it writes an entry: the entry's bytes from `from` on
// (after the header, when withHeader) go to the file of that identity, of size bytes then, at
// offset `at`.
struct LandingStep {
  std::uint64_t entry = 0;
  FileIdentity file;
  std::uint64_t at = 0;
  std::uint64_t from = 0;
  bool withHeader = false;
  std::uint64_t size = 0;
  bool operator==(const LandingStep&) const = default;
};

// What the landings so far noted after the journal. Groups land in order, each noted as landed
// once synced, so the landed entries are a count, and only the group after them can have notes
// of its steps.
class LandingLog {
 public:
  // A group has at most this many entries.
  static constexpr std::uint64_t kGroupEntries = 128;
  struct Noted {
    LandingStep step;
    bool written = false;  // the write of the step returned
  };

  std::uint64_t landed() const { return landed_; }
  bool landedEntry(std::uint64_t entry) const { return entry < landed_; }
  // The last step noted for the entry, nullptr when none.
  const Noted* noted(std::uint64_t entry) const;
  // Takes in one note; false when it is none of a landing of a night of that many entries (it
  // names an entry the night does not have, a write without its step, a group out of order).
  bool step(const LandingStep& step, std::uint64_t entries);
  bool written(std::uint64_t entry);
  bool landed(std::uint64_t first, std::uint64_t last, std::uint64_t entries);

  std::uint64_t end = 0;  // where the journal's last whole note ends

 private:
  std::uint64_t landed_ = 0;
  std::vector<std::optional<Noted>> group_;  // from entry landed_ on
};

// Where a stored journal's parts are, what tells its night's player file, and what its landings
// noted so far.
struct JournalOutline {
  PlayerFileMark playerFile;
  std::uint64_t entriesAt = 0;  // where the first entry begins
  std::uint64_t entries = 0;    // the entries that land (those the night took back left out)
  LandingLog log;
};

// The journal as it is stored:
//   the mark;
//   entries, each: its tag (kLands, or kTakenBack for a piece the night took back to go on with
//   it: it lands nothing), the length of its body, the body, a check sum of length and body;
//   the trailer: kTrailer, the length of its fields, the fields (the player file's mark, the
//   count of entries), a check sum of length and fields and of the entries' digest;
//   the landings' notes, each with a check sum of its own.
// The digest adds up, for each entry, a check sum of its offset, tag and check sum, so that an
// entry's tag can be changed in place while the night is not done.
inline constexpr std::string_view kJournalMark = "GHETTO NIGHT 3\r\n";
inline constexpr char kLands = 'E';
inline constexpr char kTakenBack = 'S';
inline constexpr char kTrailer = 'T';

// An entry as stored, with the tag kLands.
std::string entryRecord(const JournalEntry& entry);
// The check sum an entry record ends with.
std::uint64_t recordSum(std::string_view record);
// What an entry stored at offset adds to the digest.
std::uint64_t digestTerm(std::uint64_t offset, char tag, std::uint64_t sum);
std::string trailerRecord(const PlayerFileMark& mark, std::uint64_t entries, std::uint64_t digest);
// The entry of a whole record; false when it is not one.
bool parseEntryRecord(std::string_view record, JournalEntry& entry);
// The head of an entry record, read from its start as far as its bytes' length at least: the
// entry without its bytes and block ends, the length of the whole record, and where its bytes
// begin within it and how many there are. False when the head is not one.
bool parseEntryHead(std::string_view head, JournalEntry& entry, std::uint64_t& recordSize,
                    std::uint64_t& bytesAt, std::uint64_t& bytesSize);

std::string stepBytes(const LandingStep& step);
// That the write of the entry's last step returned.
std::string writtenBytes(std::uint64_t entry);
// That entries first to last (inclusive) landed and were synced.
std::string landedBytes(std::uint64_t first, std::uint64_t last);

// The journal of a night held in memory, as stored (every entry landing).
std::string journalBytes(const NightJournal& journal);

// Reads a stored journal front to back: first once whole, to know it is whole and of a night
// (answers its outline, or nothing: cut short, changed, or with an entry `accept` refuses), then
// entry by entry from the outline, for the landing. Never more than an entry at a time is in
// memory.
using TrustedEntry = bool (*)(const JournalEntry& entry, std::uint64_t bytesSize);
// How far the outline's reading came: a whole journal of a night (the outline), one cut short or
// changed, one with an entry accept refuses, or one whose entries and trailer would reach past
// largest bytes (read no further than that, so that no false length costs more than a night).
enum class JournalRead { kWhole, kNotWhole, kNotTheNights, kTooLarge };
IoCode outlineJournal(File& file, TrustedEntry accept, std::uint64_t largest, JournalRead& read,
                      std::optional<JournalOutline>& outline);

class JournalEntries {
 public:
  JournalEntries(File& file, const JournalOutline& outline);
  ~JournalEntries();
  JournalEntries(const JournalEntries&) = delete;
  JournalEntries& operator=(const JournalEntries&) = delete;
  // The next entry that lands; got is false at the trailer. A record that no longer reads as it
  // did is a failure of the disk.
  IoCode next(JournalEntry& entry, bool& got);

  class Input;

 private:
  std::unique_ptr<Input> input_;
  bool done_ = false;  // the trailer was read
};

// A journal held in memory as stored: the night (its entries that land), then the notes of its
// landings so far; nothing when the bytes hold no whole night.
struct StoredJournal {
  NightJournal night;
  LandingLog log;
};
std::optional<StoredJournal> parseJournal(std::string_view bytes);
// The same from a file, read as far as a night can reach (largest, as outlineJournal reads it),
// for a caller that shows every entry; nothing in stored when it is no whole journal.
IoCode readStoredJournal(File& file, std::uint64_t largest, std::optional<StoredJournal>& stored);

}  // namespace ghetto
