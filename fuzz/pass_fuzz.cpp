// The whole program, gate and pass, over a game directory in memory whose files, clock, random
// draws and one failing file operation all come from the input (layout in pass_input.hpp).
//
// Holds for every input: no crash, no sanitizer report, no hang; the exit code is 0 or one of
// the DOS codes the program reports; a failure is reported in one line; no file is left open;
// an exit code of 0 leaves a player file of as many whole records as before, each changed only in
// the fields the night writes, and any other code leaves it byte for byte as it was, unless the
// failure came while the night's news landed after the replace, which leaves the journal of that
// news for the next start; boss.dat and
// 1line.dat are never changed; wall.dat and bionews.dat are never created; the wall only gains
// one whole entry after its whole entries; every other file only grows, apart from the end-of-file
// mark that an append may cut within its last 128 bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/player_record.hpp"
#include "data/real6.hpp"
#include "doubles/faulty_file_system.hpp"
#include "doubles/fixed_clock.hpp"
#include "doubles/memory_file_system.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "fuzz_check.hpp"
#include "pass/program.hpp"
#include "pass_input.hpp"
#include "platform/extended_precision.hpp"
#include "platform/services.hpp"

namespace {

using namespace ghetto;
using namespace ghetto::fuzz;

constexpr const char* kGameDir = "/game";
constexpr const char* kDataDir = "/game/data";

// ScriptedRandom hands out its script as it stands; the program's generator never gives a value
// outside 0 to n - 1, so the input's draws are folded into that range.
class InRangeRandom final : public RandomSource {
 public:
  explicit InRangeRandom(testing::ScriptedRandom& script) : script_(script) {}
  void reseed(const TimeOfDay& time) override { script_.reseed(time); }
  int random(int n) override {
    const int value = script_.random(n);
    return n > 0 ? value % n : 0;
  }

 private:
  testing::ScriptedRandom& script_;
};

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Where each game file lives, and the names the program may use for it.
std::string filePath(GameFile file, const PassInput& in) {
  switch (file) {
    case kPlayerFile:
      return std::string(kDataDir) + "/ghetto.dat";
    case kBossFile:
      return std::string(kDataDir) + "/boss.dat";
    case kOneLinerFile:
      return std::string(kDataDir) + "/1line.dat";
    case kWallFile:
      return std::string(kGameDir) + "/wall.dat";
    case kTownNewsFile:
      return std::string(kGameDir) + "/bionews.dat";
    case kDayStampFile:
      return std::string(kGameDir) + "/ghettime.dat";
    case kDataNewsFile:
      return std::string(kDataDir) + "/robv" + std::to_string(in.dataNewsNumber) + ".dat";
    case kLocalNewsFile:
      return std::string(kGameDir) + "/robv" + std::to_string(in.localNewsNumber) + ".dat";
    case kLeftoverFile:
    case kGameFileCount:
      break;
  }
  return std::string(kDataDir) + "/ghetto.$$$";
}

bool inDataDirectory(const std::string& path) {
  return path.rfind(std::string(kDataDir) + "/", 0) == 0;
}

// The bytes of a player record that the night writes; every other byte passes through.
constexpr std::pair<std::size_t, std::size_t> kWrittenFields[] = {
    {64, 2},  {67, 1},  {71, 1},  {81, 8},  {155, 6}, {165, 2},  {168, 4}, {174, 2}, {436, 1},
    {443, 1}, {487, 3}, {491, 1}, {493, 8}, {502, 1}, {566, 13}, {588, 4}, {600, 7}, {614, 7},
};

std::array<bool, PlayerRecord::kSize> writtenBytes() {
  std::array<bool, PlayerRecord::kSize> written{};
  for (const auto& [offset, size] : kWrittenFields) {
    for (std::size_t i = 0; i < size; ++i) written[offset + i] = true;
  }
  return written;
}

// The runs of bytes between the written fields, as (offset, size), so a record is compared in a
// few block compares and not byte by byte.
std::vector<std::pair<std::size_t, std::size_t>> keptRuns() {
  const std::array<bool, PlayerRecord::kSize> written = writtenBytes();
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < written.size();) {
    if (written[i]) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < written.size() && !written[i]) ++i;
    runs.emplace_back(start, i - start);
  }
  return runs;
}

constexpr std::size_t kWallEntrySize = 184;
constexpr std::uint64_t kEndOfFileWindow = 128;

using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const testing::MemoryFileSystem& files) {
  Snapshot out;
  for (const std::string& path : files.filePaths()) out[path] = files.contents(path).value_or("");
  return out;
}

std::optional<std::string> find(const Snapshot& files, const std::string& path) {
  const auto found = files.find(path);
  if (found == files.end()) return std::nullopt;
  return found->second;
}

std::uint64_t wholeRecords(const std::optional<std::string>& contents) {
  return contents ? contents->size() / PlayerRecord::kSize : 0;
}

void checkOutcome(int code, const std::string& errors, const std::optional<std::string>& before,
                  const std::optional<std::string>& after, int openFiles, bool journalLeft) {
  static const std::set<int> kAllowedCodes = {0, 2, 3, 4, 5, 100, 101, 103, 205};
  expect(kAllowedCodes.count(code) == 1, "exit code " + std::to_string(code) + " is not allowed");
  expect(openFiles == 0, std::to_string(openFiles) + " files left open");

  if (code == 0) {
    // Last night's news a file could no longer take is dropped with a line each; besides those,
    // the only line of an orderly end is a player file that would not open, unchanged.
    std::string rest = errors;
    const std::string dropped = "Dropped last night's news ";
    while (rest.rfind(dropped, 0) == 0 && rest.find('\n') != std::string::npos) {
      rest.erase(0, rest.find('\n') + 1);
    }
    const std::string refused = "Error opening data file ";
    expect(rest.empty() || (rest.rfind(refused, 0) == 0 && before == after &&
                            rest.find('\n') == rest.size() - 1),
           "an orderly end printed more than a refused player file: " + errors);
    expect(before.has_value() == after.has_value(), "the player file appeared or vanished");
    expect(wholeRecords(before) == wholeRecords(after),
           "the pass changed the record count from " + std::to_string(wholeRecords(before)) +
               " to " + std::to_string(wholeRecords(after)));
    if (after && after != before) {
      expect(after->size() % PlayerRecord::kSize == 0,
             "a rewritten player file ends in a part record");
    }
    return;
  }
  const std::string prefix = "Runtime error " + std::to_string(code) + " at ";
  expect(errors.rfind(prefix, 0) == 0 && errors.size() > prefix.size() + 2 &&
             errors.compare(errors.size() - 2, 2, ".\n") == 0 &&
             errors.find('\n') == errors.size() - 1,
         "the report is not one line of the set form: " + errors);
  expect(before == after || journalLeft,
         "exit code " + std::to_string(code) + " but the player file changed, and no journal left");
}

void checkRecordsKept(const std::string& before, const std::string& after) {
  static const std::vector<std::pair<std::size_t, std::size_t>> kKept = keptRuns();
  for (std::size_t at = 0; at + PlayerRecord::kSize <= after.size(); at += PlayerRecord::kSize) {
    for (const auto& [offset, size] : kKept) {
      if (std::memcmp(before.data() + at + offset, after.data() + at + offset, size) == 0) continue;
      std::size_t i = offset;
      while (before[at + i] == after[at + i]) ++i;
      fail("record " + std::to_string(at / PlayerRecord::kSize + 1) + " changed at byte " +
           std::to_string(i) + ", which the night never writes");
    }
  }
}

void checkWall(const std::string& before, const std::string& after) {
  const std::size_t kept = before.size() / kWallEntrySize * kWallEntrySize;
  expect(after.size() == before.size() || after.size() == kept + kWallEntrySize,
         "wall.dat went from " + std::to_string(before.size()) + " to " +
             std::to_string(after.size()) + " bytes");
  expect(after.compare(0, kept, before, 0, kept) == 0, "an existing wall entry changed");
  if (after.size() == before.size()) return;
  // The new entry: flag 1 and three texts within their capacities.
  const auto length = [&after, kept](std::size_t offset) {
    return static_cast<std::uint8_t>(after[kept + offset]);
  };
  expect(after[kept] == 1 && length(1) <= 60 && length(62) <= 50 && length(113) <= 70,
         "the new wall entry is malformed");
}

// Opening for append may cut an end-of-file mark within the last 128 bytes; nothing before them.
void checkGrownOnly(const std::string& path, const std::string& before,
                    const std::optional<std::string>& after) {
  expect(after.has_value(), path + " was deleted");
  const std::size_t fixed = before.size() - std::min<std::size_t>(before.size(), kEndOfFileWindow);
  expect(after->size() >= fixed && after->compare(0, fixed, before, 0, fixed) == 0,
         path + " lost or changed bytes before its last 128");
}

void checkOtherFiles(const Snapshot& before, const Snapshot& after, const PassInput& in) {
  for (const GameFile file : {kWallFile, kTownNewsFile}) {
    const std::string path = filePath(file, in);
    expect(find(before, path) || !find(after, path), path + " was created");
  }
  for (const auto& [path, contents] : before) {
    if (path == filePath(kPlayerFile, in) || path == filePath(kLeftoverFile, in) ||
        path == filePath(kDayStampFile, in)) {
      continue;
    }
    const std::optional<std::string> now = find(after, path);
    if (path == filePath(kBossFile, in) || path == filePath(kOneLinerFile, in)) {
      expect(now == contents, path + " was changed");
    } else if (path == filePath(kWallFile, in)) {
      expect(now.has_value(), "wall.dat was deleted");
      checkWall(contents, *now);
    } else {
      checkGrownOnly(path, contents, now);
    }
  }
}

}  // namespace

// A whole night allocates a great deal, and recording thirty frames of stack for every allocation
// was a fifth of the target's time. Five still name the allocating code in a report; a reproducer
// run with ASAN_OPTIONS=malloc_context_size=30 shows the rest.
extern "C" const char* __asan_default_options() {
  return "malloc_context_size=5";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ensureExtendedPrecision();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const PassInput in = decodePassInput(std::string_view(reinterpret_cast<const char*>(data), size));

  testing::MemoryFileSystem memory(kGameDir);
  memory.setLogging(false);  // nothing here reads the log
  const bool dataDirectory = (in.options & kNoDataDirectory) == 0;
  if (dataDirectory) memory.addDirectory(kDataDir);
  for (std::size_t f = 0; f < kGameFileCount; ++f) {
    const auto file = static_cast<GameFile>(f);
    const std::string path = filePath(file, in);
    if (inDataDirectory(path) && !dataDirectory) continue;
    if (file == kPlayerFile && (in.options & kPlayerIsDirectory) != 0) {
      memory.addDirectory(path);
      continue;
    }
    if ((in.present & (1u << f)) == 0) continue;
    memory.addFile(path, in.files[f]);
    if ((in.readOnly & (1u << f)) != 0) memory.setReadOnly(path);
  }

  testing::FaultyFileSystem failing(memory);
  failing.setListing(false);  // failures are injected by path only
  if ((in.options & kInjectFailure) != 0) {
    const std::string path = filePath(static_cast<GameFile>(in.failFile % kGameFileCount), in);
    const char* operation = kFailingOperations[in.failOperation % kFailingOperations.size()];
    const int code = kFailureCodes[in.failCode % kFailureCodes.size()];
    // The double matches full paths, so a bare name the program uses meets the same rule.
    failing.failOn(path, operation, code, in.failAfter);
  }
  FileSystem& files = (in.options & kInjectFailure) != 0 ? static_cast<FileSystem&>(failing)
                                                         : static_cast<FileSystem&>(memory);

  const int year = 1980 + in.yearOffset % 120;
  const int month = 1 + in.month % 12;
  const CalendarDate date{year, month, 1 + in.day % daysInMonth(year, month)};
  const TimeOfDay time{in.hour % 24, in.minute % 60, in.second % 60, in.hundredths % 100};
  testing::FixedClock clock(date, time);
  testing::ScriptedRandom script(std::deque<int>(in.draws.begin(), in.draws.end()));
  InRangeRandom random(script);
  testing::RecordingConsole console;
  Services services{console, clock, files, random};

  const std::string playerPath = filePath(kPlayerFile, in);
  const std::optional<std::string> before = memory.contents(playerPath);
  const Snapshot filesBefore = snapshot(memory);
  std::ostringstream errors;
  const int code = runProgram(services, errors);
  // To see what a reproducer does: GHETTO_FUZZ_SHOW=1 build-fuzz/fuzz/pass_fuzz <input>
  if (std::getenv("GHETTO_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "exit code %d\n%s%s\n", code, errors.str().c_str(),
                 console.transcript().c_str());
    for (const std::string& path : memory.filePaths()) {
      std::fprintf(stderr, "%s: %zu bytes\n", path.c_str(), memory.contents(path)->size());
    }
  }
  const std::optional<std::string> after = memory.contents(playerPath);
  checkOutcome(code, errors.str(), before, after, memory.openFiles(),
               memory.contents("/game/ghetto.jnl").has_value());
  if (code == 0 && before && after && before != after) checkRecordsKept(*before, *after);
  checkOtherFiles(filesBefore, snapshot(memory), in);
  return 0;
}
