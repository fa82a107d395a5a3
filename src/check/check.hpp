#pragma once

#include <ostream>

#include "platform/clock.hpp"
#include "platform/file_system.hpp"
#include "platform/game_probe.hpp"

namespace ghetto {

// ghetto-nightly --check: the gate, tonight's night run on a copy in memory (after last night's
// journal, as the next start finishes it), and the hazards of the game directory, written on out as
// text (in color when color is set) or as one JSON object. Changes nothing and never waits. The
// result is the exit code: 0 when a night would run cleanly, 1 with warnings only, 2 when tonight's
// night would stop, lose data or not run at all. A report that cannot be written ends as --help
// does, with "Runtime error 101 at write standard output." on errors and 101; memory that ran out
// with "Runtime error 8 at allocate memory." and 8.
int runCheck(FileSystem& files, HostProbe& probe, Clock& clock, bool json, std::ostream& out,
             std::ostream& errors);

}  // namespace ghetto
