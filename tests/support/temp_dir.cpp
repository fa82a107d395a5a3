/*
 * Creates a uniquely named directory, writes and reads files in it byte for byte, and deletes the
 * whole tree when the object goes.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace ghetto::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ghetto-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the buffer itself, so afterwards pattern holds the real
  // name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // A destructor must not throw, so each file system call here takes an error code and the
  // clean-up goes as far as it can.
  std::error_code ignored;
  // Make everything writable again so a test's read-only files go too.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Access is added before the iterator moves on, because increment is what enters a
    // subdirectory and needs it readable.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  const auto file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  // An empty file gives an empty string, so a test can tell it from one that could not be opened.
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ghetto::testing
