#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The layout of one input of the whole-pass fuzz target, shared by the target that reads it and
// the seed generator that writes it. An input is a run of sections joined by kSeparator:
//   section 0: the settings header (kHeaderSize bytes, zeros when short);
//   section 1: the draws of the random generator, two bytes each, least significant first;
//   sections 2 to 10: the contents of the game files, in the order of GameFile.
// Missing sections are empty; a file's presence is a bit of the header, not its section.
namespace ghetto::fuzz {

inline constexpr std::string_view kSeparator = "@@FILE@@";

enum GameFile : std::size_t {
  kPlayerFile,     // data/ghetto.dat
  kBossFile,       // data/boss.dat
  kOneLinerFile,   // data/1line.dat
  kWallFile,       // wall.dat
  kTownNewsFile,   // bionews.dat
  kDayStampFile,   // ghettime.dat
  kDataNewsFile,   // data/robv<dataNewsNumber>.dat
  kLocalNewsFile,  // robv<localNewsNumber>.dat, the lounge raid's file
  kLeftoverFile,   // data/ghetto.$$$ from a stopped run
  kGameFileCount
};

// Header option bits.
inline constexpr std::uint8_t kNoDataDirectory = 1;    // no data directory: data files left out
inline constexpr std::uint8_t kInjectFailure = 2;      // fail one file operation, see below
inline constexpr std::uint8_t kPlayerIsDirectory = 4;  // data/ghetto.dat is a directory

// The operations and codes a failure can be injected with.
inline constexpr std::array<const char*, 7> kFailingOperations = {
    "open", "read", "write", "size", "seek", "truncate", "close"};
inline constexpr std::array<int, 6> kFailureCodes = {2, 3, 4, 5, 100, 101};

inline constexpr std::size_t kHeaderSize = 20;

struct PassInput {
  std::uint16_t present = 0;   // bit per GameFile
  std::uint16_t readOnly = 0;  // bit per GameFile
  std::uint8_t options = 0;
  // Raw date and time bytes; the target folds them into valid ranges.
  std::uint8_t yearOffset = 0, month = 0, day = 0;
  std::uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
  std::int16_t dataNewsNumber = 0;
  std::int16_t localNewsNumber = 0;
  // With kInjectFailure: which file, which operation, which code, after how many good calls.
  std::uint8_t failFile = 0, failOperation = 0, failCode = 0, failAfter = 0;
  std::vector<std::uint16_t> draws;
  std::array<std::string, kGameFileCount> files;
};

inline PassInput decodePassInput(std::string_view input) {
  std::vector<std::string_view> sections;
  for (;;) {
    const std::size_t at = input.find(kSeparator);
    if (at == std::string_view::npos) break;
    sections.push_back(input.substr(0, at));
    input.remove_prefix(at + kSeparator.size());
  }
  sections.push_back(input);

  PassInput out;
  std::array<std::uint8_t, kHeaderSize> h{};
  for (std::size_t i = 0; i < h.size() && i < sections[0].size(); ++i) {
    h[i] = static_cast<std::uint8_t>(sections[0][i]);
  }
  out.present = static_cast<std::uint16_t>(h[0] | (h[1] << 8));
  out.readOnly = static_cast<std::uint16_t>(h[2] | (h[3] << 8));
  out.options = h[4];
  out.yearOffset = h[5];
  out.month = h[6];
  out.day = h[7];
  out.hour = h[8];
  out.minute = h[9];
  out.second = h[10];
  out.hundredths = h[11];
  out.dataNewsNumber = static_cast<std::int16_t>(h[12] | (h[13] << 8));
  out.localNewsNumber = static_cast<std::int16_t>(h[14] | (h[15] << 8));
  out.failFile = h[16];
  out.failOperation = h[17];
  out.failCode = h[18];
  out.failAfter = h[19];
  if (sections.size() > 1) {
    const std::string_view draws = sections[1];
    for (std::size_t i = 0; i + 1 < draws.size(); i += 2) {
      out.draws.push_back(static_cast<std::uint16_t>(
          static_cast<std::uint8_t>(draws[i]) | (static_cast<std::uint8_t>(draws[i + 1]) << 8)));
    }
  }
  for (std::size_t f = 0; f < kGameFileCount && f + 2 < sections.size(); ++f) {
    out.files[f] = std::string(sections[f + 2]);
  }
  return out;
}

inline std::string encodePassInput(const PassInput& in) {
  std::string header(kHeaderSize, '\0');
  auto put = [&header](std::size_t at, unsigned value) {
    header[at] = static_cast<char>(static_cast<std::uint8_t>(value));
  };
  put(0, in.present);
  put(1, in.present >> 8);
  put(2, in.readOnly);
  put(3, in.readOnly >> 8);
  put(4, in.options);
  put(5, in.yearOffset);
  put(6, in.month);
  put(7, in.day);
  put(8, in.hour);
  put(9, in.minute);
  put(10, in.second);
  put(11, in.hundredths);
  put(12, static_cast<std::uint16_t>(in.dataNewsNumber));
  put(13, static_cast<std::uint16_t>(in.dataNewsNumber) >> 8);
  put(14, static_cast<std::uint16_t>(in.localNewsNumber));
  put(15, static_cast<std::uint16_t>(in.localNewsNumber) >> 8);
  put(16, in.failFile);
  put(17, in.failOperation);
  put(18, in.failCode);
  put(19, in.failAfter);

  std::string out = header;
  out += kSeparator;
  for (std::uint16_t draw : in.draws) {
    out += static_cast<char>(draw & 0xFF);
    out += static_cast<char>(draw >> 8);
  }
  for (const std::string& file : in.files) {
    out += kSeparator;
    out += file;
  }
  return out;
}

}  // namespace ghetto::fuzz
