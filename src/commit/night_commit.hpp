#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commit/night_journal.hpp"
#include "commit/night_journal_file.hpp"

namespace ghetto {

// Before a due night writes today's stamp: whatever is under the journal's name by then, in any
// case, is a leftover (a start finishes or erases last night's journal first) and is removed as
// the temporary file's leftovers are, so that the night's journal can be made; a name that finds
// nothing to open (none, or a link that leads nowhere, which the journal's own creation removes)
// is left as it is. An entry that cannot be removed (a directory) stops the night here, as its
// creation would stop it in the pass, every night ("create"), but before the day's stamp is
// written: the next start tries again.
void clearJournalName(FileSystem& files);

// After the replace: every entry of the stored journal lands (in groups, each noted in the
// journal before it is written and once it is synced, so a landing stopped anywhere is finished
// with every block once), then the journal goes, durably. The entries are read from source, the
// journal's open that was judged (or the night's own, which made it), group by group; the notes
// go through it too where it is writable, through an open of their own otherwise; source is
// closed at the end. A change its file cannot
// take is dropped with one line in notes (a line for each file, whatever pieces its news came in;
// the raid's lines and the wall silently, as the night drops them); a failure of the disk stops
// the landing with its report, and the journal stays for the next start.
void landNightJournal(FileSystem& files, const std::string& path, File& source, bool writable,
                      const JournalOutline& outline, std::vector<std::string>& notes);

// What a start found under the journal's name, and what it did with it.
enum class JournalOutcome {
  kNone,           // no journal
  kUnreadable,     // it cannot be opened (no plain file, a link, no permission): erased
  kStrangers,      // no night of this game can have made it (see isTheProgramsOwn): erased unread
  kStrangersLeft,  // the same, and this start may not erase it: left as it is, with a line
  kTooLarge,       // its night is larger than any night of the player file writes: erased unread
  kNotWhole,       // cut short, or no journal at all: erased
  kNotTheNights,   // it names files, or changes them, as no night does: erased
  kNeverReplaced,  // its night never replaced the player file in place: erased
  kCannotTell,     // the player file cannot be told to be its night's: erased, with a line
  kLanded,         // its news landed
};

struct LastNight {
  JournalOutcome outcome = JournalOutcome::kNone;
  IoCode code = 0;            // the refused open (kUnreadable) or erase (kStrangersLeft)
  std::uint64_t size = 0;     // the journal's size in bytes, where it was opened
  std::uint64_t largest = 0;  // the most a night's part can hold, where the journal was read
  FileOrigin origin;          // who can have made it, where it was opened
  // What it holds, read whole for a caller that asked to keep the entries (the check), where it
  // was whole.
  std::optional<StoredJournal> stored;
};

// The most the night's part of a journal can hold for a player file of that many records (see
// night_commit.cpp for the reckoning).
std::uint64_t largestNight(std::uint64_t records);

// Permission bits as a report shows them: 0644.
std::string modeText(std::uint32_t permissions);

// Before anything else at every start: a journal left by a night whose player file is in place
// lands what did not land yet; one whose player file was never replaced is thrown away. Nothing is
// shown; what is dropped is told in one line on errors. Only a journal a night of this game can
// have made is read (opened once, never through a link, and judged on that open), and only as far
// as a night of this player file can have written it; a stranger's is erased unread, or where this
// start may not erase it, left as it is with one line on errors and never used. A journal that
// names any other file, or changes one otherwise than a night does, is thrown away as well, and so
// is anything under its name that cannot be opened. A failure of the disk is checked, and the
// journal stays for the next start. The journal is read an entry at a time; keepEntries also
// keeps them all in memory, in stored.
LastNight finishLastNight(FileSystem& files, std::ostream& errors, bool keepEntries = false);

}  // namespace ghetto
