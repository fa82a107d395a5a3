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

// Takes the lock under which the gate and the pass run, so that starts on several nodes at once
// make one night. While another start holds it, the console says once that this one waits; it
// tries again every kLockRetryMilliseconds for kLockWaitMilliseconds, and answers empty when it
// gave up. A lock file that cannot be made or opened stops the program as a checked operation.
std::unique_ptr<FileLock> takeNightLock(Services& services);

}  // namespace ghetto
