#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commit/night_journal_file.hpp"
#include "commit/staged_news.hpp"
#include "platform/services.hpp"

namespace ghetto {

// How much of the night's news the pass holds in memory before it puts files away in the
// journal, and how large the journal's writes are. The night always runs with the defaults; tests
// make both small, so that every piece of news goes through the journal.
struct NewsLimits {
  std::size_t held = StagedNews::kBudget;
  std::size_t journalWrite = kJournalWriteSize;
};

// A player file that could not be opened: its path and the code the open was refused with.
struct OpenRefusal {
  std::string path;
  IoCode code = 0;
};

// How a pass ended. A pass that gave way left the player file as it was and removed what it had
// made for the replace; the gate puts the day stamp back and tries again later.
struct PassOutcome {
  std::optional<OpenRefusal> refusal;
  bool gaveWay = false;
  // The file that made the pass give way because another program holds it against the night's
  // writes (its open for writing refused as a sharing violation); none when a writer of the player
  // file did.
  std::optional<std::string> heldFile = std::nullopt;
  // The watch on writers could not be set: the night ran without it.
  bool watchUnset = false;
  // What the landing of the night's news dropped, a line each.
  std::vector<std::string> notes = {};
};

// The night's work: maybe a wall entry, the start screen, every record of the player file through
// the rule steps into a fresh ghetto.$$$, which then takes the player file's access rights and
// replaces it in one rename, and the closing lines. A player file that cannot be opened shows the
// error screen and ends the pass; the refusal is returned for the board's log. From the open of
// the player file to its replace, another program that has it open for writing, or opens it so,
// makes the pass give way before the replace, so that the game's writes land in the live file. So
// does one that holds a file the night must write (the player file, a news file, the wall) so that
// the night's open of it for writing is refused as a sharing violation: nothing changes, and the
// night is tried again once that program lets the file go.
PassOutcome runMaintenancePass(Services& services, NewsLimits limits = {});

}  // namespace ghetto
