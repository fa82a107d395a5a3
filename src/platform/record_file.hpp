#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace ghetto {

// A file of fixed-size records, read and written through one buffer each so that a sequential
// pass costs few system calls. Both buffers move whole 64 KiB blocks at block-aligned offsets of a
// file read or written from its start, as a plain copy does: a write that ends inside a page makes
// the system handle that page again at the next write, which costs a pass over a large player
// file more than all its records' rules.
class RecordFile {
 public:
  explicit RecordFile(std::size_t recordSize) : recordSize_(recordSize) {}

  IoCode open(FileSystem& files, const std::string& path, OpenMode mode);
  // Works on a file that another owner opened and closes (a FreshFile): close() writes out the
  // buffer and lets the file go, open.
  void borrow(File& file);
  // Whole records only; bytes after the last whole record belong to none.
  IoCode recordCount(std::uint64_t& count);
  IoCode seekRecord(std::uint64_t number);
  // Reads the next whole record; an incomplete one is a read failure.
  IoCode readNext(std::uint8_t* record);
  IoCode writeNext(const std::uint8_t* record);
  // Reads the records that follow straight into room bytes at records, of which filled are read
  // already, until at least needed are, a block at most at a time: a pass reads each record when
  // it comes to it, and each record's bytes are copied once, by the system. An end of the data
  // before needed is a read failure.
  IoCode readUpTo(std::uint8_t* records, std::size_t& filled, std::size_t needed, std::size_t room);
  // count records one after another in memory, as as many calls of writeNext would write them:
  // whole blocks go straight from the records.
  IoCode writeRecords(const std::uint8_t* records, std::size_t count);
  // Writes out the buffered records.
  IoCode flush();
  // Writes out the buffer and forces the file to stable storage.
  IoCode sync();
  // The file's permission bits and owner, and handing them to this file (File::setAccess).
  IoCode access(FileAccess& access);
  IoCode setAccess(const FileAccess& access);
  IoCode identity(FileIdentity& identity);
  // Holds the file against writers (File::watchWriters); a file not open cannot tell.
  WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch);
  // Writes out the buffer and releases the file, which is closed unless it was borrowed.
  IoCode close();
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::size_t recordSize_;
  std::unique_ptr<File> owned_;  // the file open() opened; none for a borrowed one
  File* file_ = nullptr;
  std::vector<std::uint8_t> readBuffer_;
  std::size_t readLength_ = 0;  // the bytes of readBuffer_ the last fill gave
  std::size_t readPosition_ = 0;
  std::vector<std::uint8_t> writeBuffer_;
  std::size_t writeLength_ = 0;  // the bytes of writeBuffer_ not yet written
};

}  // namespace ghetto
