#pragma once

#include <memory>
#include <string>

#include "platform/file_system.hpp"

namespace ghetto {

// Passes every call on to a target file system. A file system that changes a few calls of another
// (the night's staged news, the tests' doubles) derives from it and overrides only those; the
// target must outlive it.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  std::string currentDirectory() override { return target_.currentDirectory(); }
  char separator() const override { return target_.separator(); }
  bool fileExists(const std::string& path) override { return target_.fileExists(path); }
  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override {
    return target_.open(path, mode, file);
  }
  IoCode erase(const std::string& path) override { return target_.erase(path); }
  IoCode rename(const std::string& from, const std::string& to) override {
    return target_.rename(from, to);
  }
  IoCode syncDirectory(const std::string& path) override { return target_.syncDirectory(path); }
  IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) override {
    return target_.tryLock(path, lock);
  }
  WriterCheck checkWriters(const std::string& path) override { return target_.checkWriters(path); }
  void followAccessOf(const std::string& path) override { target_.followAccessOf(path); }
  std::string spelledOnDisk(const std::string& path) override {
    return target_.spelledOnDisk(path);
  }

 protected:
  FileSystem& target() const { return target_; }

 private:
  FileSystem& target_;
};

}  // namespace ghetto
