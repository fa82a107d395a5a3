#pragma once

#include <cstdint>
#include <string_view>

namespace ghetto {

// Where every check sum starts.
inline constexpr std::uint64_t kCheckSumStart = 14695981039346656037u;

// FNV-1a, 64 bits: enough to tell bytes from the same bytes cut short, overwritten or changed by
// another program; not a defence against anyone who means to forge them. A sum of bytes read in
// pieces goes on from the sum of the pieces before.
constexpr std::uint64_t checkSum(std::string_view bytes, std::uint64_t sum = kCheckSumStart) {
  for (const char c : bytes) {
    sum ^= static_cast<std::uint8_t>(c);
    sum *= 1099511628211u;
  }
  return sum;
}

}  // namespace ghetto
