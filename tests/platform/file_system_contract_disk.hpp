#pragma once

#include <filesystem>
#include <system_error>

#include "platform/file_system_contract.hpp"
#include "platform/host.hpp"
#include "support/temp_dir.hpp"

namespace ghetto::testing {

// A place on the host's disk: a fresh temporary directory, used through the host's file system
// and looked at through the standard library's.
class DiskPlace : public ContractPlace {
 public:
  FileSystem& files() override { return *files_; }
  std::string directory() const override { return dir_.path().string(); }

  void write(const std::string& name, const std::string& bytes) override {
    dir_.write(name, bytes);
  }
  std::optional<std::string> read(const std::string& name) const override {
    std::error_code error;
    if (!std::filesystem::is_regular_file(dir_ / name, error)) return std::nullopt;
    return dir_.read(name);
  }
  void makeDirectory(const std::string& name) override {
    std::filesystem::create_directories(dir_ / name);
  }
  std::vector<std::string> entries() const override {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

 protected:
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::unique_ptr<FileSystem> files_ = makeHostFileSystem();
};

}  // namespace ghetto::testing
