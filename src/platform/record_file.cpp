#include "platform/record_file.hpp"

#include <algorithm>
#include <cstring>

#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;
}

IoCode RecordFile::open(FileSystem& files, const std::string& path, OpenMode mode) {
  readBuffer_.clear();
  readPosition_ = 0;
  writeBuffer_.clear();
  return files.open(path, mode, file_);
}

IoCode RecordFile::recordCount(std::uint64_t& count) {
  if (!file_) return error_code::kFileNotOpen;
  if (IoCode code = flush()) return code;
  std::uint64_t bytes = 0;
  if (IoCode code = file_->size(bytes)) return code;
  count = bytes / recordSize_;
  return 0;
}

IoCode RecordFile::seekRecord(std::uint64_t number) {
  if (!file_) return error_code::kFileNotOpen;
  if (IoCode code = flush()) return code;
  readBuffer_.clear();
  readPosition_ = 0;
  return file_->seek(number * recordSize_);
}

IoCode RecordFile::readNext(std::uint8_t* record) {
  if (!file_) return error_code::kFileNotOpen;
  if (IoCode code = flush()) return code;
  std::size_t copied = 0;
  while (copied < recordSize_) {
    if (readPosition_ == readBuffer_.size()) {
      readBuffer_.resize(std::max(kBufferBytes, recordSize_));
      std::size_t got = 0;
      IoCode code = file_->read(readBuffer_.data(), readBuffer_.size(), got);
      readBuffer_.resize(code ? 0 : got);
      readPosition_ = 0;
      if (code) return code;
      if (got == 0) return error_code::kDiskRead;
    }
    const std::size_t take = std::min(recordSize_ - copied, readBuffer_.size() - readPosition_);
    std::memcpy(record + copied, readBuffer_.data() + readPosition_, take);
    readPosition_ += take;
    copied += take;
  }
  return 0;
}

IoCode RecordFile::writeNext(const std::uint8_t* record) {
  if (!file_) return error_code::kFileNotOpen;
  if (!readBuffer_.empty()) {
    // Switching from reading to writing: the file has been read ahead of the caller's position.
    const std::uint64_t unread = readBuffer_.size() - readPosition_;
    readBuffer_.clear();
    readPosition_ = 0;
    if (unread > 0) {
      std::uint64_t at = 0;
      if (IoCode code = file_->tell(at)) return code;
      if (IoCode code = file_->seek(at - unread)) return code;
    }
  }
  writeBuffer_.insert(writeBuffer_.end(), record, record + recordSize_);
  if (writeBuffer_.size() >= kBufferBytes) return flush();
  return 0;
}

IoCode RecordFile::flush() {
  if (!file_) return error_code::kFileNotOpen;
  if (writeBuffer_.empty()) return 0;
  IoCode code = file_->write(writeBuffer_.data(), writeBuffer_.size());
  writeBuffer_.clear();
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

IoCode RecordFile::close() {
  if (!file_) return error_code::kFileNotOpen;
  IoCode code = flush();
  IoCode closed = file_->close();
  file_.reset();
  return code ? code : closed;
}

}  // namespace ghetto
