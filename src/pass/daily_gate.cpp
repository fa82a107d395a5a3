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

void storeStamp(FileSystem& files, const std::string& text) {
  CheckedTextWriter stamp(files, kDayStampFileName);
  stamp.create();
  stamp.write(text);
  stamp.writeLineEnd();
  stamp.close();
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
    // First start: a stamp that differs from today's, so the next start runs the pass.
    storeStamp(files, decimalText(daySum(services.clock.today()) - 1));
    return std::nullopt;
  }
  const std::string stored = readStoredStamp(files);
  if (stored == dayStamp(services.clock.today())) return std::nullopt;
  storeStamp(files, dayStamp(services.clock.today()));
  return runMaintenancePass(services);
}

}  // namespace ghetto
