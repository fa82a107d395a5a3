// Writes a sample game directory: a dozen varied players and every file the night reads, with a
// stale day stamp so the next start runs the pass at once.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"

namespace {

using ghetto::PlayerRecord;

// Filled by position from braced lists in main and addSeededPlayers, so reordering the fields
// would silently change what those lists mean.
struct Player {
  std::string name;
  std::string kind;
  std::int16_t playerNo;
  std::uint8_t level;
  std::int32_t score;
  std::int32_t kills;
  // Borrowed, not owned: the text must outlive the makeRecord call that reads it. Literals do, and
  // so does the local string in addSeededPlayers.
  const char* gold;  // the safe's money, as a decimal text
};

PlayerRecord makeRecord(const Player& player) {
  PlayerRecord record;
  record.setName(player.name);
  record.setKind(player.kind);
  record.setPlayerNo(player.playerNo);
  record.setLevel(player.level);
  record.setScore(player.score);
  record.setKills(player.kills);
  record.setSafeGold(ghetto::real6FromText(player.gold));
  // From here on the values are the same for each player; main varies single records afterwards
  // through records.back().
  record.setDailyValue488(7);
  record.setDailyFlag600(1);
  record.setStreakFlag(1);
  record.setStreakDays(3);
  record.setStatCMax(500);
  return record;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  // Binary mode keeps record bytes and the CR LF pairs from dosLines untranslated on Windows;
  // trunc replaces a file left by an earlier run.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also fails the write, so this one test covers both; main catches the exception
  // and returns 1.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string dosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Balances of every kind a night meets: cents, fractions far below a cent, amounts at and near
// the gold cap, large ones, zero and debts; from a fixed seed, so every run writes the same game.
std::string seededBalance(std::mt19937_64& random) {
  // Kinds 6 and 7 share the default branch, so it gets about a quarter of the balances.
  const std::uint64_t kind = random() % 8;
  const std::string cents = "." + std::to_string(random() % 100);
  switch (kind) {
    case 0:
      return std::to_string(random() % 1000) + cents;
    case 1:
      return std::to_string(random() % 50'000'000'000ull) + cents;
    case 2:
      // Spans 49999999000 to 50000000999 before the cents, so it lands on both sides of
      // 50000000000.
      return std::to_string(49'999'999'000ull + random() % 2000) + cents;  // around the cap
    case 3:
      // The draw is not padded: 5 gives 0.0005 and 999999 gives 0.000999999, so the result stays
      // below 0.001.
      return "0.000" + std::to_string(random() % 1'000'000);
    case 4:
      return std::to_string(random() % 10'000'000'000'000ull) + cents;
    case 5:
      return random() % 2 ? "0" : "-" + std::to_string(random() % 100000) + cents;
    default:
      // A whole 64-bit draw serves as the fraction, giving up to twenty digits after the point.
      return std::to_string(random() % 10'000'000) + "." + std::to_string(random());
  }
}

// More players after the named ones: mostly humans, every eighth an NPC.
void addSeededPlayers(std::vector<PlayerRecord>& records, int count) {
  // One generator feeds all players in turn, so a larger count keeps the earlier players and only
  // appends; an added or removed draw changes everything after it.
  std::mt19937_64 random(0x6A3E5EED);
  for (int i = 0; i < count; ++i) {
    // The first NPC comes at i = 7, as "Crew 8" with number -107; i = 0 is "Saver 1" with number
    // 100, clear of the named players' numbers.
    const bool npc = i % 8 == 7;
    const std::string name = (npc ? "Crew " : "Saver ") + std::to_string(i + 1);
    const std::string gold = seededBalance(random);
    records.push_back(makeRecord(
        {name, npc ? "NPC" : "HUMAN", static_cast<std::int16_t>(npc ? -100 - i : 100 + i),
         static_cast<std::uint8_t>(1 + random() % 4), static_cast<std::int32_t>(random() % 900),
         static_cast<std::int32_t>(random() % 200), gold.c_str()}));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: make-demo-game <directory> [number of further seeded players]\n";
    return 2;
  }
  const std::filesystem::path game(argv[1]);
  // Text that is not a number gives 0, which leaves just the named players.
  const int seededPlayers = argc == 3 ? std::atoi(argv[2]) : 0;
  try {
    // Must come before the writes, since ofstream creates no directories; one that already exists
    // is no error.
    std::filesystem::create_directories(game / "data");

    std::vector<PlayerRecord> records;
    records.push_back(makeRecord({"`4Big `$Tony", "HUMAN", 1, 4, 1200, 450, "12345"}));
    // back() is the record just appended, so a player's extra settings must come before the next
    // push_back.
    records.back().setIsBoss(1);
    records.back().setBossDays(999);
    records.back().setInLounge(1);
    records.push_back(makeRecord({"Slim Jim", "HUMAN", 2, 2, 310, 40, "1000"}));
    records.back().setThiefDaysLeft(4);
    records.back().setHasThief(1);
    records.push_back(makeRecord({"Candy", "HUMAN", 3, 1, 90, 12, "1"}));
    records.back().setHasProstitute(1);
    records.back().setProstituteNightsLeft(5);
    records.push_back(makeRecord({"Last Call Lou", "HUMAN", 4, 1, 20, 5, "0"}));
    records.back().setThiefDaysLeft(1);
    records.back().setHasThief(1);
    records.back().setHasProstitute(1);
    records.back().setProstituteNightsLeft(1);
    // Exactly 50000000000, while Dethroned Dan below holds one less.
    records.push_back(makeRecord({"Rich Rita", "HUMAN", 5, 3, 700, 90, "50000000000"}));
    // The kind is in lower case here, unlike the other human players.
    records.push_back(makeRecord({"Old Timer", "human", 6, 5, 3000, 900, "250"}));
    records.push_back(makeRecord({"`9Knuckles", "NPC", -1, 1, 60, 41, "5000"}));
    records.push_back(makeRecord({"Shady Sal", "NPC", -2, 2, 2500, 2600, "0"}));
    records.push_back(makeRecord({"Rookie", "NPC", -3, 1, 3, 2, "100"}));
    records.push_back(makeRecord({"Dethroned Dan", "HUMAN", 7, 3, 100, 20, "49999999999"}));
    records.back().setIsBoss(1);
    records.back().setBossDays(12);
    // The name mixes control bytes, an ANSI colour sequence, a doubled backtick and bytes above
    // 0x7F.
    records.push_back(
        makeRecord({"\x01\x1b[31m`x ``1 Glitch \xb0\xdb", "NPC", -4, 4, 400, 395, "77"}));
    records.push_back(makeRecord({"Nobody", "", 8, 0, 0, 0, "-25"}));

    addSeededPlayers(records, seededPlayers);
    std::string players;
    // Records go back to back with no header or separator, so their order in the vector is their
    // order in the file.
    for (const auto& record : records) players.append(record.bytes.begin(), record.bytes.end());
    writeFile(game / "data" / "ghetto.dat", players);
    writeFile(game / "data" / "boss.dat", dosLines({"The mark a boss must hold", "1500"}));
    std::vector<std::string> oneLiners;
    for (int i = 1; i <= 217; ++i) {
      oneLiners.push_back("`" + std::to_string(i % 10) + "Graffiti line " + std::to_string(i) +
                          ": the alley remembers.");
    }
    writeFile(game / "data" / "1line.dat", dosLines(oneLiners));
    writeFile(game / "bionews.dat", dosLines({"`4-`9=`%-=`$Roveda Newz`4-`9=-`%=-"}));
    writeFile(game / "wall.dat", "");
    writeFile(game / "ghettime.dat", "0\r\n");
  } catch (const std::exception& error) {
    // Files written before the failure stay on disk.
    std::cerr << "make-demo-game: " << error.what() << "\n";
    return 1;
  }
  std::cout << "Demo game directory written to " << game.string() << "\n";
  return 0;
}
