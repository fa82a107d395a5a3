// Writes the seed corpus of the fuzz targets: make-fuzz-seeds <directory> fills
// <directory>/<target>/ with small hand-made inputs. fuzz/corpus holds its output; run it again
// after changing a seed here or the input layout of pass_fuzz.
//
// The player files are built from named record fields, as a board's game would leave them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"
#include "pass_input.hpp"

namespace {

using ghetto::PlayerRecord;
using ghetto::fuzz::PassInput;

namespace fs = std::filesystem;

// A literal with its zero bytes kept.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the literal's closing zero, hence N - 1. Giving the length keeps inner zeros, where
  // conversion from a plain pointer would stop at the first one.
  return std::string(literal, N - 1);
}

// Binary mode keeps CR LF pairs and control bytes as given. An existing seed of the same name is
// replaced, but files of seeds that were since renamed or dropped stay in the directory.
void writeSeed(const fs::path& dir, const std::string& name, const std::string& contents) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // A failed open also leaves the stream in a failed state, so this one test after the write
  // catches it too.
  if (!out) {
    std::cerr << "cannot write " << (dir / name) << "\n";
    std::exit(1);
  }
}

// ---- real6_text_fuzz ---------------------------------------------------------------------

void writeRealSeeds(const fs::path& dir) {
  // Most seeds are number texts, good and bad. The stored_ ones are raw six-byte values instead,
  // and those with zero bytes must go through bytes() or they would be cut short.
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"gold_cap", "50000000000"},
      {"boss_mark", "1500"},
      {"leading_spaces", "   12.5"},
      {"trailing_space", "12.5 "},
      {"thousands_separator", "1,000"},
      {"empty", ""},
      {"exponent", "1e3"},
      {"signed_exponent", "-2.5E-3"},
      {"plus_sign", "+617.25"},
      {"point_first", ".5"},
      {"point_last", "5."},
      {"below_range", "1e-39"},
      {"near_top", "170141183460469231731687303715884105727"},
      {"too_large", "1.8e38"},
      {"over_extended", "1e4933"},
      {"under_extended", "1e-4950"},
      {"many_digits", "0.000000000000000000000000123456789012345678901234567890123456789"},
      {"letters", "12abc"},
      {"hex", "0x10"},
      {"infinity", "inf"},
      {"sign_only", "-"},
      {"exponent_only", "e5"},
      {"open_exponent", "1e+"},
      {"stored_one", bytes("\x81\x00\x00\x00\x00\x00")},
      {"stored_junk_zero", bytes("\x00\x12\x34\x56\x78\x9a")},
      {"stored_gold_cap", bytes("\xa4\x00\x40\xb7\x43\x3a")},
      {"stored_largest", bytes("\xff\xff\xff\xff\xff\x7f")},
  };
  for (const auto& [name, text] : seeds) writeSeed(dir, name, text);
}

// ---- color_writer_fuzz ------------------------------------------------------------------

void writeColorSeeds(const fs::path& dir) {
  // Backticks before known, unknown and missing code characters. In double_digit the code takes
  // one 9 and "9 lives" is shown; in double_backtick the first backtick is shown and the second
  // forms the code with the 1. The spaces after escapes such as \x07 matter: without one, the e of
  // "esc" would be read as another hex digit.
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"whole_line", "`$Scrubbing the alley and sidewalks..."},
      {"three_colors", "`@Collecting `!taxes `@for the boSS.."},
      {"interest", "`0calculating [`%five`2] percent interest `0on gold.."},
      {"no_codes", "9 lives and counting"},
      {"codes_only", "`1`2`3"},
      {"code_at_end", "red until here`4"},
      {"blink", "`rblinking red `ynow yellow `4now red"},
      {"double_digit", "`99 lives"},
      {"lone_backtick_end", "price: 5`"},
      {"double_backtick", "``1blue"},
      {"unknown_code", "`x`R`Y`o`^`e`f plain"},
      {"control_bytes", bytes("bell\x07 esc\x1b[31m cr\r lf\n nul\0 del\x7f")},
      {"high_bytes", "\x80\xb0\xdb\xfe\xff`%\xc9\xcd\xbb"},
      {"long_name", std::string(200, 'N') + "`0" + std::string(53, 'x')},
  };
  for (const auto& [name, text] : seeds) writeSeed(dir, name, text);
}

// ---- text_reader_fuzz --------------------------------------------------------------------

std::string withCapacity(unsigned capacity, const std::string& text) {
  // The capacity goes in front as two bytes, low byte first: 80 becomes 50 00 in hex and 0xFFFF
  // becomes FF FF. Larger capacities do not fit and would lose their upper bits.
  std::string out;
  out += static_cast<char>(capacity & 0xFF);
  out += static_cast<char>(capacity >> 8);
  return out + text;
}

void writeReaderSeeds(const fs::path& dir) {
  // A CR LF that straddles the reader's 4096-byte buffer.
  std::string straddling(4095, 'a');
  // Counted from the start of the text, after the two capacity bytes, the CR is at offset 4095,
  // the last place in the first 4096 bytes, and the LF is at 4096.
  straddling += "\r\nnext\r\n";
  // The capacities are chosen against the line lengths: long_line puts ten characters against 5,
  // capacity_zero has room for none, and no_limit gives 65535 for a line of 300.
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"day_stamp", withCapacity(80, "2005\r\n")},
      {"boss_file", withCapacity(255, "The mark\r\n1500\r\n")},
      {"cr_alone", withCapacity(80, "one\rtwo\rthree")},
      {"lf_alone", withCapacity(80, "one\ntwo\nthree\r\n")},
      {"end_mark", withCapacity(80, bytes("kept\r\n\x1agone\r\n"))},
      {"long_line", withCapacity(5, "abcdefghij\r\nkl\r\n")},
      {"capacity_zero", withCapacity(0, "abc\r\n\r\ndef")},
      {"no_limit", withCapacity(0xFFFF, std::string(300, 'z') + "\r\n")},
      {"blank_lines", withCapacity(80, "\r\n\r\r\n\n\r")},
      {"empty", withCapacity(80, "")},
      {"straddling_line_end", withCapacity(80, straddling)},
  };
  for (const auto& [name, text] : seeds) writeSeed(dir, name, text);
}

// ---- pass_fuzz ---------------------------------------------------------------------------

ghetto::Real6 gold(const char* text) {
  return ghetto::real6FromText(text);
}

// The common starting record for the whole town; callers then override single fields, so a value
// changed here reaches the NPC records as well.
PlayerRecord human(const std::string& name, std::int16_t playerNo) {
  PlayerRecord record;
  record.setName(name);
  record.setKind("HUMAN");
  record.setPlayerNo(playerNo);
  record.setLevel(1);
  record.setDailyFlag64(1);
  record.setDailyValue488(7);
  record.setStreakFlag(1);
  record.setStreakDays(3);
  return record;
}

PlayerRecord npc(const std::string& name, std::int16_t playerNo, std::uint8_t level,
                 std::int32_t score) {
  PlayerRecord record = human(name, playerNo);
  record.setKind("NPC");
  record.setLevel(level);
  record.setScore(score);
  // Whole-number division drops the remainder: a score of 95 gives 23 kills and 250 gives 62.
  record.setKills(score / 4);
  record.setStatCMax(40);
  return record;
}

// Records follow one another with no header or separator, so a file made here is a whole number of
// records, and an empty list gives an empty file.
std::string records(const std::vector<PlayerRecord>& players) {
  std::string out;
  for (const PlayerRecord& record : players) out.append(record.bytes.begin(), record.bytes.end());
  return out;
}

// One wall entry as the game writes it: flag, author, stamp and line.
std::string wallEntry(const std::string& author, const std::string& line) {
  std::string entry(184, '\0');
  entry[0] = 1;
  entry[1] = static_cast<char>(author.size());
  // Replacing exactly as many bytes as are put in keeps the entry at 184 bytes and the later
  // offsets in place. This holds only while the author has at most 60 bytes and the line at most
  // 70; the lengths are not checked here.
  entry.replace(2, author.size(), author);
  const std::string stamp = "`9 9:07pm `2on `%03/05/2024";
  entry[62] = static_cast<char>(stamp.size());
  entry.replace(63, stamp.size(), stamp);
  entry[113] = static_cast<char>(line.size());
  entry.replace(114, line.size(), line);
  return entry;
}

// The order matters: the draws in baseInput count on the fifth record being number -1, and the
// partial and damaged seeds pick players by index. Add new players at the end, or adjust those
// places.
std::vector<PlayerRecord> town() {
  PlayerRecord boss = human("`$Big `%Tony", 12);
  boss.setIsBoss(1);
  boss.setBossDays(999);
  boss.setScore(1000);
  boss.setKills(499);
  boss.setInLounge(1);
  boss.setSafeGold(gold("12345"));

  PlayerRecord thiefOwner = human("Sly", 3);
  thiefOwner.setHasThief(1);
  thiefOwner.setThiefDaysLeft(2);
  thiefOwner.setSafeGold(gold("1"));

  PlayerRecord pimp = human("Mack", 4);
  pimp.setHasProstitute(1);
  pimp.setProstituteNightsLeft(1);
  pimp.setFemaleHookers(5);
  // One less than the 50000000000 that the next player holds, so the two records sit on either
  // side of that step.
  pimp.setSafeGold(gold("49999999999"));

  // The name ends in a lone backtick, so a code character printed right after it in the same text
  // would turn the two into a color code.
  PlayerRecord rich = human("Rich`", 5);
  rich.setSafeGold(gold("50000000000"));

  return {boss,
          thiefOwner,
          pimp,
          rich,
          npc("Rookie", -1, 1, 95),
          npc("`0Hitter", -2, 2, 250),
          npc("Capo", -3, 3, 640),
          npc("Don", -4, 4, 800)};
}

// The starting point of the pass seeds: a complete game directory with only the leftover temporary
// file absent. A file's present bit decides whether its entry in files is used, so contents
// without the bit have no effect in pass_fuzz.
PassInput baseInput() {
  PassInput in;
  using namespace ghetto::fuzz;
  in.present = (1u << kPlayerFile) | (1u << kBossFile) | (1u << kOneLinerFile) | (1u << kWallFile) |
               (1u << kTownNewsFile) | (1u << kDayStampFile) | (1u << kDataNewsFile) |
               (1u << kLocalNewsFile);
  in.yearOffset = 44;  // 2024
  in.month = 2;        // March
  in.day = 4;          // the 5th
  in.hour = 21;
  in.minute = 7;
  in.second = 30;
  in.hundredths = 50;
  // These numbers become part of the file names: 12 gives robv12.dat, once in the data directory
  // and once in the game directory.
  in.dataNewsNumber = 12;
  in.localNewsNumber = 12;
  // Start roll 5 (graffiti), a first pick of record 5 (number -1), line 2, then a roll and the
  // rules' draws for each record.
  in.draws = {4, 4, 1, 4, 2, 4, 0, 1, 3, 1, 0, 2, 9, 9, 4, 5, 5, 1, 3, 7, 2, 8, 0, 4, 4, 6};
  in.files[kPlayerFile] = records(town());
  in.files[kBossFile] = "The boss's mark\r\n1500\r\n";
  in.files[kOneLinerFile] = "`4Crime pays`2!\r\nWatch your back\r\n`%Roveda rules\r\n";
  in.files[kWallFile] = wallEntry("`0Vinnie`9:", "first!");
  // The closing \x1a is the DOS end-of-file mark. An append may cut it, which the target accepts
  // only within the last 128 bytes of the old contents.
  in.files[kTownNewsFile] = "`4-`9=`%-=`$Roveda Newz`4-`9=-`%=-\r\nOld news\r\n\x1a";
  // The seed's own date adds up to 2024 + 3 + 5 = 2032, so this stamp is off by one and stands for
  // another day.
  in.files[kDayStampFile] = "2031\r\n";
  in.files[kDataNewsFile] = "`5[`oPersonal News`5]\r\n\r\nold notice\r\n\x1a\x1a";
  in.files[kLocalNewsFile] = "raid history\r\n";
  return in;
}

// Each seed is a fresh base input with a few fields changed, so a change to baseInput alters them
// all. The list stores copies, so a field must be set before its emplace_back. Encoding happens
// once at the end, through encodePassInput.
void writePassSeeds(const fs::path& dir) {
  using namespace ghetto::fuzz;
  std::vector<std::pair<std::string, PassInput>> seeds;

  seeds.emplace_back("full_night", baseInput());

  PassInput quiet = baseInput();
  quiet.draws = {0};  // no graffiti; every roll 1
  seeds.emplace_back("quiet_night", quiet);

  PassInput first = baseInput();
  // The complement is computed as an int with its upper bits set; the cast brings it back to the
  // 16-bit mask. Only this file's bit is cleared, and its contents stay in files unused.
  first.present &= static_cast<std::uint16_t>(~(1u << kDayStampFile));
  seeds.emplace_back("first_start", first);

  PassInput sameDay = baseInput();
  sameDay.files[kDayStampFile] = "2032\r\n";  // 2024 + 3 + 5
  seeds.emplace_back("same_day", sameDay);

  PassInput noPlayers = baseInput();
  noPlayers.present &= static_cast<std::uint16_t>(~(1u << kPlayerFile));
  seeds.emplace_back("no_player_file", noPlayers);

  PassInput noData = baseInput();
  // The present bits stay set, but pass_fuzz then skips every file whose path is in the data
  // directory, leaving the wall, town news, day stamp and local news.
  noData.options = kNoDataDirectory;
  seeds.emplace_back("no_data_directory", noData);

  PassInput partial = baseInput();
  // Two whole records and 14 stray bytes. The target counts records by whole division, so it sees
  // two before the run and expects two after it, with no part record left if the file was
  // rewritten.
  partial.files[kPlayerFile] = records({town()[0], town()[4]}) + "partial record";
  partial.present |= 1u << kLeftoverFile;
  partial.files[kLeftoverFile] = "left over from a stopped run";
  seeds.emplace_back("partial_record_and_leftover", partial);

  PassInput empty = baseInput();
  // The file is still present, with zero bytes, which is a different case from no_player_file.
  empty.files[kPlayerFile].clear();
  empty.files[kBossFile] = "one line only";
  seeds.emplace_back("empty_player_file", empty);

  PassInput failingWrite = baseInput();
  failingWrite.options = kInjectFailure;
  failingWrite.failFile = kLeftoverFile;  // the temporary file
  // The operation and the code are positions in kFailingOperations and kFailureCodes, not the
  // values themselves. Reordering those tables would silently change what the failing seeds test.
  failingWrite.failOperation = 2;         // write
  failingWrite.failCode = 5;              // 101
  seeds.emplace_back("temporary_write_fails", failingWrite);

  PassInput failingNews = baseInput();
  failingNews.options = kInjectFailure;
  failingNews.failFile = kTownNewsFile;
  failingNews.failOperation = 0;  // open
  failingNews.failCode = 3;       // 5
  failingNews.failAfter = 1;
  seeds.emplace_back("town_news_fails", failingNews);

  PassInput failingLines = baseInput();
  failingLines.options = kInjectFailure;
  failingLines.failFile = kOneLinerFile;
  failingLines.failOperation = 1;  // read
  failingLines.failCode = 4;       // 100
  seeds.emplace_back("one_liner_read_fails", failingLines);

  PassInput failingWall = baseInput();
  failingWall.options = kInjectFailure;
  failingWall.failFile = kWallFile;
  failingWall.failOperation = 2;  // write
  failingWall.failCode = 5;       // 101
  seeds.emplace_back("wall_write_fails", failingWall);

  // More records than one 64 KiB read or write buffer holds.
  PassInput crowd = baseInput();
  std::vector<PlayerRecord> many;
  // The index wraps round the eight players, so i = 8 is the boss again and player numbers repeat.
  // The night's written fields reach byte 620 of a record, so 110 records take at least 110 * 621
  // = 68310 bytes, more than 65536.
  for (int i = 0; i < 110; ++i) many.push_back(town()[static_cast<std::size_t>(i) % town().size()]);
  crowd.files[kPlayerFile] = records(many);
  seeds.emplace_back("many_records", crowd);

  PassInput readOnlyNews = baseInput();
  // Uses the same bit numbers as present, and counts only for a file that is present.
  readOnlyNews.readOnly = 1u << kDataNewsFile;
  seeds.emplace_back("read_only_news", readOnlyNews);

  PassInput readOnlyPlayers = baseInput();
  readOnlyPlayers.readOnly = 1u << kPlayerFile;
  seeds.emplace_back("read_only_player_file", readOnlyPlayers);

  PassInput hugeMark = baseInput();
  hugeMark.files[kBossFile] = "mark\r\n1e39\r\n";  // too large for a stored value: error 205
  seeds.emplace_back("boss_mark_too_large", hugeMark);

  PassInput damaged = baseInput();
  std::vector<PlayerRecord> players = town();
  players[0].bytes[1] = 200;  // name length above its capacity
  players[1].bytes[560] = 9;  // kind length above its capacity
  players[2].setSafeGold(gold("-5"));
  // The same six bytes as the stored_largest seed, put in directly without a conversion from text.
  players[3].setSafeGold(ghetto::Real6{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}});
  // The largest 32-bit signed value, so adding even 1 to this score no longer fits.
  players[4].setScore(2147483647);
  players[5].setThiefDaysLeft(255);
  players[5].setHasThief(1);
  damaged.files[kPlayerFile] = records(players);
  seeds.emplace_back("damaged_records", damaged);

  for (const auto& [name, input] : seeds) writeSeed(dir, name, encodePassInput(input));
}

// ---- extended_oracle_fuzz -----------------------------------------------------------------

// Two values of the 80-bit format, each its significand then its sign and exponent.
std::string extendedPair(std::uint16_t exponentA, std::uint64_t significandA,
                         std::uint16_t exponentB, std::uint64_t significandB,
                         const std::string& text) {
  // Ten bytes for each value and then the text, matching the target, which reads the values at
  // offsets 0 and 10 and the text from 20. Inside this function the local string hides the bytes()
  // helper.
  std::string bytes;
  // The first element names std::pair so that the list's type can be deduced; the second takes its
  // type from it.
  for (auto [exponent, significand] :
       {std::pair{exponentA, significandA}, {exponentB, significandB}}) {
    // Shifting out one byte at a time gives little-endian order on any machine; the cast keeps the
    // low eight bits, so the top byte comes last.
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>(significand >> (8 * i));
    bytes += static_cast<char>(exponent);
    bytes += static_cast<char>(exponent >> 8);
  }
  return bytes + text;
}

void writeExtendedSeeds(const fs::path& dir) {
  // The format stores its leading bit, so this significand with exponent 0x3FFF is 1.0. In the tie
  // seed 0x3FBF is 64 lower, giving 2^-64, half of the last place of 1.0, so the sum falls exactly
  // between two values. In carry the same half is added to all ones, and rounding to even carries
  // through every bit to 2.0.
  constexpr std::uint64_t kOne = std::uint64_t{1} << 63;
  // The pairs already have the form that the target's canonical() produces, with the top bit set
  // except at exponent 0, so they are tested exactly as written.
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"interest",
       extendedPair(0x4022, 0xBA43B74000000000ull, 0x4001, 0xA000000000000000ull, "49999999999")},
      {"tie", extendedPair(0x3FFF, kOne, 0x3FBF, kOne, "18446744073709551617")},
      {"carry", extendedPair(0x3FFF, ~std::uint64_t{0}, 0x3FBF, kOne, "1.9999999999999999999")},
      {"cancel", extendedPair(0x3FFF, kOne | 1, 0xBFFF, kOne, "-0.5")},
      {"subnormal", extendedPair(0x0000, 1, 0x0001, kOne, "3.36210314311209350626e-4932")},
      {"overflow", extendedPair(0x7FFE, ~std::uint64_t{0}, 0x7FFE, ~std::uint64_t{0}, "1e4932")},
      {"infinity", extendedPair(0x7FFF, kOne, 0xFFFF, kOne, "0")},
      {"real6_top", extendedPair(0x407D, 0xFFFFFFFFFF800000ull, 0x3FFF, kOne, "1.7e38")},
  };
  for (const auto& [name, input] : seeds) writeSeed(dir, name, input);
}

}  // namespace

// Exit code 2 means wrong usage and 1 a seed that could not be written. The run stops at the first
// such seed, with the earlier ones already in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-fuzz-seeds <corpus directory>\n";
    return 2;
  }
  const fs::path root = argv[1];
  // Each subdirectory is named after the target whose input layout its seeds follow; they are not
  // interchangeable, since only some layouts start with capacity bytes or packed values.
  writeRealSeeds(root / "real6_text_fuzz");
  writeColorSeeds(root / "color_writer_fuzz");
  writeReaderSeeds(root / "text_reader_fuzz");
  writePassSeeds(root / "pass_fuzz");
  writeExtendedSeeds(root / "extended_oracle_fuzz");
  return 0;
}
