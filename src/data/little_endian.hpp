#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ghetto::little_endian {

// Fields inside a fixed-size byte block, least significant byte first.

inline std::uint16_t u16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t u32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}
inline void putU16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void putU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A length-prefixed text of the given capacity. A length byte above the capacity (a damaged
// record) reads as the capacity; the byte itself is left as it is.
inline std::string text(const std::uint8_t* at, std::size_t capacity) {
  const std::size_t length = at[0] > capacity ? capacity : at[0];
  return std::string(reinterpret_cast<const char*>(at + 1), length);
}
// Stores the text cut to the capacity; bytes after it are left as they are.
inline void putText(std::uint8_t* at, std::size_t capacity, std::string_view value) {
  const std::size_t length = value.size() > capacity ? capacity : value.size();
  at[0] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < length; ++i) at[1 + i] = static_cast<std::uint8_t>(value[i]);
}

}  // namespace ghetto::little_endian
