#include "pass/daily_gate.hpp"

#include <cstdint>
#include <memory>

#include "commit/night_commit.hpp"
#include "data/game_files.hpp"
#include "pass/maintenance_pass.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"
#include "text/number_text.hpp"
#include "text/printable_text.hpp"

namespace ghetto {

namespace {

// The stamp's bytes kept for a night that gives way: a stamp is a few bytes, and of a longer file
// these hold everything the gate reads (kStampReadLimit), so its first 4 KiB are put back.
constexpr std::size_t kStampBytesKept = 4096;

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

// The stamp's bytes as they are, as far as kStampBytesKept, so that a night that gives way can put
// them back.
std::string readStampBytes(FileSystem& files) {
  return readFileStart(files, kDayStampFileName, kStampBytesKept);
}

// The stamp as it was before this start, written in place and made durable as today's was.
void restoreStamp(FileSystem& files, const std::string& bytes) {
  CheckedTextWriter stamp(files, kDayStampFileName);
  stamp.rewrite();
  if (!bytes.empty()) stamp.write(bytes);
  stamp.cutHere();
  stamp.sync();
  stamp.close();
  const std::string gameDir = files.currentDirectory();
  check(files.syncDirectory(gameDir), "sync", files, gameDir);
}

// The wait for a program that writes the player file: told once, looked at again every
// kInUseRetryMilliseconds, kInUseWaitMilliseconds in all over this start.
class InUseWait {
 public:
  explicit InUseWait(Console& console) : console_(console) {}
  // Waits once more; false when the wait is over.
  bool waitAgain() {
    if (!told_) {
      console_.setColor(11);
      console_.write(kInUseWaitLine);
      console_.endLine();
      told_ = true;
    }
    if (waited_ >= kInUseWaitMilliseconds) return false;
    console_.pause(kInUseRetryMilliseconds);
    waited_ += kInUseRetryMilliseconds;
    return true;
  }

 private:
  Console& console_;
  bool told_ = false;
  int waited_ = 0;
};

// Whether another program still holds the file at path against the night's writes: an open for
// writing, as the night's own, refused as a sharing violation. The file is closed at once, never
// written.
bool heldAgainstWriting(FileSystem& files, const std::string& path) {
  std::unique_ptr<File> file;
  const IoCode opened = files.open(path, OpenMode::kReadWrite, file);
  if (opened == error_code::kSharingViolation) return true;
  if (file) (void)file->close();
  return false;
}

std::string readStoredStamp(FileSystem& files) {
  CheckedTextReader stamp(files, kDayStampFileName);
  stamp.open(kStampReadLimit);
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
  if (stamp.open(services.files, kDayStampFileName, kStampReadLimit) != 0) return false;
  std::string line;
  const bool read = stamp.readLine(kStampLineCapacity, line) == 0;
  (void)stamp.close();
  return read && line == dayStamp(services.clock.today());
}

std::string gaveUpWaitingReport(const std::string& playerPath) {
  return "Gave up after waiting " + std::to_string(kInUseWaitMilliseconds / 1000) +
         " seconds for another program writing " + playerPath + "; nothing was changed.";
}

std::string gaveUpHeldReport(const std::string& path) {
  return "Gave up after waiting " + std::to_string(kInUseWaitMilliseconds / 1000) +
         " seconds for another program holding " + path + "; nothing was changed.";
}

std::string cannotTellReport(const std::string& playerPath) {
  return "Cannot tell here whether another program writes " + playerPath +
         "; the night runs without waiting for it.";
}

GateOutcome runDailyGate(Services& services, std::ostream& errors, NewsLimits limits) {
  FileSystem& files = services.files;
  if (!files.fileExists(kDayStampFileName)) {
    // First start: a stamp that differs from today's, so the next start runs the pass.
    storeFirstStamp(files, decimalText(daySum(services.clock.today()) - 1));
    return {};
  }
  const std::string stored = readStoredStamp(files);
  if (stored == dayStamp(services.clock.today())) return {};

  const std::string playerPath = playerFilePath(files, dataDirectory(files));
  InUseWait wait(services.console);
  bool toldCannotTell = false;
  std::optional<std::string> storedBytes;
  // The file another program held against the night's last try, until it can be opened again.
  std::optional<std::string> held;
  for (;;) {
    const WriterCheck writers = files.checkWriters(playerPath);
    if (writers == WriterCheck::kWriterHolds || (held && heldAgainstWriting(files, *held))) {
      if (!wait.waitAgain()) return GateOutcome{std::nullopt, true, held};
      continue;
    }
    held.reset();
    if (writers == WriterCheck::kCannotTell && !toldCannotTell) {
      errors << printableText(cannotTellReport(fullPath(files, playerPath))) << '\n';
      errors.flush();
      toldCannotTell = true;
    }
    if (!storedBytes) {
      // The names the night makes are free before its stamp: one taken for good stops every
      // start here, before the day is lost.
      clearJournalName(files);
      storedBytes = readStampBytes(files);
    }
    // Today's stamp is on the disk before the pass can make the new player file durable, so that
    // no power cut lets the same night run twice. A stamp another program holds is waited for:
    // its refused open has written nothing.
    try {
      storeTodaysStamp(files, dayStamp(services.clock.today()));
    } catch (const RuntimeError& error) {
      if (error.code() != error_code::kSharingViolation) throw;
      held = kDayStampFileName;
      if (!wait.waitAgain()) return GateOutcome{std::nullopt, true, held};
      continue;
    }
    PassOutcome pass = runMaintenancePass(services, limits);
    // The pass's own watch on writers: refused where the look above was not, it says so alike.
    if (pass.watchUnset && !toldCannotTell) {
      errors << printableText(cannotTellReport(fullPath(files, playerPath))) << '\n';
      toldCannotTell = true;
    }
    for (const std::string& note : pass.notes) errors << note << '\n';
    errors.flush();
    if (!pass.gaveWay) return GateOutcome{pass.refusal, false};
    restoreStamp(files, *storedBytes);
    held = pass.heldFile;
    if (!wait.waitAgain()) return GateOutcome{std::nullopt, true, held};
  }
}

}  // namespace ghetto
