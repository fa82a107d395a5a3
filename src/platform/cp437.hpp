#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ghetto {

// The glyph of a game-text byte in UTF-8: printable ASCII as itself, every other byte as its PC
// code page 437 picture, 0 as a space. No control byte comes out.
std::string_view cp437Glyph(std::uint8_t byte);
std::string cp437ToUtf8(std::string_view text);

}  // namespace ghetto
