#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.hpp"

namespace ghetto {

// One file's part of a night: the file as the night leaves it is its first `keep` bytes as they
// were before the night, then `bytes`.
struct JournalEntry {
  std::string path;              // as the night named the file
  bool checked = true;           // a failure stops the program (news); otherwise it is dropped
  bool mayCreate = false;        // a missing file is created, as the night's first write made it
  std::uint32_t recordSize = 0;  // 0: a DOS text file; otherwise a file of records of that size
  std::uint64_t keep = 0;
  std::string bytes;
  bool operator==(const JournalEntry&) const = default;
};

// What a night changes besides the player file, and which player file it belongs to: the night
// has happened once the player file is the file of that identity (the new one the rename put in
// place), and never otherwise.
struct NightJournal {
  FileIdentity playerFile;
  std::vector<JournalEntry> entries;
  bool operator==(const NightJournal&) const = default;
};

// The journal as it is stored: a mark, the entries and a check sum over all of it.
std::string journalBytes(const NightJournal& journal);
// The stored journal; nothing when the bytes are not a whole one (a journal cut short by a stop
// or a power cut before the night could commit).
std::optional<NightJournal> parseJournal(std::string_view bytes);

// Makes the entry's file hold what the night leaves, so that landing the same entry again changes
// nothing: a file that holds the bytes already after its kept ones (also after lines the game
// wrote since) is left alone, one that holds the first of them there (a landing cut short) gets
// the rest. Otherwise the bytes go where the night's own write would
// have put them now: a text file is cut at its first character 26 within its last 128 bytes and
// appended to, a file of records is written after its last whole record. The file is synced.
// A checked entry's failure stops the program ("append", "create", "write", "sync" or "close" on
// the file); an unchecked one's is dropped and loses that entry alone.
void landEntry(FileSystem& files, const JournalEntry& entry);
// The same, with the file handed to the batch to be synced and closed: a failure of the landing
// itself, or of any file of the batch so far, is appended to failed (tagged), for the caller to
// check or drop.
void landEntry(FileSystem& files, const JournalEntry& entry, SyncBatch& batch, std::size_t tag,
               std::vector<SyncBatch::Failure>& failed);

}  // namespace ghetto
