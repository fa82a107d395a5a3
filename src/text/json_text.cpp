/*
 * Builds a quoted JSON string in one pass over the bytes. jsonString escapes special and control
 * bytes, copies other ASCII as it stands and asks utf8Length about anything from 0x80 up. A valid
 * sequence is copied whole; otherwise a single byte is escaped, and the scan resumes right after
 * it.
 */
#include "text/json_text.hpp"

#include <cstdint>
#include <cstdio>

namespace ghetto {

namespace {

// The length of the valid UTF-8 sequence that starts at text[at], 0 when none does. Overlong
// forms, surrogates and values beyond U+10FFFF are not valid.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as negative.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // The lead byte alone cannot rule out everything: E0 80 80 decodes to 0, below the three-byte
  // minimum of 0x800.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

void appendEscaped(std::string& out, std::uint8_t byte) {
  // Six characters of escape plus the terminating zero.
  char escaped[7];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
  out += escaped;
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte == '"') {
      out += "\\\"";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      appendEscaped(out, byte);
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (const std::size_t length = utf8Length(text, at)) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    } else {
      appendEscaped(out, byte);
    }
    ++at;
  }
  return out + "\"";
}

}  // namespace ghetto
