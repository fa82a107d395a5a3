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

enum class Durability { kMayBeLost, kDurable };

void storeStamp(FileSystem& files, const std::string& text, Durability durability) {
  CheckedTextWriter stamp(files, kDayStampFileName);
  stamp.create();
  stamp.write(text);
  stamp.writeLineEnd();
  if (durability == Durability::kDurable) stamp.sync();
  stamp.close();
  if (durability == Durability::kDurable) {
    // The stamp may have been created by a first start whose entry never reached the disk.
    const std::string gameDir = files.currentDirectory();
    check(files.syncDirectory(gameDir), "sync", files, gameDir);
  }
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

std::optional<OpenRefusal> runDailyGate(Services& services) {
  FileSystem& files = services.files;
  if (!files.fileExists(kDayStampFileName)) {
    // First start: a stamp that differs from today's, so the next start runs the pass. Losing it
    // to a power cut only repeats the first start.
    storeStamp(files, decimalText(daySum(services.clock.today()) - 1), Durability::kMayBeLost);
    return std::nullopt;
  }
  const std::string stored = readStoredStamp(files);
  if (stored == dayStamp(services.clock.today())) return std::nullopt;
  // Today's stamp is on the disk before the pass can make the new player file durable, so that no
  // power cut lets the same night run twice.
  storeStamp(files, dayStamp(services.clock.today()), Durability::kDurable);
  return runMaintenancePass(services);
}

}  // namespace ghetto
