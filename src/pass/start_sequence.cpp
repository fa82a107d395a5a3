#include "pass/start_sequence.hpp"

#include "data/game_files.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

StartOutcome runStart(Services& services, std::ostream& errors,
                      const std::function<void()>& finishLast, NewsLimits limits) {
  // Whoever runs the night, what it creates stays the game's, as the player file is.
  services.files.followAccessOf(playerFilePath(services.files, dataDirectory(services.files)));
  StartOutcome outcome;
  outcome.lock = takeNightLock(services);
  if (outcome.lock.refused) {
    // Only a due night needs the lock: a start on a game directory it may not lock (read only,
    // or a lock file of another user) ends in order when the stamp says nothing is due.
    if (stampIsToday(services)) {
      outcome.end = StartEnd::kNothingDue;
      return outcome;
    }
    check(outcome.lock.refused, "lock", services.files, kLockFileName);
  }
  if (!outcome.lock.held) {
    outcome.end = StartEnd::kLockWaitGaveUp;
    return outcome;
  }
  finishLast();
  outcome.gate = runDailyGate(services, errors, limits);
  return outcome;
}

}  // namespace ghetto
