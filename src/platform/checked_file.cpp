/*
 * Turns the result codes of file operations into thrown run-time errors, so callers can write
 * their steps one after another without testing each. The free check() builds the report, and
 * CheckedPath supplies it with the file system and path for the text, record and fresh-file
 * wrappers. Each tryOpen() hands its code back instead. A FreshFile goes through create, writing,
 * sync and close in that order: file_ is null before create() and after close() or abandon(), and
 * sync(), close() and file() use it without a test.
 */
#include "platform/checked_file.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/runtime_error.hpp"

namespace ghetto {

void check(IoCode code, std::string_view operation, FileSystem& files, const std::string& path) {
  if (code == 0) return;
  std::string location(operation);
  location += ' ';
  location += fullPath(files, path);
  throw RuntimeError(code, std::move(location));
}

std::uint64_t eraseEveryCase(FileSystem& files, const std::string& path,
                             std::string_view operation) {
  // Each letter of the last name may be either case: at most 2^letters entries, each erase takes
  // one.
  const std::size_t nameStart = path.find_last_of(std::string{files.separator(), '/'}) + 1;
  int letters = 0;
  for (std::size_t i = nameStart; i < path.size(); ++i) {
    const char c = path[i];
    letters += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? 1 : 0;
  }
  // For ghetto.jnl the nine letters give 512 spellings. The cap of 16 letters keeps the shift in
  // range and the loop below at 65537 erases at the most.
  const std::uint64_t spellings = std::uint64_t{1} << std::min(letters, 16);
  IoCode removed = 0;
  std::uint64_t erased = 0;
  // The bound allows one erase more than there are spellings, so that after the last entry went
  // there is still a try to meet the missing entry that ends the loop.
  for (; erased <= spellings; ++erased) {
    removed = files.erase(path);
    if (removed != 0) break;
  }
  if (removed != error_code::kFileNotFound) check(removed, operation, files, path);
  return erased;
}

IoCode readBytes(File& file, std::uint8_t* buffer, std::size_t size, std::size_t& got,
                 std::optional<std::uint64_t> offset) {
  got = 0;
  // A read may give fewer bytes than asked for. With size 10 and offset 100, a first read of 4
  // bytes is followed by one for 6 bytes at 104.
  while (got < size) {
    std::size_t read = 0;
    if (IoCode code = offset ? file.readAt(*offset + got, buffer + got, size - got, read)
                             : file.read(buffer + got, size - got, read)) {
      return code;
    }
    // The end of the file is no failure: the answer is still 0, and a caller learns of a short
    // file only from got being less than size.
    if (read == 0) break;
    got += read;
  }
  return 0;
}

IoCode readBytes(File& file, std::string& bytes, std::size_t limit,
                 std::optional<std::uint64_t> offset) {
  // The whole limit is allocated before the first read, however small the file, so the limit also
  // sets the memory used. The string is cut to what came even when a read failed.
  bytes.assign(limit, '\0');
  std::size_t got = 0;
  const IoCode code =
      readBytes(file, reinterpret_cast<std::uint8_t*>(bytes.data()), limit, got, offset);
  bytes.resize(got);
  return code;
}

std::string readFileStart(FileSystem& files, const std::string& path, std::size_t limit) {
  std::unique_ptr<File> file;
  check(files.open(path, OpenMode::kRead, file), "open", files, path);
  std::string bytes;
  check(readBytes(*file, bytes, limit), "read", files, path);
  check(file->close(), "close", files, path);
  return bytes;
}

// The qualified name is needed: inside the class, a plain check would find this member and not the
// free function.
void CheckedPath::check(IoCode code, std::string_view operation) const {
  ghetto::check(code, operation, files_, path_);
}

void CheckedTextWriter::create() {
  at_.check(writer_.create(at_.files(), at_.path()), "create");
}

void CheckedTextWriter::rewrite() {
  at_.check(writer_.rewrite(at_.files(), at_.path()), "create");
}

void CheckedTextWriter::cutHere() {
  at_.check(writer_.cutHere(), "write");
}

void CheckedTextWriter::openAppend() {
  at_.check(writer_.openAppend(at_.files(), at_.path()), "append");
}

void CheckedTextWriter::write(std::string_view text) {
  at_.check(writer_.write(text), "write");
}

void CheckedTextWriter::writeLineEnd() {
  at_.check(writer_.writeLineEnd(), "write");
}

void CheckedTextWriter::writeLine(std::string_view line) {
  at_.check(writer_.writeLine(line), "write");
}

void CheckedTextWriter::sync() {
  at_.check(writer_.sync(), "sync");
}

void CheckedTextWriter::close() {
  at_.check(writer_.close(), "close");
}

void CheckedTextReader::open(std::uint64_t limit) {
  at_.check(reader_.open(at_.files(), at_.path(), limit), "open");
}

IoCode CheckedTextReader::tryOpen(std::uint64_t limit) {
  return reader_.open(at_.files(), at_.path(), limit);
}

std::string CheckedTextReader::readLine(std::size_t capacity) {
  std::string line;
  at_.check(reader_.readLine(capacity, line), "read");
  return line;
}

void CheckedTextReader::close() {
  at_.check(reader_.close(), "close");
}

IoCode CheckedRecordFile::tryOpen(OpenMode mode) {
  return file_.open(at_.files(), at_.path(), mode);
}

// As in identity() and recordCount(), a failure throws before the return, so the caller never gets
// the initial value in place of a real answer.
FileAccess CheckedRecordFile::access() {
  FileAccess access;
  at_.check(file_.access(access), "access");
  return access;
}

void CheckedRecordFile::setAccess(const FileAccess& access) {
  at_.check(file_.setAccess(access), "access");
}

FileIdentity CheckedRecordFile::identity() {
  FileIdentity identity;
  at_.check(file_.identity(identity), "identity");
  return identity;
}

std::uint64_t CheckedRecordFile::recordCount() {
  std::uint64_t count = 0;
  at_.check(file_.recordCount(count), "size");
  return count;
}

void CheckedRecordFile::readNext(std::uint8_t* record) {
  at_.check(file_.readNext(record), "read");
}

void CheckedRecordFile::readUpTo(std::uint8_t* records, std::size_t& filled, std::size_t needed,
                                 std::size_t room) {
  at_.check(file_.readUpTo(records, filled, needed, room), "read");
}

void CheckedRecordFile::writeRecords(const std::uint8_t* records, std::size_t count) {
  at_.check(file_.writeRecords(records, count), "write");
}

void CheckedRecordFile::flush() {
  at_.check(file_.flush(), "write");
}

void CheckedRecordFile::sync() {
  at_.check(file_.sync(), "sync");
}

void CheckedRecordFile::close() {
  at_.check(file_.close(), "close");
}

void FreshFile::create(OpenMode mode) {
  FileSystem& files = at_.files();
  eraseEveryCase(files, path(), "create");
  // Registered before the open, so that no moment exists in which the new file is there and a stop
  // request does not know of it. The erase comes earlier still, because an open that must make a
  // new file fails on an old entry.
  stops_.removeOnStop(path());
  at_.check(files.open(path(), mode, file_), "create");
}

void FreshFile::sync() {
  at_.check(file_->sync(), "sync");
}

void FreshFile::close() {
  const IoCode code = file_->close();
  // Let go before the code is checked: when the check throws, isOpen() already answers false and a
  // later abandon() does not close the file a second time.
  file_.reset();
  at_.check(code, "close");
}

bool FreshFile::replaceUnlessInUse(const std::string& target) {
  const IoCode code = at_.files().rename(path(), target);
  if (code == error_code::kSharingViolation) return false;
  at_.check(code, "rename");
  return true;
}

void FreshFile::abandon() {
  // The close result is dropped since the contents no longer matter. Without an open file this
  // does nothing, so cleanup may call it at any stage.
  if (file_) (void)file_->close();
  file_.reset();
}

void FreshFile::remove() {
  // One erase of the name, not the repeated one of create(). It leaves file_ as it is, so a file
  // still open here needs close() or abandon() as well.
  const IoCode removed = at_.files().erase(path());
  if (removed != error_code::kFileNotFound) at_.check(removed, "erase");
}

}  // namespace ghetto
