/*
 * Reads and writes DOS text through the File interface. On the reading side everything goes
 * through fill(), which refills one fixed buffer only when it has been used up; the other methods
 * look at or take bytes from there, so they share its position and its end state. A reader must be
 * opened or borrowed first, and can be used again after close(). The writing side keeps no buffer,
 * so the file's own position decides where the next text lands and where a cut falls.
 */
#include "platform/text_file.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
}  // namespace

IoCode TextReader::open(FileSystem& files, const std::string& path, std::uint64_t limit) {
  position_ = length_ = 0;
  dataEnded_ = false;
  unread_ = limit;
  reads_ = 0;
  const IoCode code = files.open(path, OpenMode::kRead, owned_);
  file_ = owned_.get();
  return code;
}

void TextReader::borrow(File& file, std::uint64_t limit) {
  position_ = length_ = 0;
  dataEnded_ = false;
  unread_ = limit;
  reads_ = 0;
  // close() tells a borrowed file from an owned one by owned_, so it must be empty here.
  owned_.reset();
  file_ = &file;
}

IoCode TextReader::fill() {
  // Bytes not yet taken are never overwritten, and once the end is met the file is not read again.
  if (position_ < length_ || dataEnded_) return 0;
  if (!file_) return error_code::kFileNotOpen;
  std::size_t got = 0;
  if (unread_ > 0) {
    ++reads_;
    // The minimum is taken in 64 bits before the cast, as the limit may not fit a std::size_t.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), unread_));
    if (IoCode code = file_->read(buffer_.data(), wanted, got)) return code;
    unread_ -= got;
  }
  position_ = 0;
  length_ = got;
  // Reached by an empty read or by a used-up limit, which makes no read and so adds nothing to
  // reads_.
  if (got == 0) dataEnded_ = true;
  return 0;
}

IoCode TextReader::atEnd(bool& end) {
  if (IoCode code = fill()) return code;
  end = position_ >= length_ || buffer_[position_] == kEndOfFile;
  return 0;
}

IoCode TextReader::readLine(std::size_t capacity, std::string& line) {
  line.clear();
  for (;;) {
    if (IoCode code = fill()) return code;
    if (position_ >= length_) return 0;
    // The run of the line's bytes in the buffer: up to a CR, which ends the line, or a character
    // 26, which ends the text and stays unread; otherwise to the end of the buffer.
    const std::uint8_t* start = buffer_.data() + position_;
    const std::size_t available = length_ - position_;
    const auto* carriageReturn =
        static_cast<const std::uint8_t*>(std::memchr(start, kCarriageReturn, available));
    std::size_t run =
        carriageReturn != nullptr ? static_cast<std::size_t>(carriageReturn - start) : available;
    // Searched only as far as the CR: a character 26 behind it belongs to a later line.
    const auto* endOfFile = static_cast<const std::uint8_t*>(std::memchr(start, kEndOfFile, run));
    if (endOfFile != nullptr) run = static_cast<std::size_t>(endOfFile - start);
    if (line.size() < capacity) {
      line.append(reinterpret_cast<const char*>(start), std::min(run, capacity - line.size()));
    }
    // Moves past the whole run, kept or not: with capacity 5, "ABCDEFG" gives "ABCDE" and all
    // seven bytes are taken.
    position_ += run;
    if (endOfFile != nullptr) return 0;
    if (carriageReturn != nullptr) {
      ++position_;
      break;
    }
  }
  // The CR may have been the last byte buffered, with its LF first in the next piece.
  if (IoCode code = fill()) return code;
  if (position_ < length_ && buffer_[position_] == kLineFeed) ++position_;
  return 0;
}

IoCode TextReader::peek(std::span<const std::uint8_t>& bytes) {
  bytes = {};
  if (IoCode code = fill()) return code;
  // Nothing is taken, and the span points into buffer_, so it holds only until a later call
  // refills it.
  bytes = std::span<const std::uint8_t>(buffer_.data() + position_, length_ - position_);
  return 0;
}

IoCode TextReader::close() {
  if (file_ == nullptr) return error_code::kFileNotOpen;
  file_ = nullptr;
  if (!owned_) return 0;
  const IoCode code = owned_->close();
  owned_.reset();
  return code;
}

IoCode TextWriter::create(FileSystem& files, const std::string& path) {
  return files.open(path, OpenMode::kCreateTruncate, file_);
}

IoCode TextWriter::rewrite(FileSystem& files, const std::string& path) {
  return files.open(path, OpenMode::kReadWrite, file_);
}

IoCode TextWriter::cutHere() {
  if (!file_) return error_code::kFileNotOpen;
  std::uint64_t end = 0;
  if (IoCode code = file_->tell(end)) return code;
  return file_->truncate(end);
}

IoCode TextWriter::openAppend(FileSystem& files, const std::string& path) {
  if (IoCode code = files.open(path, OpenMode::kReadWrite, file_)) return code;
  std::uint64_t size = 0;
  if (IoCode code = file_->size(size)) return code;
  // The minimum keeps a short file from wrapping below zero: 1000 bytes start at 872, 50 bytes at
  // 0.
  const std::uint64_t start = size - std::min(size, kEndOfFileWindow);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - start));
  if (!tail.empty()) {
    if (IoCode code = file_->seek(start)) return code;
    std::size_t got = 0;
    if (IoCode code = file_->read(tail.data(), tail.size(), got)) return code;
    tail.resize(got);
  }
  auto mark = std::find(tail.begin(), tail.end(), kEndOfFile);
  if (mark != tail.end()) {
    // An index in the tail becomes a file offset: start 872 and a mark at index 100 cut the file
    // to 972 bytes, the mark included in what goes.
    size = start + static_cast<std::uint64_t>(mark - tail.begin());
    if (IoCode code = file_->truncate(size)) return code;
  }
  // Reading the tail moved the file's position, so it is set to the end explicitly.
  return file_->seek(size);
}

IoCode TextWriter::write(std::string_view text) {
  if (!file_) return error_code::kFileNotOpen;
  return file_->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

IoCode TextWriter::writeLineEnd() {
  return write("\r\n");
}

IoCode TextWriter::writeLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return write(line);
}

IoCode TextWriter::sync() {
  if (!file_) return error_code::kFileNotOpen;
  return file_->sync();
}

IoCode TextWriter::close() {
  if (!file_) return error_code::kFileNotOpen;
  IoCode code = file_->close();
  // Let go even when the close failed, so a second close() answers kFileNotOpen.
  file_.reset();
  return code;
}

}  // namespace ghetto
