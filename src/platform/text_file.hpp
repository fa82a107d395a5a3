#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"

namespace ghetto {

// A DOS text file may end in a character 26, and an append looks for one only this far back from
// the file's end: the night, its stage and its landing all keep to that reach.
inline constexpr std::uint8_t kEndOfFile = 26;
inline constexpr std::uint64_t kEndOfFileWindow = 128;

// Reads a DOS text file line by line. A CR ends a line and a LF right after it belongs to that
// line end; a LF alone ends nothing; a character 26 ends the text.
class TextReader {
 public:
  static constexpr std::uint64_t kWholeFile = std::numeric_limits<std::uint64_t>::max();

  // The data ends for the reader after its first limit bytes: what lies beyond is never read, so
  // a file grown huge costs no more than the part its reader uses.
  IoCode open(FileSystem& files, const std::string& path, std::uint64_t limit = kWholeFile);
  // Reads a file opened elsewhere, from where it stands, as far as limit bytes; it stays its
  // owner's, and close() leaves it open.
  void borrow(File& file, std::uint64_t limit = kWholeFile);
  // end is true at the end of the data or at a character 26.
  IoCode atEnd(bool& end);
  // Keeps the first capacity characters of the line and skips the rest of it.
  IoCode readLine(std::size_t capacity, std::string& line);
  // The bytes buffered and not yet taken, reading the next piece first when there are none; empty
  // at the end of the data.
  IoCode peek(std::span<const std::uint8_t>& bytes);
  // The reads of the file since it was opened or borrowed: what has been taken depends only on
  // the bytes those reads gave.
  std::size_t reads() const { return reads_; }
  IoCode close();

 private:
  // Makes sure a byte is buffered unless the data has ended.
  IoCode fill();

  std::unique_ptr<File> owned_;
  File* file_ = nullptr;  // owned_, or a borrowed file
  // Left uninitialised: only the bytes a read has filled are ever looked at.
  std::array<std::uint8_t, 4096> buffer_;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool dataEnded_ = false;
  std::uint64_t unread_ = kWholeFile;  // of the limit
  std::size_t reads_ = 0;
};

// Writes a DOS text file. Each write goes to the file at once.
class TextWriter {
 public:
  // Creates the file, or empties it when it exists.
  IoCode create(FileSystem& files, const std::string& path);
  // Opens an existing file to write it anew from its start without emptying it first: its old
  // bytes stay until new ones are written over them, so a write that fails (a full disk, a file
  // size limit) leaves them as they were instead of an empty file. cutHere() ends the file after
  // what was written.
  IoCode rewrite(FileSystem& files, const std::string& path);
  IoCode cutHere();
  // Opens an existing file at its end, after cutting it at the first character 26 within its last
  // 128 bytes.
  IoCode openAppend(FileSystem& files, const std::string& path);
  IoCode write(std::string_view text);
  IoCode writeLineEnd();
  // The text and CR LF in one write.
  IoCode writeLine(std::string_view text);
  // Forces what was written to stable storage.
  IoCode sync();
  IoCode close();

 private:
  std::unique_ptr<File> file_;
};

}  // namespace ghetto
