#pragma once

#include <sys/types.h>

#include "platform/file_system.hpp"
#include "platform/unique_fd_posix.hpp"

namespace ghetto {

// Read leases (fcntl F_SETLEASE): a read lease is only granted while no one has the file open for
// writing, and an open for writing (or a truncate) of the file by another program breaks it: the
// opener waits in its open until the lease is let go (or the system's lease-break-time passes),
// and this process gets a signal. The signal's handler only raises the lease's flag, which the
// night looks at; nothing else happens in it.
//
// Takes a read lease on the read-only descriptor fd, which the lease takes from its owner and keeps
// from then on (answer kNoWriter, lease set to its number); otherwise fd stays the caller's.
// kWriterHolds: another program has the file open for writing. kCannotTell: the system refused the
// lease for another reason (the process neither owns the file nor may lease any, a file system
// without leases).
WriterCheck takeReadLease(UniqueFd& fd, int& lease);
// Whether a lease on the open file fd hears of every program's open of it. Not on a user-space
// file system (FUSE: a view of another directory, which the game may reach by the path beneath,
// where its open never reaches the view's lease), nor on a network or cluster file system, whose
// other machines open the file without this system knowing; a lease there sees only the opens
// made through this system's view.
bool leaseSeesEveryOpen(int fd);
// Lets the lease go and closes its descriptor: a writer waiting for it opens the file.
void releaseReadLease(int lease);
// Whether the lease was broken by a writer since it was taken.
bool readLeaseBroken(int lease);
// The lease held on the file with that device and inode number, or -1.
int readLeaseOn(dev_t device, ino_t inode);

// Replaces the file at target, held by the read lease watched (one this process holds), with the
// one at source, so that no writer of the old file is left with the replaced file: a lease broken
// before the replace replaces nothing, and a writer that found the old file just before the two
// change places (one that broke the lease then, or is inside its open with write access taken,
// or got the file once the lease was let go) undoes the exchange. The old file's lease is let go
// before its name is removed. Answers 0 when target now is the new file, kSharingViolation when
// nothing was replaced, and otherwise the errno of the refused rename (with 0 in code).
int replaceLeasedFile(const char* source, const char* target, int watched, IoCode& code);

}  // namespace ghetto
