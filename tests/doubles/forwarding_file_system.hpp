#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.hpp"

namespace ghetto::testing {

// Passes every call on to a target file system. A double derives from it and overrides only the
// calls it changes; the target must outlive it.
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

// Passes every call on to a file it owns; the file doubles' base, as above.
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> target) : target_(std::move(target)) {}

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    return target_->read(buffer, size, got);
  }
  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    return target_->write(buffer, size);
  }
  IoCode seek(std::uint64_t offset) override { return target_->seek(offset); }
  IoCode tell(std::uint64_t& offset) override { return target_->tell(offset); }
  IoCode size(std::uint64_t& bytes) override { return target_->size(bytes); }
  IoCode truncate(std::uint64_t bytes) override { return target_->truncate(bytes); }
  IoCode sync() override { return target_->sync(); }
  IoCode access(FileAccess& access) override { return target_->access(access); }
  IoCode setAccess(const FileAccess& access) override { return target_->setAccess(access); }
  IoCode identity(FileIdentity& identity) override { return target_->identity(identity); }
  IoCode close() override { return target_->close(); }
  WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) override {
    return target_->watchWriters(watch);
  }

 protected:
  File& target() const { return *target_; }

 private:
  std::unique_ptr<File> target_;
};

}  // namespace ghetto::testing
