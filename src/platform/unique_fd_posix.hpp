#pragma once

#include <dirent.h>
#include <unistd.h>

#include "platform/unique_resource.hpp"

namespace ghetto {

// An open descriptor. Any negative number is none (AT_FDCWD among them), and is never closed.
struct DescriptorTraits {
  using Value = int;
  static int none() { return -1; }
  static bool held(int fd) { return fd >= 0; }
  static bool close(int fd) { return ::close(fd) == 0; }
};
using UniqueFd = UniqueResource<DescriptorTraits>;

// A directory stream of opendir(3) or fdopendir(3), with the descriptor it reads.
struct DirectoryStreamTraits {
  using Value = DIR*;
  static DIR* none() { return nullptr; }
  static bool held(DIR* stream) { return stream != nullptr; }
  static bool close(DIR* stream) { return ::closedir(stream) == 0; }
};
using UniqueDir = UniqueResource<DirectoryStreamTraits>;

}  // namespace ghetto
