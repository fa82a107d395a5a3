#include "pass/daily_gate.hpp"

#include "data/game_files.hpp"
#include "pass/maintenance_pass.hpp"
#include "platform/checked_file.hpp"
#include "text/number_text.hpp"

namespace ghetto {

namespace {

constexpr std::size_t kStampLineCapacity = 80;

std::int32_t daySum(const CalendarDate& date) {
  return date.year + date.month + date.day;
}

// The first start's stamp: made new, and losing it to a power cut only repeats the first start.
void storeFirstStamp(FileSystem& files, const std::string& text) {
  CheckedTextWriter stamp(files, kDayStampFileName);
  stamp.create();
  stamp.writeLine(text);
  stamp.close();
}

// Today's stamp over the stored one, written over its bytes in place (a day's stamp is as long as
// the day's before), so that a write that fails leaves the old stamp whole instead of an empty
// file; then synced with the game directory's entry, which a first start may never have made
// durable.
void storeTodaysStamp(FileSystem& files, const std::string& text) {
  CheckedTextWriter stamp(files, kDayStampFileName);
  stamp.rewrite();
  stamp.writeLine(text);
  stamp.cutHere();
  stamp.sync();
  stamp.close();
  const std::string gameDir = files.currentDirectory();
  check(files.syncDirectory(gameDir), "sync", files, gameDir);
}

std::string readStoredStamp(FileSystem& files) {
  CheckedTextReader stamp(files, kDayStampFileName);
  stamp.open();
  std::string line = stamp.readLine(kStampLineCapacity);
  stamp.close();
  return line;
}

}  // namespace

std::string dayStamp(const CalendarDate& date) {
  return decimalText(daySum(date));
}

bool stampIsToday(Services& services) {
  TextReader stamp;
  if (stamp.open(services.files, kDayStampFileName) != 0) return false;
  std::string line;
  const bool read = stamp.readLine(kStampLineCapacity, line) == 0;
  (void)stamp.close();
  return read && line == dayStamp(services.clock.today());
}

std::optional<OpenRefusal> runDailyGate(Services& services) {
  FileSystem& files = services.files;
  if (!files.fileExists(kDayStampFileName)) {
    // First start: a stamp that differs from today's, so the next start runs the pass.
    storeFirstStamp(files, decimalText(daySum(services.clock.today()) - 1));
    return std::nullopt;
  }
  const std::string stored = readStoredStamp(files);
  if (stored == dayStamp(services.clock.today())) return std::nullopt;
  // Today's stamp is on the disk before the pass can make the new player file durable, so that no
  // power cut lets the same night run twice.
  storeTodaysStamp(files, dayStamp(services.clock.today()));
  return runMaintenancePass(services);
}

}  // namespace ghetto
