#pragma once

#include <string>

#include "data/night_journal.hpp"
#include "data/staged_news.hpp"
#include "platform/services.hpp"

namespace ghetto {

// Where the journal of the night's news lives: ghetto.jnl in the game directory, which every start
// looks in (a missing name in the data directory could mean listing thousands of news files).
std::string nightJournalPath(FileSystem& files);

// How each file the night staged lands: the personal and town news checked, the raid's lines and
// the wall dropped on failure, the wall as records. The player file's identity is the new file's.
// The staged bytes move into the journal, which leaves the stage empty.
NightJournal nightJournal(StagedNews& news, FileIdentity newPlayerFile);

// Stores the journal beside the new player file before that replaces the old: any old entry of
// its name removed, created afresh, written, synced, and its directory synced, so that the
// replace is never on the disk without it. From its creation on, a stop removes it.
void writeNightJournal(Services& services, const std::string& path, const NightJournal& journal);

// After the replace: every change lands, then the journal goes.
void landNightJournal(FileSystem& files, const std::string& path, const NightJournal& journal);

// Before anything else at every start: a journal left by a night whose player file was replaced
// lands what did not land yet; one whose player file was never replaced is thrown away. Nothing is
// shown. A journal that names any other file, or changes one otherwise than a night does, is
// thrown away as well, and so is anything under its name that cannot be opened. A journal that
// cannot be read once open, a player file whose identity cannot be told, a change that cannot
// land: checked, and the journal stays for the next start.
void finishLastNight(FileSystem& files);

}  // namespace ghetto
