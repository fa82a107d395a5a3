/*
 * Makes text for reports: one function escapes the control bytes of a string, the other puts words
 * to an error code.
 */
#include "text/printable_text.hpp"

#include <cstdio>

#include "platform/runtime_error.hpp"

namespace ghetto {

std::string printableText(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays whole. Without the cast, a signed
    // char would make them negative and they would be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      // Room for the backslash, the x, two hex digits and the closing zero: byte 0x1b becomes
      // \x1b.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

// What a refusal's code means, in the words of the exit-code table.
const char* codeMeaning(IoCode code) {
  switch (code) {
    case error_code::kFileNotFound:
      return "file not found";
    case error_code::kPathNotFound:
      return "path not found";
    case error_code::kTooManyOpenFiles:
      return "too many open files";
    case error_code::kAccessDenied:
      return "access denied";
    case error_code::kDiskRead:
      return "disk read error";
    case error_code::kDiskWrite:
      return "disk write error";
    default:
      return "error";
  }
}

}  // namespace ghetto
