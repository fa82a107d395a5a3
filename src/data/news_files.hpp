#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"
#include "platform/text_file.hpp"

namespace ghetto {

// The first line of a news file created by a treasury or prostitute notice; an empty line follows.
inline constexpr std::string_view kNewsHeader = "`5[`oPersonal News`5]";

// "robv" + player number + ".dat", the name of a player's personal news file.
std::string newsFileName(std::int16_t playerNo);
// The news file in the data directory.
std::string newsFilePath(const FileSystem& files, std::string_view dataDir, std::int16_t playerNo);

// Creates a missing news file, with the header when asked; an existing file is left untouched.
// Checked.
void ensureNewsFile(FileSystem& files, const std::string& path, bool withHeader);

// One notice block appended to an existing news file, line by line, so a caller may work out later
// lines while it is open. Every operation is checked.
class NoticeWriter {
 public:
  NoticeWriter(FileSystem& files, std::string path);
  void writeLine(std::string_view line);
  void close();

 private:
  FileSystem& files_;
  std::string path_;
  TextWriter writer_;
};

void appendNotice(FileSystem& files, const std::string& path,
                  std::initializer_list<std::string_view> lines);

// Appends one line to the named file, creating it empty when missing. Untested: a failure loses
// the line and changes nothing else.
void appendLine(FileSystem& files, std::string_view line, const std::string& name);

}  // namespace ghetto
