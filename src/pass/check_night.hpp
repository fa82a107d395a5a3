#pragma once

#include <cstddef>

#include "pass/check_report.hpp"
#include "platform/clock.hpp"
#include "platform/file_system.hpp"
#include "platform/game_probe.hpp"
#include "platform/overlay_file_system.hpp"

namespace ghetto {

// Reads of the view the rehearsal runs on come in pieces this size, smaller than a record, so
// that the record the pass had reached when it stopped is told by how far it read the player file.
inline constexpr std::size_t kRehearsalReadPiece = 512;

// Runs a start as the real one runs it on a copy-on-write view of the game directory: the finish
// of last night's journal (see finishLastNightOnView), then the real gate and pass, with the clock
// of now, a console that shows nothing and never waits, and the program's own generator, and
// reports how the night ends and what it would change. Nothing reaches the disk. A start that
// would not run the night (a first start, a stamp of today) is followed by the start that would.
// The night's new player file, as large as the player file, is followed (OverlayFileSystem::follow)
// and its records tallied as they are written, never held.
void rehearseNight(FileSystem& files, HostProbe& probe, Clock& clock, CheckReport& report);
// The same on a view of files the caller made (with a read piece of kRehearsalReadPiece), which
// holds everything the rehearsal changed once it returns, the new player file too unless it is
// followed; the report is the same either way.
void rehearseNight(FileSystem& files, HostProbe& probe, OverlayFileSystem& view, Clock& clock,
                   CheckReport& report, bool followNewPlayerFile = false);

}  // namespace ghetto
