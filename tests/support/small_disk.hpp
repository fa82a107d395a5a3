#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace ghetto::testing {

// A small file system of its own (64 KiB of tmpfs), so a test can fill it up. Mounting needs
// root; without it the disk is not mounted and reason() says why.
class SmallDisk {
 public:
  SmallDisk();
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  std::filesystem::path path() const { return dir_.path(); }

  // Takes every byte still free.
  void fill() const;

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace ghetto::testing
