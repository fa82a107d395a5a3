#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "data/night_journal.hpp"
#include "data/staged_news.hpp"
#include "platform/services.hpp"

namespace ghetto {

// Where the journal of the night's news lives: ghetto.jnl in the game directory, which every start
// looks in (a missing name in the data directory could mean listing thousands of news files).
std::string nightJournalPath(FileSystem& files);

// Before a due night writes today's stamp: whatever is under the journal's name by then, in any
// case, is a leftover (a start finishes or erases last night's journal first) and is removed as
// the temporary file's leftovers are, so that the night's journal can be made; a name that finds
// nothing to open (none, or a link that leads nowhere, which the journal's own creation removes)
// is left as it is. An entry that cannot be removed (a directory) stops the night here, as its
// creation would stop it after the pass, every night ("create"), but before the day's stamp is
// written: the next start tries again.
void clearJournalName(FileSystem& files);

// How each file the night staged lands: the personal and town news checked, the raid's lines and
// the wall dropped on failure, the wall as records; each named by its place and bare name. The
// mark tells the new player file. The staged bytes move into the journal, which leaves the stage
// empty.
NightJournal nightJournal(FileSystem& files, StagedNews& news, PlayerFileMark mark);

// Stores the journal beside the new player file before that replaces the old: any old entry of
// its name removed, created afresh, written, synced, and its directory synced, so that the
// replace is never on the disk without it. From its creation on, a stop removes it. Answers its
// size, where the landing's notes begin.
std::uint64_t writeNightJournal(Services& services, const std::string& path,
                                const NightJournal& journal);

// After the replace: every change lands (in groups, each noted in the journal before it is written
// and once it is synced, so a landing stopped anywhere is finished with every block once), then
// the journal goes, durably. A change its file cannot take is dropped with one line in notes
// (the raid's lines and the wall silently, as the night drops them); a failure of the disk stops
// the landing with its report, and the journal stays for the next start.
void landNightJournal(FileSystem& files, const std::string& path, const NightJournal& journal,
                      const LandingLog& log, std::vector<std::string>& notes);

// Before anything else at every start: a journal left by a night whose player file is in place
// lands what did not land yet; one whose player file was never replaced is thrown away. Nothing is
// shown; what is dropped is told in one line on errors. A journal that names any other file, or
// changes one otherwise than a night does, is thrown away as well, and so is anything under its
// name that cannot be opened. A failure of the disk is checked, and the journal stays for the next
// start.
void finishLastNight(FileSystem& files, std::ostream& errors);

}  // namespace ghetto
