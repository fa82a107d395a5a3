#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/game_files.hpp"
#include "data/night_files.hpp"
#include "platform/random_source.hpp"
#include "rules/nightly_rules.hpp"
#include "rules/rule_night.hpp"
#include "support/game_fixture.hpp"

namespace ghetto::testing {

// A generator that always gives the lowest draw, or always the highest.
class EdgeRandom final : public RandomSource {
 public:
  explicit EdgeRandom(bool highest) : highest_(highest) {}
  void reseed(const TimeOfDay&) override {}
  int random(int n) override { return highest_ ? n - 1 : 0; }

 private:
  bool highest_;
};

// One of the night's files a rule wrote: its kind, and the player number a news file names.
struct WrittenFile {
  NightFile file;
  std::optional<std::int16_t> playerNo;
  friend bool operator<(const WrittenFile& a, const WrittenFile& b) {
    return std::pair(a.file, a.playerNo) < std::pair(b.file, b.playerNo);
  }
};

inline std::map<std::string, std::string> filesOf(const MemoryFileSystem& files) {
  std::map<std::string, std::string> all;
  for (const std::string& path : files.filePaths()) all[path] = *files.contents(path);
  return all;
}

// The files that are new or changed in after, by their place in the game in memory.
inline std::set<WrittenFile> writtenBetween(const std::map<std::string, std::string>& before,
                                            const std::map<std::string, std::string>& after) {
  std::set<WrittenFile> written;
  for (const auto& [path, bytes] : after) {
    const auto was = before.find(path);
    if (was != before.end() && was->second == bytes) continue;
    const std::string dir = path.substr(0, path.find_last_of('/'));
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const NightPlace place =
        dir == kGameDir ? NightPlace::kGameDirectory : NightPlace::kDataDirectory;
    written.insert({nightFileOf(place, name), newsFileNumber(name)});
  }
  return written;
}

// Holds every row of the rules' table to what it tells the check (RuleWrites): each record runs
// through the rows in their order, on every roll, with the lowest and with the highest draws, in
// a game with the town news; a row that is certain to write its file for the record as read writes
// it, and a row writes only the file it names, only where it said it may, and a news file only of
// the record's player number. A rule's test hands it records that meet or just miss its guard.
inline void expectRowsWriteAsTheyTell(const std::vector<PlayerRecord>& records) {
  for (const PlayerRecord& asRead : records) {
    for (int roll = 1; roll <= 5; ++roll) {
      for (const bool highest : {false, true}) {
        SCOPED_TRACE(asRead.name() + " (" + std::string(asRead.kind()) + "), roll " +
                     std::to_string(roll) + (highest ? ", highest draws" : ", lowest draws"));
        MemoryFileSystem files;
        files.addDirectory(kDataDir);
        files.addFile("bionews.dat", "");
        RecordingConsole console;
        FixedClock clock;
        EdgeRandom random(highest);
        Services services{console, clock, files, random};
        RuleNight night(services);
        PlayerRecord record = asRead;
        for (const NightlyRuleRow& row : nightlyRules()) {
          SCOPED_TRACE(std::string(row.name));
          const auto before = filesOf(files);
          night.run(row.apply, record, roll);
          const std::set<WrittenFile> written = writtenBetween(before, filesOf(files));
          const WriteChance told = row.writes.chanceFor(asRead);
          if (told == WriteChance::kCertain) {
            EXPECT_TRUE(std::any_of(written.begin(), written.end(), [&](const WrittenFile& w) {
              return w.file == row.writes.file;
            })) << "certain, but not written";
          }
          for (const WrittenFile& w : written) {
            EXPECT_EQ(w.file, row.writes.file) << "a file the row does not name";
            EXPECT_NE(told, WriteChance::kNever) << "written where the row said never";
            if (w.file == NightFile::kPersonalNews || w.file == NightFile::kRaidLines) {
              EXPECT_EQ(w.playerNo, asRead.playerNo());
            }
          }
        }
      }
    }
  }
}

}  // namespace ghetto::testing
