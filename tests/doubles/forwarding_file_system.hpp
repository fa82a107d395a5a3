/*
 * Wraps one File in another: each operation goes unchanged to an owned target, and its answer
 * comes straight back. A file double derives from the class, overrides the calls it wants to
 * change or observe and leaves the rest to the target. For file systems, only the program's own
 * base is named here.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.hpp"
#include "platform/forwarding_file_system.hpp"

namespace ghetto::testing {

// The file systems' base is the program's own (platform/forwarding_file_system.hpp).
using ForwardingFileSystem = ghetto::ForwardingFileSystem;

// Passes every call on to a file it owns; the file doubles' base.
class ForwardingFile : public File {
 public:
  // target must not be null, since each operation dereferences it.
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
  IoCode origin(FileOrigin& origin) override { return target_->origin(origin); }
  IoCode close() override { return target_->close(); }
  WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) override {
    return target_->watchWriters(watch);
  }

 protected:
  // Lets a derived double reach the wrapped file directly, without passing through its own
  // overrides.
  File& target() const { return *target_; }

 private:
  std::unique_ptr<File> target_;
};

}  // namespace ghetto::testing
