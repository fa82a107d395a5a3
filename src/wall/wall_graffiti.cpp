#include "wall/wall_graffiti.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "data/game_files.hpp"
#include "data/player_record.hpp"
#include "platform/record_file.hpp"
#include "platform/text_file.hpp"
#include "text/date_time_text.hpp"
#include "wall/wall_record.hpp"

// Every failed file operation here is dropped, never checked: the wall is a
// nicety, and nothing that goes wrong with it may stop the night or show on the screen. Each file
// is opened and closed inside one helper, so every path out of the step leaves nothing open.

namespace ghetto {

namespace {

constexpr int kStartRollSides = 5;
// The start rolls of 1 to this one leave the wall alone.
constexpr int kHighestQuietRoll = 3;
constexpr int kMaxPicks = 3;
constexpr int kOneLinerLinesRead = 218;
// Line 218 is read into the table but never drawn.
constexpr int kOneLinerLinesDrawn = 217;
constexpr std::size_t kOneLinerReadCapacity = 80;
// The stock is read no further than this: 218 lines of 4,800 characters each, far beyond any
// stock, and a file grown huge costs no more.
constexpr std::uint64_t kOneLinerReadLimit = 1024 * 1024;

// Up to three random records; the first whose player number is negative signs the entry. Each
// pick reseeds from the clock, so picks within one clock tick read the same record.
std::optional<PlayerRecord> pickAuthor(RecordFile& players, Services& services) {
  PlayerRecord record;
  for (int pick = 0; pick < kMaxPicks; ++pick) {
    std::uint64_t count = 0;
    if (players.recordCount(count) != 0 || count == 0) return std::nullopt;
    // The draw ranges over every record, also beyond 32,767.
    const int n = static_cast<int>(std::min<std::uint64_t>(count, std::numeric_limits<int>::max()));
    services.random.reseed(services.clock.timeOfDay());
    const int k = services.random.random(n);
    if (players.seekRecord(static_cast<std::uint64_t>(k)) != 0) return std::nullopt;
    if (players.readNext(record.bytes.data()) != 0) return std::nullopt;
    if (record.playerNo() < 0) return record;
  }
  return std::nullopt;
}

std::optional<PlayerRecord> chooseAuthor(Services& services, const std::string& playerPath) {
  RecordFile players(PlayerRecord::kSize);
  // Opened for reading only: the step never writes the player file.
  if (players.open(services.files, playerPath, OpenMode::kRead) != 0) return std::nullopt;
  std::optional<PlayerRecord> author = pickAuthor(players, services);
  players.close();  // nothing was written, so a failed close loses nothing
  return author;
}

// The first 218 lines, each cut to 80 characters; nothing when the file cannot be read.
std::optional<std::vector<std::string>> readOneLiners(FileSystem& files, const std::string& path) {
  TextReader reader;
  if (reader.open(files, path, kOneLinerReadLimit) != 0) return std::nullopt;
  std::vector<std::string> lines;
  bool failed = false;
  for (int number = 1; number <= kOneLinerLinesRead; ++number) {
    bool end = false;
    if (reader.atEnd(end) != 0) {
      failed = true;
      break;
    }
    if (end) break;
    std::string line;
    if (reader.readLine(kOneLinerReadCapacity, line) != 0) {
      failed = true;
      break;
    }
    lines.push_back(std::move(line));
  }
  reader.close();
  if (failed) return std::nullopt;
  return lines;
}

WallRecord buildEntry(const PlayerRecord& author, const std::string& oneLiner, Clock& clock) {
  WallRecord entry;  // all zero: the bytes beyond each text stay 0
  entry.setFlag(1);
  entry.setAuthor("`0" + author.name() + "`9:");
  entry.setStamp(clockDateText(clock));
  entry.setOneLiner(oneLiner);
  return entry;
}

// Appends after the last whole entry; an incomplete tail is overwritten. A failed write or close
// leaves whatever reached the file.
void appendEntry(Services& services, const PlayerRecord& author, const std::string& oneLiner) {
  RecordFile wall(WallRecord::kSize);
  if (wall.open(services.files, kWallFileName, OpenMode::kReadWrite) != 0) return;
  const WallRecord entry = buildEntry(author, oneLiner, services.clock);
  std::uint64_t count = 0;
  if (wall.recordCount(count) == 0 && wall.seekRecord(count) == 0) {
    wall.writeNext(entry.bytes.data());
  }
  wall.close();
}

}  // namespace

bool wallEntryDrawn(RandomSource& random) {
  return random.random(kStartRollSides) + 1 > kHighestQuietRoll;
}

void writeWallGraffiti(Services& services) {
  FileSystem& files = services.files;
  const std::string dataDir = dataDirectory(files);
  const std::string playerPath = playerFilePath(files, dataDir);
  if (!files.fileExists(playerPath)) return;
  if (!files.fileExists(kWallFileName)) return;

  const std::optional<PlayerRecord> author = chooseAuthor(services, playerPath);
  if (!author) return;

  const std::optional<std::vector<std::string>> oneLiners =
      readOneLiners(files, oneLinerFilePath(files, dataDir));
  if (!oneLiners) return;

  services.random.reseed(services.clock.timeOfDay());
  const int lineNumber = services.random.random(kOneLinerLinesDrawn) + 1;
  // A stock shorter than the drawn line adds nothing.
  if (static_cast<std::size_t>(lineNumber) > oneLiners->size()) return;

  appendEntry(services, *author, (*oneLiners)[static_cast<std::size_t>(lineNumber) - 1]);
}

}  // namespace ghetto
