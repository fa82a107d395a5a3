#include "pass/program.hpp"

#include "pass/daily_gate.hpp"
#include "pass/night_lock.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

int runProgram(Services& services, std::ostream& errors) {
  try {
    const std::unique_ptr<FileLock> lock = takeNightLock(services);
    if (!lock) {
      errors << "Gave up after waiting " << kLockWaitMilliseconds / 1000
             << " seconds for another start holding " << fullPath(services.files, kLockFileName)
             << "; nothing was changed.\n";
      errors.flush();
      return kLockGaveUpExitCode;
    }
    runDailyGate(services);
    return 0;
  } catch (const RuntimeError& error) {
    errors << "Runtime error " << error.code() << " at " << error.location() << ".\n";
    errors.flush();
    return error.code();
  }
}

}  // namespace ghetto
