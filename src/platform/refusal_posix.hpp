#pragma once

#include <cerrno>

#include "platform/file_system.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

// A refused open, erase, rename or lock entry in the DOS convention. A missing entry is a missing
// file when its directory was found, and a missing path when not. An open that does not wait and
// would have to, because another program holds a lease on the file (a file server, a program that
// only reads it), is that program's hold on the file, as a sharing mode's refusal is elsewhere.
inline IoCode refusal(int error, bool directoryFound) {
  if (error == EAGAIN || error == EWOULDBLOCK) return error_code::kSharingViolation;
  switch (error) {
    case ENOENT:
      return directoryFound ? error_code::kFileNotFound : error_code::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return error_code::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return error_code::kTooManyOpenFiles;
    default:
      return error_code::kAccessDenied;
  }
}

}  // namespace ghetto
