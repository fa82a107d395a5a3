#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "data/player_record.hpp"
#include "doubles/fixed_clock.hpp"
#include "doubles/memory_file_system.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "platform/random_source.hpp"
#include "platform/services.hpp"

namespace ghetto::testing {

inline constexpr const char* kGameDir = "/game";
inline constexpr const char* kDataDir = "/game/data";

// A record built from named fields; every other byte holds a pattern, so a test sees whether
// bytes the night must not touch came through.
PlayerRecord patternedRecord(std::uint8_t seed = 0x5A);
PlayerRecord human(const std::string& name, std::int16_t playerNo);
PlayerRecord npc(const std::string& name, std::int16_t playerNo);

// The record with each once-a-day flag the night clears at 1 and the daily value 488 at 77, so a
// test sees the night reset them. Flag 600, which only a 1 clears, is the test's to set.
PlayerRecord withDailyFlagsSet(PlayerRecord record);
// The record with those values as the night leaves them: the flags 0, the daily value at -100.
PlayerRecord withDailyFlagsReset(PlayerRecord record);

// The personal news file of a player in the data directory.
std::string dataNewsPath(std::int16_t playerNo);

// Ways a news file in the data directory cannot be created, with the code the failure reports.
struct UncreatableNews {
  const char* label;
  bool dataDirMissing;  // otherwise a directory holds the news file's name
  int code;
  friend void PrintTo(const UncreatableNews& c, std::ostream* os) { *os << c.label; }
};
// Both ways, for INSTANTIATE_TEST_SUITE_P.
inline const UncreatableNews kUncreatableNews[] = {{"DataDirectoryMissing", true, 3},
                                                   {"DirectoryOfThatName", false, 5}};
inline std::string uncreatableNewsName(const ::testing::TestParamInfo<UncreatableNews>& info) {
  return info.param.label;
}

std::string recordBytes(const std::vector<PlayerRecord>& records);
std::vector<PlayerRecord> parseRecords(const std::string& bytes);

// A game directory in memory with the program's own generator, for tests of draw ranges.
struct RealRandomGame {
  RealRandomGame() { files.addDirectory(kDataDir); }
  // A fresh hundredth of the clock for the given run, so every run reseeds differently.
  void tick(int run) {
    clock.time = TimeOfDay{run / 6000 % 24, run / 100 % 60, run % 60, run % 100};
  }

  MemoryFileSystem files;
  RecordingConsole console;
  FixedClock clock;
  SeededRandom random;
  Services services{console, clock, files, random};
};

// A game directory in memory with the doubles of every service.
class GameFixture : public ::testing::Test {
 protected:
  GameFixture() { files.addDirectory(kDataDir); }

  void writePlayers(const std::vector<PlayerRecord>& records) {
    files.addFile(std::string(kDataDir) + "/ghetto.dat", recordBytes(records));
  }
  std::vector<PlayerRecord> readPlayers() const {
    return parseRecords(files.contents(std::string(kDataDir) + "/ghetto.dat").value_or(""));
  }
  void makeNewsUncreatable(const UncreatableNews& how, std::int16_t playerNo) {
    if (how.dataDirMissing) {
      files.remove(kDataDir);
    } else {
      files.addDirectory(dataNewsPath(playerNo));
    }
  }
  std::string fileText(const std::string& path) const {
    return files.contents(path).value_or("<missing>");
  }

  MemoryFileSystem files;
  RecordingConsole console;
  FixedClock clock;
  ScriptedRandom random;
  Services services{console, clock, files, random};
};

}  // namespace ghetto::testing
