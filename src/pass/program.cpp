#include "pass/program.hpp"

#include <cstdio>
#include <new>

#include "data/game_files.hpp"
#include "pass/daily_gate.hpp"
#include "pass/night_commit.hpp"
#include "pass/night_lock.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

// What a refusal's code means, in the words of the exit-code table.
const char* codeMeaning(IoCode code) {
  switch (code) {
    case error_code::kFileNotFound:
      return "file not found";
    case error_code::kPathNotFound:
      return "path not found";
    case error_code::kTooManyOpenFiles:
      return "too many open files";
    case error_code::kAccessDenied:
      return "access denied";
    case error_code::kDiskRead:
      return "disk read error";
    case error_code::kDiskWrite:
      return "disk write error";
    default:
      return "error";
  }
}

std::string printableText(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

namespace {

// The program with every failed checked operation turned into its report.
int runReporting(Services& services, std::ostream& errors, NewsLimits limits) {
  try {
    // Whoever runs the night, what it creates stays the game's, as the player file is.
    services.files.followAccessOf(
        joinPath(services.files, dataDirectory(services.files), kPlayerFileName));
    const NightLock lock = takeNightLock(services);
    if (lock.refused) {
      // Only a due night needs the lock: a start on a game directory it may not lock (read only,
      // or a lock file of another user) ends in order when the stamp says nothing is due.
      if (stampIsToday(services)) return 0;
      check(lock.refused, "lock", services.files, kLockFileName);
    }
    if (!lock.held) {
      errors << "Gave up after waiting " << kLockWaitMilliseconds / 1000
             << " seconds for another start holding "
             << printableText(fullPath(services.files, kLockFileName))
             << "; nothing was changed.\n";
      errors.flush();
      return kLockGaveUpExitCode;
    }
    finishLastNight(services.files, errors);
    const GateOutcome gate = runDailyGate(services, errors, limits);
    if (gate.gaveUp) {
      const std::string playerPath =
          joinPath(services.files, dataDirectory(services.files), kPlayerFileName);
      errors << printableText(gaveUpWaitingReport(fullPath(services.files, playerPath))) << '\n';
      errors.flush();
      return kLockGaveUpExitCode;
    }
    if (const auto& refusal = gate.refusal) {
      errors << "Error opening data file " << printableText(fullPath(services.files, refusal->path))
             << ": " << codeMeaning(refusal->code) << " (" << refusal->code << ").\n";
      errors.flush();
    }
    return 0;
  } catch (const RuntimeError& error) {
    errors << "Runtime error " << error.code() << " at " << printableText(error.location())
           << ".\n";
    errors.flush();
    return error.code();
  }
}

}  // namespace

int runProgram(Services& services, std::ostream& errors, NewsLimits limits) {
  // Also around the reports themselves, which need memory to form a path.
  try {
    return runReporting(services, errors, limits);
  } catch (const std::bad_alloc&) {
    // The library's one failure: memory ran out. Reported in the same form with the DOS code for
    // insufficient memory; the text is fixed, since forming one could itself need memory.
    errors << "Runtime error " << error_code::kInsufficientMemory << " at allocate memory.\n";
    errors.flush();
    return error_code::kInsufficientMemory;
  }
}

}  // namespace ghetto
