#include "pass/night_lock.hpp"

#include "platform/checked_file.hpp"

namespace ghetto {

namespace {

std::unique_ptr<FileLock> tryNightLock(FileSystem& files) {
  std::unique_ptr<FileLock> lock;
  check(files.tryLock(kLockFileName, lock), "lock", files, kLockFileName);
  return lock;
}

}  // namespace

std::unique_ptr<FileLock> takeNightLock(Services& services) {
  std::unique_ptr<FileLock> lock = tryNightLock(services.files);
  if (lock) return lock;
  // Shown only when another start holds the lock: a start on its own shows nothing here.
  services.console.setColor(11);
  services.console.write("Another start is running maintenance here; waiting for it to end.");
  services.console.endLine();
  for (int waited = 0; waited < kLockWaitMilliseconds; waited += kLockRetryMilliseconds) {
    services.console.pause(kLockRetryMilliseconds);
    lock = tryNightLock(services.files);
    if (lock) return lock;
  }
  return nullptr;
}

}  // namespace ghetto
