/*
 * Reads and writes fixed-size records through one open file, gathering small reads and writes into
 * blocks. The read and write buffers never hold bytes at the same time: reads and seeks flush
 * waiting writes first, and a write gives back whatever was read ahead. A write can therefore
 * succeed here and its error come out of a later read, seek, count, sync or close.
 */
#include "platform/record_file.hpp"

#include <algorithm>
#include <cstring>

#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;
}

// Bytes still waiting in the write buffer are dropped, not written, so flush or close an earlier
// file first.
IoCode RecordFile::open(FileSystem& files, const std::string& path, OpenMode mode) {
  readLength_ = 0;
  readPosition_ = 0;
  writeLength_ = 0;
  const IoCode code = files.open(path, mode, owned_);
  file_ = owned_.get();
  return code;
}

// The caller keeps ownership, and the file must outlive its use here; close() flushes it and lets
// go without closing it.
void RecordFile::borrow(File& file) {
  readLength_ = 0;
  readPosition_ = 0;
  writeLength_ = 0;
  owned_.reset();
  file_ = &file;
}

// Waiting writes are flushed so that the size includes them. A partial record at the end is not
// counted: 250 bytes of 100-byte records give 2.
IoCode RecordFile::recordCount(std::uint64_t& count) {
  if (!file_) return error_code::kFileNotOpen;
  if (IoCode code = flush()) return code;
  std::uint64_t bytes = 0;
  if (IoCode code = file_->size(bytes)) return code;
  count = bytes / recordSize_;
  return 0;
}

// Records count from 0. The flush must come before the seek, since the waiting bytes belong at the
// old position.
IoCode RecordFile::seekRecord(std::uint64_t number) {
  if (!file_) return error_code::kFileNotOpen;
  if (IoCode code = flush()) return code;
  readLength_ = 0;
  readPosition_ = 0;
  return file_->seek(number * recordSize_);
}

// A record may span two fills: with 100-byte records and a full 65536-byte fill, the 656th takes
// 36 bytes from it and 64 from the next. A file that ends inside a record gives kDiskRead, with
// part of the record already copied.
IoCode RecordFile::readNext(std::uint8_t* record) {
  if (!file_) return error_code::kFileNotOpen;
  if (IoCode code = flush()) return code;
  std::size_t copied = 0;
  while (copied < recordSize_) {
    if (readPosition_ == readLength_) {
      // Sized once: growing it again after every short fill would zero it each time.
      if (readBuffer_.empty()) readBuffer_.resize(std::max(kBufferBytes, recordSize_));
      std::size_t got = 0;
      IoCode code = file_->read(readBuffer_.data(), readBuffer_.size(), got);
      readLength_ = code ? 0 : got;
      readPosition_ = 0;
      if (code) return code;
      if (got == 0) return error_code::kDiskRead;
    }
    const std::size_t take = std::min(recordSize_ - copied, readLength_ - readPosition_);
    std::memcpy(record + copied, readBuffer_.data() + readPosition_, take);
    readPosition_ += take;
    copied += take;
  }
  return 0;
}

// On entry filled counts the bytes already in records, and it keeps what was added even when an
// error is returned. Reading stops once needed is reached but may run on to room, so needed must
// not exceed room.
IoCode RecordFile::readUpTo(std::uint8_t* records, std::size_t& filled, std::size_t needed,
                            std::size_t room) {
  if (!file_) return error_code::kFileNotOpen;
  if (IoCode code = flush()) return code;
  while (filled < needed) {
    if (readPosition_ < readLength_) {
      // What an earlier readNext read ahead comes first.
      const std::size_t take = std::min(room - filled, readLength_ - readPosition_);
      std::memcpy(records + filled, readBuffer_.data() + readPosition_, take);
      readPosition_ += take;
      filled += take;
      continue;
    }
    std::size_t got = 0;
    if (IoCode code = file_->read(records + filled, std::min(kBufferBytes, room - filled), got))
      return code;
    if (got == 0) return error_code::kDiskRead;
    filled += got;
  }
  return 0;
}

IoCode RecordFile::writeNext(const std::uint8_t* record) {
  return writeRecords(record, 1);
}

IoCode RecordFile::writeRecords(const std::uint8_t* records, std::size_t count) {
  if (!file_) return error_code::kFileNotOpen;
  if (readLength_ != 0) {
    // Switching from reading to writing: the file has been read ahead of the caller's position.
    const std::uint64_t unread = readLength_ - readPosition_;
    readLength_ = 0;
    readPosition_ = 0;
    // The file stands at the end of the read-ahead: after a 65536-byte fill with 100 bytes used,
    // it goes back 65436, to 100.
    if (unread > 0) {
      std::uint64_t at = 0;
      if (IoCode code = file_->tell(at)) return code;
      if (IoCode code = file_->seek(at - unread)) return code;
    }
  }
  if (writeBuffer_.empty()) writeBuffer_.resize(kBufferBytes);
  // The buffer is filled to its block, whole blocks go straight from the caller, and the rest
  // waits in the buffer: a record cut at a block's end goes on at the start of the next one.
  const std::size_t total = count * recordSize_;
  std::size_t copied = 0;
  while (copied < total) {
    // Only with an empty buffer, or these bytes would overtake those waiting. Of 150000 bytes,
    // 131072 go directly and 18928 wait.
    if (writeLength_ == 0 && total - copied >= kBufferBytes) {
      const std::size_t direct = (total - copied) / kBufferBytes * kBufferBytes;
      if (IoCode code = file_->write(records + copied, direct)) return code;
      copied += direct;
      continue;
    }
    const std::size_t take = std::min(total - copied, writeBuffer_.size() - writeLength_);
    std::memcpy(writeBuffer_.data() + writeLength_, records + copied, take);
    writeLength_ += take;
    copied += take;
    if (writeLength_ == writeBuffer_.size()) {
      if (IoCode code = flush()) return code;
    }
  }
  return 0;
}

IoCode RecordFile::flush() {
  if (!file_) return error_code::kFileNotOpen;
  if (writeLength_ == 0) return 0;
  IoCode code = file_->write(writeBuffer_.data(), writeLength_);
  // Emptied even when the write failed, so the bytes are not tried again and the error is returned
  // once.
  writeLength_ = 0;
  return code;
}

IoCode RecordFile::access(FileAccess& access) {
  if (!file_) return error_code::kFileNotOpen;
  return file_->access(access);
}

IoCode RecordFile::setAccess(const FileAccess& access) {
  if (!file_) return error_code::kFileNotOpen;
  return file_->setAccess(access);
}

IoCode RecordFile::identity(FileIdentity& identity) {
  if (!file_) return error_code::kFileNotOpen;
  return file_->identity(identity);
}

IoCode RecordFile::sync() {
  if (!file_) return error_code::kFileNotOpen;
  if (IoCode code = flush()) return code;
  return file_->sync();
}

WriterCheck RecordFile::watchWriters(std::unique_ptr<WriterWatch>& watch) {
  watch.reset();
  return file_ ? file_->watchWriters(watch) : WriterCheck::kCannotTell;
}

// The file is let go even when the flush fails, and the flush's error takes precedence over the
// one from closing.
IoCode RecordFile::close() {
  if (!file_) return error_code::kFileNotOpen;
  IoCode code = flush();
  IoCode closed = owned_ ? owned_->close() : 0;
  owned_.reset();
  file_ = nullptr;
  return code ? code : closed;
}

}  // namespace ghetto
