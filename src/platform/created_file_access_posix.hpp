#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/file_system.hpp"

namespace ghetto {

// Files the program creates stay the game's whoever runs the night (boards often run it as root):
// each takes the owner and group of the directory it is made in, as far as the process may set
// them, and permission bits that follow the game's own file (the player file) without its execute
// bits; where there is none, those open(2) gave it (0666 less the umask). A private file (the
// night's lock) also loses every bit for other users, so that nobody but the game's owner and
// group can open it. A file of the program's own, which it reads back (its journal, its lock
// entry), is private and loses an access ACL it inherited too, so that its bits alone say who may
// write it and what reads it back can tell it was made so (see isTheProgramsOwn).
enum class Privacy { kGame, kPrivate, kOwn };

// Opens with flags that hold O_CREAT and tells whether this call made the file: a create that
// may meet an existing file (no O_EXCL) is tried exclusively first, then as an open of the file
// that is there. open(flags) is the host call; interrupted calls are made again. The descriptor,
// or -1 with errno set.
int openTellingCreation(const std::function<int(int flags)>& open, int flags, bool& created);

// The permission bits of the file the game's files follow, from its stat(2) (nothing when there is
// no such regular file), as created files take them.
std::optional<mode_t> followedPermissions(const struct stat* model);

// Gives the file just created at path, open as fd, the access above. modelBits: what
// followedPermissions gave. Every refusal leaves the file as it is; nothing here fails the night.
void giveCreatedFileAccess(int fd, const std::string& path, std::optional<mode_t> modelBits,
                           Privacy privacy);
// The same for a caller that has the directory's stat(2) at hand (from a descriptor of it), and
// maybe the new file's own, taken when it was opened.
void giveCreatedFileAccess(int fd, const struct stat& directory, std::optional<mode_t> modelBits,
                           Privacy privacy, const struct stat* opened = nullptr);

// The permission bits a file made with that privacy takes where they follow the model's bits;
// none without them.
std::optional<mode_t> createdBits(std::optional<mode_t> modelBits, Privacy privacy);

// Who can have made the open file fd, found in the directory of that stat(2) (a directory whose
// owner is -1 is not known), as a file of the program's own would have been made there with
// modelBits (see FileOrigin).
FileOrigin originOf(int fd, const struct stat& directory, std::optional<mode_t> modelBits);

// A private file that an earlier version left open to other users loses their bits, where the
// process may change them.
void narrowPrivateFile(int fd);

}  // namespace ghetto
