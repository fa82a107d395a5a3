#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"

namespace ghetto {

// The code of a refused Windows file operation. Windows' own codes are the DOS codes (2 file not
// found, 3 path not found, 4 too many open files, 5 access denied, 32 sharing violation, 123
// invalid name, ...) and pass through; a full disk is a disk write error.
IoCode windowsRefusal(unsigned long error);

// True when the last component names a DOS device (CON, NUL, COM1, ..., with or without an
// extension), which is never a file whatever directory it is in.
bool isDeviceName(std::string_view path);

// The path as the wide API takes it: the full path, with the \\?\ prefix when it is too long for
// the plain form. Nothing for a name that is not valid text.
std::optional<std::wstring> systemPath(const std::string& path);

}  // namespace ghetto
