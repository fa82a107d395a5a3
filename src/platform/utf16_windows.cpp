/*
 * Converts text with two calls each way, the first to learn the length and the second to fill a
 * string of that size.
 */
#include "platform/utf16_windows.hpp"

#include <windows.h>

#include <climits>

namespace ghetto {

std::optional<std::wstring> toUtf16(std::string_view utf8) {
  // Windows treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > INT_MAX) return std::nullopt;
  const int bytes = static_cast<int>(utf8.size());
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, wide.data(), units);
  return wide;
}

// Unlike toUtf16, this reports no failure: an unpaired surrogate becomes U+FFFD, and text too long
// for an int gives an empty string.
std::string toUtf8(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return std::string();
  const int units = static_cast<int>(utf16.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), units, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace ghetto
