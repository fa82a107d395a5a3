#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "data/night_journal.hpp"
#include "pass/night_journal_file.hpp"

namespace ghetto {

// After the replace: every entry of the stored journal lands (in groups, each noted in the
// journal before it is written and once it is synced, so a landing stopped anywhere is finished
// with every block once), then the journal goes, durably. The entries are read from the journal
// group by group. A change its file cannot take is dropped with one line in notes (a line for
// each file, whatever pieces its news came in; the raid's lines and the wall silently, as the
// night drops them); a failure of the disk stops the landing with its report, and the journal
// stays for the next start.
void landNightJournal(FileSystem& files, const std::string& path, const JournalOutline& outline,
                      std::vector<std::string>& notes);

// Before anything else at every start: a journal left by a night whose player file is in place
// lands what did not land yet; one whose player file was never replaced is thrown away. Nothing is
// shown; what is dropped is told in one line on errors. A journal that names any other file, or
// changes one otherwise than a night does, is thrown away as well, and so is anything under its
// name that cannot be opened. A failure of the disk is checked, and the journal stays for the next
// start.
void finishLastNight(FileSystem& files, std::ostream& errors);

}  // namespace ghetto
