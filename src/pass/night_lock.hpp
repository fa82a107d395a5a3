#pragma once

#include <memory>

#include "data/game_files.hpp"
#include "platform/services.hpp"

namespace ghetto {

// How long a start waits for another start that holds the lock, and how often it tries again.
inline constexpr int kLockWaitMilliseconds = 300'000;
inline constexpr int kLockRetryMilliseconds = 100;
// The exit code of a start that gave up waiting, having changed nothing.
inline constexpr int kLockGaveUpExitCode = 75;

// The outcome of taking the night's lock: held, given up after the wait (neither held nor
// refused), or refused with the code of a lock file that could not be made or opened.
struct NightLock {
  std::unique_ptr<FileLock> held;
  IoCode refused = 0;
};

// Takes the lock under which the gate and the pass run, so that starts on several nodes at once
// make one night. While another start holds it, the console says once that this one waits; it
// tries again every kLockRetryMilliseconds for kLockWaitMilliseconds, then gives up.
NightLock takeNightLock(Services& services);

}  // namespace ghetto
