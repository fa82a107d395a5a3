#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace ghetto::testing {

// Another view of a directory through a user-space file system (bindfs over FUSE): the same files,
// reached by another path, on a file system whose leases hear only of the opens made through the
// view. Without /dev/fuse, bindfs or the right to mount, nothing is mounted and reason() says why.
class FuseView {
 public:
  explicit FuseView(const std::filesystem::path& directory);
  ~FuseView();
  FuseView(const FuseView&) = delete;
  FuseView& operator=(const FuseView&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  std::filesystem::path path() const { return view_.path(); }

 private:
  TempDir view_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace ghetto::testing
