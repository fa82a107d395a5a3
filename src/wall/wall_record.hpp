#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/field.hpp"
#include "data/game_files.hpp"

namespace ghetto {

// One 184-byte entry of wall.dat: a flag and three length-prefixed game texts. A new entry starts
// as all zero bytes, so whatever lies beyond each text's length stays 0.
struct WallRecord : FieldBlock<kWallRecordSize> {
  static constexpr Field<std::uint8_t> kFlag{0};
  static constexpr TextField<60> kAuthor{1};
  static constexpr TextField<50> kStamp{62};
  static constexpr TextField<70> kOneLiner{113};

  auto flag() const { return get(kFlag); }
  void setFlag(decltype(kFlag)::Value value) { set(kFlag, value); }
  std::string author() const { return std::string(get(kAuthor)); }
  void setAuthor(std::string_view value) { set(kAuthor, value); }
  std::string stamp() const { return std::string(get(kStamp)); }
  void setStamp(std::string_view value) { set(kStamp, value); }
  std::string oneLiner() const { return std::string(get(kOneLiner)); }
  void setOneLiner(std::string_view value) { set(kOneLiner, value); }
};

}  // namespace ghetto
