// Whole nights on the host file system, each compared with the digest of what the program left
// when these nights were first recorded: every byte of every file in the game directory, every
// file's name as it is on disk, the screen, the error stream and the exit code. The table covers
// game directories in lower case and copied from DOS boards in upper case, with and without a
// boss.dat, with notices, bosses, thieves, prostitutes and NPCs, so a change beneath the rules (how
// the host finds and opens files) that changes anything the night writes shows here.
//
// The clock is fixed and the program's own generator is seeded from it, so a night is the same
// on every run. To record the digests afresh after a change that is meant to change the output:
// GHETTO_PRINT_DIGESTS=1 ghetto_tests --gtest_filter='Golden*'
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"
#include "doubles/fixed_clock.hpp"
#include "doubles/recording_console.hpp"
#include "pass/program.hpp"
#include "platform/host.hpp"
#include "platform/random_source.hpp"
#include "support/game_fixture.hpp"
#include "support/temp_dir.hpp"
#include "wall/wall_record.hpp"

namespace ghetto::testing {
namespace {

namespace fs = std::filesystem;

struct GoldenGame {
  const char* label;
  bool upperCase;  // every name as a DOS copy leaves it: DATA/GHETTO.DAT, ROBV3.DAT, ...
  bool bossFile;   // data/boss.dat with a mark
  bool notices;    // savers with gold, so most records append a treasury notice
  int records;
  TimeOfDay time;  // seeds the generator
  std::uint64_t digest;
  friend void PrintTo(const GoldenGame& g, std::ostream* os) { *os << g.label; }
};

// A small generator of its own for the game's contents, so the table never depends on the
// program's.
struct Mixer {
  std::uint64_t state;
  unsigned next(unsigned n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state >> 33) % n);
  }
};

std::string nameOnDisk(const std::string& written, bool upperCase) {
  if (!upperCase) return written;
  std::string name = written;
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

std::vector<PlayerRecord> players(const GoldenGame& game) {
  Mixer mix{static_cast<std::uint64_t>(game.records) * 7919 + (game.notices ? 1 : 0)};
  std::vector<PlayerRecord> records;
  for (int i = 0; i < game.records; ++i) {
    const auto number = static_cast<std::int16_t>(1 + mix.next(40));
    const unsigned kind = mix.next(10);
    PlayerRecord record = kind == 9 ? npc("Walker " + std::to_string(i), -1)
                                    : human("Player " + std::to_string(i), number);
    record.setScore(static_cast<std::int32_t>(mix.next(6000)));
    record.setLevel(static_cast<std::int16_t>(1 + mix.next(8)));
    if (game.notices && mix.next(3) != 0) {
      record.setSafeGold(real6FromText(std::to_string(100 + mix.next(90000))));
    }
    if (kind == 1) {
      record.setIsBoss(1);
      record.setBossDays(static_cast<std::int16_t>(mix.next(30)));
      record.setInLounge(static_cast<std::uint8_t>(mix.next(2)));
    }
    if (kind == 2) {
      record.setHasThief(1);
      record.setThiefDaysLeft(static_cast<std::int16_t>(mix.next(8)));
    }
    if (kind == 3) {
      record.setHasProstitute(1);
      record.setProstituteNightsLeft(static_cast<std::int16_t>(mix.next(8)));
    }
    records.push_back(record);
  }
  return records;
}

void writeGame(const TempDir& dir, const GoldenGame& game) {
  const auto name = [&](const std::string& written) { return nameOnDisk(written, game.upperCase); };
  fs::create_directory(dir / name("data"));
  dir.write("ghettime.dat", "2000\r\n");  // stale: the night is due
  dir.write(name("data/ghetto.dat"), recordBytes(players(game)));
  if (game.bossFile) dir.write(name("data/boss.dat"), "The mark\r\n2500\r\n");
  std::string oneLiners;
  for (int i = 1; i <= 5; ++i) oneLiners += "`2one-liner " + std::to_string(i) + "\r\n";
  dir.write(name("data/1line.dat"), oneLiners);
  dir.write(name("bionews.dat"), "town news so far\r\n");
  WallRecord entry;
  entry.setFlag(1);
  entry.setAuthor("`0Someone`9:");
  entry.setOneLiner("first!");
  dir.write(name("wall.dat"), std::string(entry.bytes.begin(), entry.bytes.end()));
  // News files for every other player number, one with an end-of-file mark to cut.
  for (int number = 1; number <= 40; number += 2) {
    const std::string news = "robv" + std::to_string(number) + ".dat";
    dir.write(name("data/" + news), "`5[`oPersonal News`5]\r\n\r\nold news\r\n\x1a");
    if (number % 4 == 1) dir.write(name(news), "`4An older raid\r\n");
  }
}

// FNV-1a over the sorted names and bytes of every file, then the screen, errors and exit code.
struct Digest {
  std::uint64_t value = 14695981039346656037ull;
  void add(const std::string& bytes) {
    for (unsigned char c : bytes) value = (value ^ c) * 1099511628211ull;
    value = (value ^ 0xFF) * 1099511628211ull;  // a separator no length confuses
  }
};

struct Night {
  std::map<std::string, std::string> files;  // by path relative to the game directory
  std::string screen;
  std::string errors;
  int code = -1;
};

Night runNight(const GoldenGame& game) {
  TempDir dir;
  writeGame(dir, game);
  testing::RecordingConsole console;
  FixedClock clock(CalendarDate{2026, 3, 5}, game.time);
  SeededRandom random;
  auto files = makeHostFileSystem();
  Services services{console, clock, *files, random};
  std::ostringstream errors;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const int code = runProgram(services, errors);
  fs::current_path(before);

  Night night;
  for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
    if (!item.is_regular_file()) continue;
    const std::string name = fs::relative(item.path(), dir.path()).string();
    night.files[name] = dir.read(name);
  }
  // The screen names no path, but errors do: the temporary directory's name is taken out.
  night.errors = errors.str();
  for (std::size_t at; (at = night.errors.find(dir.path().string())) != std::string::npos;) {
    night.errors.replace(at, dir.path().string().size(), "<game>");
  }
  night.screen = console.transcript();
  night.code = code;
  return night;
}

std::uint64_t digestOf(const Night& night) {
  Digest digest;
  for (const auto& [name, bytes] : night.files) {
    digest.add(name);
    digest.add(bytes);
  }
  digest.add(night.screen);
  digest.add(night.errors);
  digest.add(std::to_string(night.code));
  return digest.value;
}

class GoldenNightTest : public ::testing::TestWithParam<GoldenGame> {};

TEST_P(GoldenNightTest, LeavesWhatTheRecordedNightLeft) {
  const GoldenGame& game = GetParam();
  const Night night = runNight(game);
  EXPECT_EQ(night.code, 0) << night.errors;
  const std::uint64_t digest = digestOf(night);
  if (std::getenv("GHETTO_PRINT_DIGESTS") != nullptr) {
    std::printf("%s 0x%016llxull\n", game.label, static_cast<unsigned long long>(digest));
  }
  EXPECT_EQ(digest, game.digest) << std::hex << "digest 0x" << digest;
}

// The same games in both cases leave the same bytes under names of their own case, so the
// digests of a pair differ only through the names.
const GoldenGame kGames[] = {
    {"Lower", false, false, false, 300, {21, 7, 30, 50}, 0x4c981361703a6ca4ull},
    {"Upper", true, false, false, 300, {21, 7, 30, 50}, 0x9381784d7d3aeb3cull},
    {"LowerBoss", false, true, false, 300, {23, 11, 18, 0}, 0x7f98c963aef2c25full},
    {"UpperBoss", true, true, false, 300, {23, 11, 18, 0}, 0x4e0582e6e05fcba5ull},
    {"LowerNotices", false, false, true, 400, {2, 45, 9, 71}, 0xc0c4e32925e6e352ull},
    {"UpperNotices", true, false, true, 400, {2, 45, 9, 71}, 0xa196526a7541a586ull},
    {"LowerBossNotices", false, true, true, 400, {12, 0, 0, 3}, 0x5938efa852ad689aull},
    {"UpperBossNotices", true, true, true, 400, {12, 0, 0, 3}, 0x7edd3d0e957f374aull},
    {"LowerOtherMoment", false, true, true, 250, {7, 59, 59, 99}, 0x0366893e8cbe66c6ull},
    {"UpperOtherMoment", true, true, true, 250, {7, 59, 59, 99}, 0x8df99662b9485046ull},
};

INSTANTIATE_TEST_SUITE_P(Games, GoldenNightTest, ::testing::ValuesIn(kGames),
                         [](const ::testing::TestParamInfo<GoldenGame>& info) {
                           return std::string(info.param.label);
                         });

// A game copied from a DOS board leaves the bytes the same game leaves in lower case, each file
// under the name it had on disk, and never one file twice in two cases.
TEST(GoldenNightCaseTest, InUpperCaseLeavesTheBytesOfLowerCase) {
  for (GoldenGame game : kGames) {
    if (!game.upperCase) continue;
    SCOPED_TRACE(game.label);
    const Night upper = runNight(game);
    game.upperCase = false;
    const Night lower = runNight(game);
    std::map<std::string, std::string> lowered;
    for (const auto& [name, bytes] : upper.files) {
      std::string folded = name;
      for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      EXPECT_TRUE(lowered.emplace(folded, bytes).second) << name << " is there in two cases";
    }
    EXPECT_EQ(lowered, lower.files);
    EXPECT_EQ(upper.screen, lower.screen);
    EXPECT_EQ(upper.code, lower.code);
  }
}

}  // namespace
}  // namespace ghetto::testing
