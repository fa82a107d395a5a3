#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.hpp"

namespace ghetto {

// Where one of the night's files lives: the game directory (the raid's lines, the town news, the
// wall) or the data directory (the personal news). The journal names files by their place and
// bare name, so that it holds wherever the game directory is copied, moved or restored to.
enum class NightPlace : std::uint8_t { kGameDirectory = 0, kDataDirectory = 1 };

// One file's part of a night. The night found the file (found) with foundSize bytes, whose last
// 128 had the check sum foundTail (when tailKnown); it left its first keep bytes and then bytes,
// the night's blocks back to back (one notice, one raid line, one wall entry each), each ending
// at its blockEnds offset within bytes. A file the landing must create begins with header: what
// the night's creating open wrote, or for a file that was there, what a new one would begin with.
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

// What a night changes besides the player file, and which player file it belongs to.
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

// What the landings so far noted after the journal: for each entry its last step, whether that
// step's write returned, and whether its group of entries landed and was synced.
struct LandingLog {
  std::vector<std::optional<LandingStep>> steps;
  std::vector<bool> written;
  std::vector<bool> landed;
  std::uint64_t end = 0;  // where the journal's last whole note ends
};

// A journal as stored: the night, then the notes of its landings so far.
struct StoredJournal {
  NightJournal night;
  LandingLog log;
};

// The journal as it is stored: a mark, the night and a check sum over all of it; landings append
// their notes after it, each with a check sum of its own.
std::string journalBytes(const NightJournal& journal);
std::string stepBytes(const LandingStep& step);
// That the write of the entry's last step returned.
std::string writtenBytes(std::uint64_t entry);
// That entries first to last (inclusive) landed and were synced.
std::string landedBytes(std::uint64_t first, std::uint64_t last);
// The stored journal; nothing when the bytes hold no whole night (a journal cut short by a stop
// or a power cut before the night could commit). Notes are read up to the first one that is not
// whole.
std::optional<StoredJournal> parseJournal(std::string_view bytes);

// The same in pieces, so that a journal is read only as far as it holds a night: its head (the
// mark and the night's length) first, then the night and its check sum, then the notes.
inline constexpr std::size_t kJournalHeadSize = 24;
// The night's length in bytes, as the head announces it; nothing when the bytes (at least
// kJournalHeadSize) are no journal's head.
std::optional<std::uint64_t> journalNightLength(std::string_view head);
// The whole night: the head, the night of the length it announces and the check sum, nothing
// else. Nothing when that is not whole. The log has no notes yet and ends after the check sum.
std::optional<StoredJournal> parseJournalNight(std::string_view bytes);
// Reads the notes at the start of notes, which follow the journal's bytes read so far (log.end),
// into the log, as far as they are whole: used is how many bytes that took. False once a note is
// broken or no note of this night (nothing after it counts); true when the bytes simply ran out
// (a note cut short at their end may go on in the bytes that follow).
bool readJournalNotes(std::string_view notes, LandingLog& log, std::size_t& used);

}  // namespace ghetto
