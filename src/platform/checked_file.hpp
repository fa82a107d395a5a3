#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"
#include "platform/record_file.hpp"
#include "platform/stop_requests.hpp"
#include "platform/text_file.hpp"

namespace ghetto {

// Stops the program with the run-time error report when a checked file operation failed. The
// location names the operation and the file, shown with its full path.
void check(IoCode code, std::string_view operation, FileSystem& files, const std::string& path);

// Removes every entry the path names, whatever its case (a stopped night of this program may leave
// one beside the capitals of a DOS-era one), one erase at a time until none is left. An erase
// refused for another reason than a missing entry (a directory under the name: access denied)
// stops the program as the operation on the path. Answers how many entries went.
std::uint64_t eraseEveryCase(FileSystem& files, const std::string& path,
                             std::string_view operation);

// The one read of a file, or of a part of it, into memory: one read after another until size
// bytes came or a read gives none (the end of the file). From the file's position, or, given an
// offset, from there, each read then File::readAt. got is how many came; after a failed read, how
// many came before it, and the read's code answers.
IoCode readBytes(File& file, std::uint8_t* buffer, std::size_t size, std::size_t& got,
                 std::optional<std::uint64_t> offset = std::nullopt);
// The same into bytes, which then holds what came: at most limit bytes.
IoCode readBytes(File& file, std::string& bytes, std::size_t limit,
                 std::optional<std::uint64_t> offset = std::nullopt);
// The file at path as far as limit bytes (all of a smaller one): opened for reading, read and
// closed, every step checked ("open", "read", "close").
std::string readFileStart(FileSystem& files, const std::string& path, std::size_t limit);

// A file's path together with the file system it lives on, so the checked files below report a
// failure as "<operation> <full path>" without their callers naming the file again. The full path
// is only worked out for the report.
class CheckedPath {
 public:
  CheckedPath(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  FileSystem& files() const { return files_; }
  const std::string& path() const { return path_; }
  void check(IoCode code, std::string_view operation) const;

 private:
  FileSystem& files_;
  std::string path_;
};

// A DOS text file written with every operation checked.
class CheckedTextWriter {
 public:
  CheckedTextWriter(FileSystem& files, std::string path) : at_(files, std::move(path)) {}
  // Creates the file, or empties it when it exists ("create").
  void create();
  // Opens an existing file to write it anew from its start, its old bytes kept until written over
  // ("create", as the file is made anew); cutHere() ends it after what was written ("write").
  void rewrite();
  void cutHere();
  // Opens an existing file at its end; a missing file stops the program with error 2 ("append").
  void openAppend();
  void write(std::string_view text);
  void writeLineEnd();
  void writeLine(std::string_view line);
  // Forces what was written to stable storage ("sync").
  void sync();
  void close();

 private:
  CheckedPath at_;
  TextWriter writer_;
};

// A DOS text file read with every operation checked, except an open the caller handles itself.
class CheckedTextReader {
 public:
  CheckedTextReader(FileSystem& files, std::string path) : at_(files, std::move(path)) {}
  const std::string& path() const { return at_.path(); }
  // The file, read no further than limit bytes (TextReader::open).
  void open(std::uint64_t limit = TextReader::kWholeFile);
  // For a file whose open may fail without stopping anything: the open's code, 0 when it opened.
  IoCode tryOpen(std::uint64_t limit = TextReader::kWholeFile);
  // The next line, its first capacity characters kept.
  std::string readLine(std::size_t capacity);
  void close();

 private:
  CheckedPath at_;
  TextReader reader_;
};

// A file of fixed-size records with every operation checked, except an open the caller handles
// itself.
class CheckedRecordFile {
 public:
  CheckedRecordFile(FileSystem& files, std::string path, std::size_t recordSize)
      : at_(files, std::move(path)), file_(recordSize) {}
  const std::string& path() const { return at_.path(); }
  // The open's code, 0 when it opened; the caller decides what a refusal means.
  IoCode tryOpen(OpenMode mode);
  // The records of a file another owner opened, and closes (RecordFile::borrow).
  void borrow(File& file) { file_.borrow(file); }
  // The file's permission bits and owner, and handing them to this file ("access").
  FileAccess access();
  void setAccess(const FileAccess& access);
  // Which file this is ("identity").
  FileIdentity identity();
  std::uint64_t recordCount();
  void readNext(std::uint8_t* record);
  // RecordFile::readUpTo and writeRecords.
  void readUpTo(std::uint8_t* records, std::size_t& filled, std::size_t needed, std::size_t room);
  void writeRecords(const std::uint8_t* records, std::size_t count);
  // Writes out the buffered records, so a full disk reports as a write and not as the sync.
  void flush();
  void sync();
  void close();
  // Holds the file against writers (File::watchWriters).
  WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) {
    return file_.watchWriters(watch);
  }

 private:
  CheckedPath at_;
  RecordFile file_;
};

// A file made new under its name for a while, as the night's temporary player file (ghetto.$$$)
// and its journal (ghetto.jnl) are: every old entry of the name is removed (whatever its case), a
// stop request removes the file from then on, and it is created by an open that makes a new file or
// fails; then written through file(), synced and closed, and removed again when the night gives
// way. Under an atomic replace (PlayerFileReplacement) it takes the replaced file's place in one
// rename. Every step is checked and reported on its path.
class FreshFile {
 public:
  FreshFile(FileSystem& files, StopRequests& stops, std::string path)
      : at_(files, std::move(path)), stops_(stops) {}
  const std::string& path() const { return at_.path(); }
  // Removes every entry of the name, has a stop request remove the file from now on, and creates
  // it with mode: kCreateNew, or kCreateOwn for a file only the program's user may touch. A
  // refused erase or open reports as "create".
  void create(OpenMode mode);
  // Whether it was created and is not let go yet (close, abandon).
  bool isOpen() const { return file_ != nullptr; }
  File& file() { return *file_; }
  // Forces its bytes to stable storage ("sync").
  void sync();
  // Closes it and lets it go ("close").
  void close();
  // Puts it in target's place in one rename ("rename <this file>"), unless a writer holds target
  // (FileSystem::rename's kSharingViolation): then nothing moves, and it answers false.
  bool replaceUnlessInUse(const std::string& target);
  // Closes it without asking how, for a file given up, and lets it go.
  void abandon();
  // Removes the entry of its name, whether it is still open or was never made here; a missing
  // entry is no failure ("erase").
  void remove();

 private:
  CheckedPath at_;
  StopRequests& stops_;
  std::unique_ptr<File> file_;
};

}  // namespace ghetto
