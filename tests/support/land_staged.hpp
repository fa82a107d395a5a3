#pragma once

#include <string>
#include <vector>

#include "data/night_journal.hpp"
#include "data/staged_news.hpp"
#include "platform/file_system.hpp"

namespace ghetto::testing {

// A fresh landing's log of the journal: nothing noted yet, notes to follow its end bytes.
LandingLog freshLog(const NightJournal& journal, std::uint64_t end);

// Lands what the stage holds on files as the night's commit does after its replace: the journal
// stored in the game directory, every entry landed, the journal removed. Answers the lines the
// landing had for the board's log.
std::vector<std::string> landStaged(FileSystem& files, StagedNews& news);

// Stores the journal as the night does and lands it as a start after the night would.
std::vector<std::string> storeAndLand(FileSystem& files, const NightJournal& journal);

}  // namespace ghetto::testing
