#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/checked_file.hpp"
#include "platform/file_system.hpp"

namespace ghetto {

// The first line of a news file created by a treasury or prostitute notice; an empty line follows.
inline constexpr std::string_view kNewsHeader = "`5[`oPersonal News`5]";
// The bytes a news file created with the header begins with: the header line and an empty line.
std::string newsHeaderBytes();

// Creates a missing news file, with the header when asked; an existing file is left untouched.
// Checked.
void ensureNewsFile(FileSystem& files, const std::string& path, bool withHeader);

// An existing news file opened at its end for one notice block, written line by line so a caller
// may work out later lines while it is open. Every operation is checked.
CheckedTextWriter openNotice(FileSystem& files, const std::string& path);

// One notice block appended to an existing news file, opened and closed for this block alone.
void appendNotice(FileSystem& files, const std::string& path,
                  std::initializer_list<std::string_view> lines);

// Appends one line to the named file, creating it empty when missing. A failure is dropped: it
// loses the line and changes nothing else.
void appendLine(FileSystem& files, std::string_view line, const std::string& name);

}  // namespace ghetto
