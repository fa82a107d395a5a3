#include "pass/daily_gate.hpp"

#include "pass/maintenance_pass.hpp"
#include "platform/checked.hpp"
#include "platform/text_file.hpp"
#include "text/number_text.hpp"

namespace ghetto {

namespace {

constexpr std::size_t kStampLineCapacity = 80;

std::int32_t daySum(const CalendarDate& date) {
  return date.year + date.month + date.day;
}

void storeStamp(FileSystem& files, const std::string& text) {
  TextWriter writer;
  check(writer.create(files, kDayStampFileName), "create", files, kDayStampFileName);
  check(writer.write(text), "write", files, kDayStampFileName);
  check(writer.writeLineEnd(), "write", files, kDayStampFileName);
  check(writer.close(), "close", files, kDayStampFileName);
}

std::string readStoredStamp(FileSystem& files) {
  TextReader reader;
  std::string line;
  check(reader.open(files, kDayStampFileName), "open", files, kDayStampFileName);
  check(reader.readLine(kStampLineCapacity, line), "read", files, kDayStampFileName);
  check(reader.close(), "close", files, kDayStampFileName);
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
