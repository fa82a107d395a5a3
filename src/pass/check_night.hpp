#pragma once

#include "pass/check_report.hpp"
#include "platform/clock.hpp"
#include "platform/file_system.hpp"
#include "platform/game_probe.hpp"

namespace ghetto {

// Runs the real gate and pass on a copy-on-write view of the game directory, with the clock of
// now, a console that shows nothing and never waits, and the program's own generator, and reports
// how the night ends and what it would change. Nothing reaches the disk. A start that would not
// run the night (a first start, a stamp of today) is followed by the start that would.
void rehearseNight(FileSystem& files, HostProbe& probe, Clock& clock, CheckReport& report);

}  // namespace ghetto
