#include "pass/program.hpp"

#include <cstdio>

#include "data/game_files.hpp"
#include "pass/daily_gate.hpp"
#include "pass/night_lock.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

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

}  // namespace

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

int runProgram(Services& services, std::ostream& errors) {
  try {
    const std::unique_ptr<FileLock> lock = takeNightLock(services);
    if (!lock) {
      errors << "Gave up after waiting " << kLockWaitMilliseconds / 1000
             << " seconds for another start holding "
             << printableText(fullPath(services.files, kLockFileName))
             << "; nothing was changed.\n";
      errors.flush();
      return kLockGaveUpExitCode;
    }
    const GateOutcome gate = runDailyGate(services, errors);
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

}  // namespace ghetto
