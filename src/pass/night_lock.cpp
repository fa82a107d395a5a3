#include "pass/night_lock.hpp"

namespace ghetto {

NightLock takeNightLock(Services& services) {
  NightLock lock;
  lock.refused = services.files.tryLock(kLockFileName, lock.held);
  if (lock.held || lock.refused) return lock;
  // Shown only when another start holds the lock: a start on its own shows nothing here.
  services.console.setColor(11);
  services.console.write("Another start is running maintenance here; waiting for it to end.");
  services.console.endLine();
  for (int waited = 0; waited < kLockWaitMilliseconds; waited += kLockRetryMilliseconds) {
    services.console.pause(kLockRetryMilliseconds);
    lock.refused = services.files.tryLock(kLockFileName, lock.held);
    if (lock.held || lock.refused) return lock;
  }
  return lock;
}

}  // namespace ghetto
