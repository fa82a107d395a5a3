#pragma once

#include "pass/check_report.hpp"
#include "platform/file_system.hpp"
#include "platform/game_probe.hpp"
#include "platform/overlay_file_system.hpp"

namespace ghetto {

// What a start does first, done on the view: finishLastNight lands a journal of last night's
// news that waits in ghetto.jnl, or erases it. Reports what it comes to, as one finding of the
// night's part: the files the news lands in (lines and bytes each) and the files that cannot take
// theirs, or why the journal is erased or passed by (cut short, no night's of this game, larger
// than any night writes, changes no night makes, a night that never replaced the player file, a
// player file that cannot be told). Nothing is reported when no journal waits.
// files is the disk below the view, which is only read. A failure of the disk is thrown, as the
// start's own is.
void finishLastNightOnView(FileSystem& files, HostProbe& probe, OverlayFileSystem& view,
                           CheckReport& report);

}  // namespace ghetto
