#pragma once

#include <cstdint>

namespace ghetto {

// Record counts wrap at their width, as the game's own arithmetic does, instead of overflowing.
inline std::int16_t addWrapping(std::int16_t value, std::int16_t amount) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value) +
                                   static_cast<std::uint16_t>(amount));
}
inline std::int32_t addWrapping(std::int32_t value, std::int32_t amount) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                   static_cast<std::uint32_t>(amount));
}

}  // namespace ghetto
