#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.hpp"

namespace ghetto {

// Some file systems take no locks at all (a network share without its lock service, some FUSE
// file systems: fcntl and flock fail with ENOLCK, EOPNOTSUPP or ENOSYS). There the night's lock is
// an entry beside the lock file, `<lock file>.pid`, created exclusively and holding
// "<pid> <boot id> <start time>\n" of the process that holds it, and erased when the lock is let
// go. An entry whose holder is gone is stale and taken over, so that a crash or a kill never keeps
// the night from running:
// - made during this boot of this machine: stale when no process of that number and start time
//   lives;
// - made by another boot or another machine: stale when older than this boot, or than an hour;
// - unreadable (its maker stopped between creating and writing it): stale after ten seconds.
// An entry is a lock only when a night of this game made it: a file of the program's own (see
// isTheProgramsOwn: its owner, who else may write it, its bits), naming, on this machine, a
// process that can be such a night (it runs as the entry's owner or as root, and is this program
// by its command name or its program file). Anything else is a stranger's, never waited for: it
// is taken away where this process may, and otherwise refuses the lock as another user's lock
// file does. A stale entry or a stranger's is moved aside under a name of this process's own and
// erased only when it is the very entry judged, so that two starts that judge it at once never
// take away a fresh one.

// True for the errors of a file system that takes no locks of the kind asked for.
bool refusesLocks(int error);

// Tries once, without waiting, to take the lock as the entry beside lockPath. As tryLock: 0 with
// lock set when taken, 0 with lock empty while another process holds it, otherwise the code of a
// refused entry. The entry is made as a file of the program's own, private to the game (modelBits:
// see followedPermissions).
IoCode tryLockEntry(const std::string& lockPath, std::optional<mode_t> modelBits,
                    std::unique_ptr<FileLock>& lock);

// The entry's path beside the lock file.
std::string lockEntryPath(const std::string& lockPath);

// The text of an entry of the process pid, as this machine writes it now; and whether an entry
// holding text, last changed at changed (seconds since the epoch), is stale (see above).
std::string lockEntryText(pid_t pid);
bool isStaleLockEntry(const std::string& text, time_t changed);

}  // namespace ghetto
