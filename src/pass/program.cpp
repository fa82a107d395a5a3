#include "pass/program.hpp"

#include <new>

#include "commit/night_commit.hpp"
#include "data/game_files.hpp"
#include "pass/daily_gate.hpp"
#include "pass/night_lock.hpp"
#include "pass/start_sequence.hpp"
#include "platform/after_console_stream.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"
#include "text/printable_text.hpp"

namespace ghetto {

namespace {

// The program with every failed checked operation turned into its report.
int runReporting(Services& services, std::ostream& errors, NewsLimits limits) {
  try {
    const StartOutcome start = runStart(
        services, errors, [&] { finishLastNight(services.files, errors); }, limits);
    if (start.end == StartEnd::kNothingDue) return 0;
    if (start.end == StartEnd::kLockWaitGaveUp) {
      errors << "Gave up after waiting " << kLockWaitMilliseconds / 1000
             << " seconds for another start holding "
             << printableText(fullPath(services.files, kLockFileName))
             << "; nothing was changed.\n";
      errors.flush();
      return kLockGaveUpExitCode;
    }
    const GateOutcome& gate = start.gate;
    if (gate.gaveUp) {
      const std::string playerPath = playerFilePath(services.files, dataDirectory(services.files));
      const std::string held = gate.heldFile.value_or(playerPath);
      const std::string shown = fullPath(services.files, held);
      // The player file is waited for alike whatever holds it: a writer, or a reader's lease.
      errors << printableText(held == playerPath ? gaveUpWaitingReport(shown)
                                                 : gaveUpHeldReport(shown))
             << '\n';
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

int runProgram(Services& services, std::ostream& shownErrors, NewsLimits limits) {
  // Every report comes after what the console has shown so far.
  AfterConsoleStream errors(services.console, shownErrors);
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
