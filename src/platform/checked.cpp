/*
 * Turns a nonzero file code into a thrown RuntimeError naming the operation and full path; zero
 * returns at once.
 */
#include "platform/checked.hpp"

#include "platform/runtime_error.hpp"

namespace ghetto {

void check(IoCode code, std::string_view operation, FileSystem& files, const std::string& path) {
  if (code == 0) return;
  std::string location(operation);
  location += ' ';
  location += fullPath(files, path);
  throw RuntimeError(code, std::move(location));
}

}  // namespace ghetto
