#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_system.hpp"

namespace ghetto {

// An open file whose bytes and access are held in memory: bytes at a position, read, written and
// cut in place. Every call on a closed file answers kFileNotOpen. The file systems that keep files
// in memory (the view that changes nothing on disk, the tests' in-memory file system) share it,
// and add what is theirs: how a file is told apart, who may watch it.
class MemoryFile : public File {
 public:
  // Reads give at most readPiece bytes at once.
  MemoryFile(std::shared_ptr<std::vector<std::uint8_t>> bytes, std::shared_ptr<FileAccess> access,
             std::size_t readPiece = std::numeric_limits<std::size_t>::max());

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override;
  IoCode write(const std::uint8_t* buffer, std::size_t size) override;
  IoCode seek(std::uint64_t offset) override;
  IoCode tell(std::uint64_t& offset) override;
  IoCode size(std::uint64_t& bytes) override;
  IoCode truncate(std::uint64_t bytes) override;
  IoCode sync() override;
  IoCode access(FileAccess& access) override;
  IoCode setAccess(const FileAccess& access) override;
  IoCode close() override;

 protected:
  bool isOpen() const { return open_; }
  std::uint64_t position() const { return position_; }
  const std::vector<std::uint8_t>* bytes() const { return bytes_.get(); }
  // From now on every write fails, as a write through a handle open for reading fails on a host.
  void refuseWrites() { writable_ = false; }
  // Called by each call that reads, writes or closes the file, once it is known to be open and
  // before it acts: read, write, truncate, sync, setaccess, close.
  virtual void touched(std::string_view operation) { (void)operation; }

 private:
  std::shared_ptr<std::vector<std::uint8_t>> bytes_;
  std::shared_ptr<FileAccess> access_;
  std::size_t readPiece_;
  std::uint64_t position_ = 0;
  bool writable_ = true;
  bool open_ = true;
};

}  // namespace ghetto
