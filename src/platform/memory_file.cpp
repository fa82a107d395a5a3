/*
 * Serves file calls from a byte vector and an access record shared with whoever made the handle,
 * so a change made through one handle shows in the others on the same bytes. The position and the
 * open flag belong to each handle. Calls that announce themselves through touched do so after the
 * open check and before acting, so an override sees the file as it was.
 */
#include "platform/memory_file.hpp"

#include <algorithm>
#include <cstring>

#include "platform/runtime_error.hpp"

namespace ghetto {

// A piece of 0 is raised to 1, since a read that gives nothing before the end would look like the
// end.
MemoryFile::MemoryFile(std::shared_ptr<std::vector<std::uint8_t>> bytes,
                       std::shared_ptr<FileAccess> access, std::size_t readPiece)
    : bytes_(std::move(bytes)),
      access_(std::move(access)),
      readPiece_(std::max<std::size_t>(readPiece, 1)) {}

IoCode MemoryFile::read(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (!open_) return error_code::kFileNotOpen;
  touched("read");
  if (position_ < bytes_->size()) {
    // With 10 bytes, position 8 and a piece of 4, a read of 100 gets 2. A position past the end
    // gets 0 bytes and no error.
    got = std::min({size, readPiece_, static_cast<std::size_t>(bytes_->size() - position_)});
    std::memcpy(buffer, bytes_->data() + position_, got);
    position_ += got;
  }
  return 0;
}

IoCode MemoryFile::write(const std::uint8_t* buffer, std::size_t size) {
  if (!open_) return error_code::kFileNotOpen;
  touched("write");
  if (!writable_) return error_code::kDiskWrite;
  // The resize fills a gap with zeros: 2 bytes written at 5 into a file of 3 make it 7 long, with
  // zeros at 3 and 4.
  if (bytes_->size() < position_ + size) bytes_->resize(static_cast<std::size_t>(position_ + size));
  if (size != 0) std::memcpy(bytes_->data() + position_, buffer, size);  // buffer may be null then
  position_ += size;
  return 0;
}

IoCode MemoryFile::seek(std::uint64_t offset) {
  if (!open_) return error_code::kFileNotOpen;
  position_ = offset;
  return 0;
}

IoCode MemoryFile::tell(std::uint64_t& offset) {
  if (!open_) return error_code::kFileNotOpen;
  offset = position_;
  return 0;
}

IoCode MemoryFile::size(std::uint64_t& bytes) {
  if (!open_) return error_code::kFileNotOpen;
  bytes = bytes_->size();
  return 0;
}

IoCode MemoryFile::truncate(std::uint64_t bytes) {
  if (!open_) return error_code::kFileNotOpen;
  touched("truncate");
  bytes_->resize(static_cast<std::size_t>(bytes));
  return 0;
}

IoCode MemoryFile::sync() {
  if (!open_) return error_code::kFileNotOpen;
  touched("sync");
  return 0;
}

IoCode MemoryFile::access(FileAccess& access) {
  if (!open_) return error_code::kFileNotOpen;
  access = *access_;
  return 0;
}

IoCode MemoryFile::setAccess(const FileAccess& access) {
  if (!open_) return error_code::kFileNotOpen;
  touched("setaccess");
  *access_ = access;
  return 0;
}

IoCode MemoryFile::close() {
  if (!open_) return error_code::kFileNotOpen;
  touched("close");
  open_ = false;
  return 0;
}

}  // namespace ghetto
