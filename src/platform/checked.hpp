#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.hpp"

namespace ghetto {

// Stops the program with the run-time error report when a checked file operation failed. The
// location names the operation and the file, shown with its full path.
void check(IoCode code, std::string_view operation, FileSystem& files, const std::string& path);

}  // namespace ghetto
