#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ghetto {

// The program keeps its texts in UTF-8; the Windows API takes UTF-16.
// Nothing for bytes that are not UTF-8.
std::optional<std::wstring> toUtf16(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);

}  // namespace ghetto
