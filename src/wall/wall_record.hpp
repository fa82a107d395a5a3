#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/little_endian.hpp"

namespace ghetto {

// One 184-byte entry of wall.dat: a flag and three length-prefixed game texts. A new entry starts
// as all zero bytes, so whatever lies beyond each text's length stays 0.
struct WallRecord {
  static constexpr std::size_t kSize = 184;
  static constexpr std::size_t kAuthorCapacity = 60;
  static constexpr std::size_t kStampCapacity = 50;
  static constexpr std::size_t kOneLinerCapacity = 70;

  std::array<std::uint8_t, kSize> bytes{};

  std::uint8_t flag() const { return bytes[0]; }
  void setFlag(std::uint8_t value) { bytes[0] = value; }
  std::string author() const { return little_endian::text(&bytes[1], kAuthorCapacity); }
  void setAuthor(std::string_view value) {
    little_endian::putText(&bytes[1], kAuthorCapacity, value);
  }
  std::string stamp() const { return little_endian::text(&bytes[62], kStampCapacity); }
  void setStamp(std::string_view value) {
    little_endian::putText(&bytes[62], kStampCapacity, value);
  }
  std::string oneLiner() const { return little_endian::text(&bytes[113], kOneLinerCapacity); }
  void setOneLiner(std::string_view value) {
    little_endian::putText(&bytes[113], kOneLinerCapacity, value);
  }
};

}  // namespace ghetto
