#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ghetto {

// Integers inside a fixed-size byte block, least significant byte first, two's complement where
// signed. A flag reads as set when its byte is not 0 and is stored as 1 or 0.

template <std::integral T>
T loadLittleEndian(const std::uint8_t* at) {
  if constexpr (std::is_same_v<T, bool>) {
    return at[0] != 0;
  } else {
    using Unsigned = std::make_unsigned_t<T>;
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      value = static_cast<Unsigned>(value | (static_cast<Unsigned>(at[i]) << (8 * i)));
    }
    return static_cast<T>(value);
  }
}

template <std::integral T>
void storeLittleEndian(std::uint8_t* at, T value) {
  if constexpr (std::is_same_v<T, bool>) {
    at[0] = value ? 1 : 0;
  } else {
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

}  // namespace ghetto
