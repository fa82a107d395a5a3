#pragma once

#include <cerrno>

#include "platform/file_system.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

// A refused open, erase, rename or lock entry in the DOS convention. A missing entry is a missing
// file when its directory was found, and a missing path when not.
inline IoCode refusal(int error, bool directoryFound) {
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
