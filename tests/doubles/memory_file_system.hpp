#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace ghetto::testing {

// A file system in memory with the rules of the host one: missing directories give 3, missing
// files 2, directories and read-only files refuse to open for writing with 5. It records every
// operation so a test can see what the program touched.
class MemoryFileSystem final : public FileSystem {
 public:
  explicit MemoryFileSystem(std::string currentDirectory = "/game");

  std::string currentDirectory() override { return cwd_; }
  char separator() const override { return '/'; }
  bool fileExists(const std::string& path) override;
  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override;
  IoCode erase(const std::string& path) override;
  IoCode rename(const std::string& from, const std::string& to) override;
  IoCode syncDirectory(const std::string& path) override;
  // Locks exclude each other like those of separate processes; the lock file is created as the
  // host creates it.
  IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) override;

  // Another process holds the lock at path for the next attempts tries, then lets it go.
  void holdLock(const std::string& path, int attempts);
  bool isLocked(const std::string& path) const { return locks_->count(absolute(path)) > 0; }

  // Set-up and inspection; relative paths are taken inside the current directory.
  void addDirectory(const std::string& path);
  void addFile(const std::string& path, const std::string& bytes);
  void setReadOnly(const std::string& path, bool readOnly = true);
  bool isReadOnly(const std::string& path) const;
  // A new file has permission bits 0644, owner 0 and group 0.
  void setAccess(const std::string& path, const FileAccess& access);
  FileAccess accessOf(const std::string& path) const;
  void remove(const std::string& path);
  std::optional<std::string> contents(const std::string& path) const;
  bool isDirectory(const std::string& path) const;
  std::vector<std::string> filePaths() const;
  std::vector<std::string> directoryPaths() const;
  // One line per operation: "open /game/data/ghetto.dat", "write /game/ghettime.dat", ...
  const std::vector<std::string>& log() const { return log_; }
  void clearLog() { log_.clear(); }
  int openFiles() const { return *openCount_; }

  std::string absolute(const std::string& path) const;
  void record(const std::string& entry) { log_.push_back(entry); }

 private:
  struct Entry {
    std::shared_ptr<std::vector<std::uint8_t>> data = std::make_shared<std::vector<std::uint8_t>>();
    std::shared_ptr<FileAccess> access = std::make_shared<FileAccess>(FileAccess{0644, 0, 0});
    bool readOnly = false;
  };
  bool parentExists(const std::string& path) const;

  std::string cwd_;
  std::set<std::string> directories_;
  std::map<std::string, Entry> files_;
  std::vector<std::string> log_;
  std::shared_ptr<int> openCount_ = std::make_shared<int>(0);
  // Held locks by path: the tries still refused for another process, or kHeldHere.
  std::shared_ptr<std::map<std::string, int>> locks_ =
      std::make_shared<std::map<std::string, int>>();
};

}  // namespace ghetto::testing
