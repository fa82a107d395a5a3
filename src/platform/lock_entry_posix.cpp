#include "platform/lock_entry_posix.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>

#include "platform/created_file_access_posix.hpp"
#include "platform/refusal_posix.hpp"
#include "platform/runtime_error.hpp"
#include "platform/unique_fd_posix.hpp"

namespace ghetto {

namespace {

constexpr time_t kForeignEntrySeconds = 3600;
constexpr time_t kUnwrittenEntrySeconds = 10;
constexpr std::size_t kEntryCapacity = 256;

// The first bytes of a small file, without following a link or waiting on it; "" when unreadable.
std::string readSmallFile(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return "";
  struct stat own {};
  std::string text;
  if (::fstat(fd.get(), &own) == 0 && S_ISREG(own.st_mode)) {
    char buffer[kEntryCapacity];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got > 0) text.assign(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// The entry as one open of it shows it: what it is, what it says and who can have made it, all
// of the same file, whatever replaces it meanwhile.
struct FoundEntry {
  bool plain = false;  // a regular file was opened (not a link, nor anything else)
  struct stat info {};
  std::string text;
  FileOrigin origin;
};

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Read before its access is looked at: a night gives its entry its owner and bits before it
// writes the entry's text, so an entry read whole was judged as its maker left it.
FoundEntry readEntry(const std::string& path, std::optional<mode_t> modelBits) {
  FoundEntry found;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd || ::fstat(fd.get(), &found.info) != 0 || !S_ISREG(found.info.st_mode)) return found;
  found.plain = true;
  char buffer[kEntryCapacity];
  const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
  if (got > 0) found.text.assign(buffer, static_cast<std::size_t>(got));
  (void)::fstat(fd.get(), &found.info);
  struct stat directory {};
  if (::stat(directoryOf(path).c_str(), &directory) != 0) directory.st_uid = static_cast<uid_t>(-1);
  found.origin = originOf(fd.get(), directory, modelBits);
  return found;
}

std::string firstWord(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  return word;
}

// Which boot of which machine this is; "" where the system does not say.
std::string thisBoot() {
  return firstWord(readSmallFile("/proc/sys/kernel/random/boot_id"));
}

// When the process started, in clock ticks since the boot; "" when there is no such process or the
// system does not say. The name in the second field may hold spaces and parentheses: the fields
// after it are counted from the last ')'.
std::string startTime(pid_t pid) {
  const std::string stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // After the name: state (3rd field) ... starttime (22nd).
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 22) return field;
  }
  return "";
}

// When this boot began, in seconds since the epoch; 0 when unknown.
time_t bootTime() {
  struct timespec now {};
  struct timespec sinceBoot {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 ||
      ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0)
    return 0;
  return now.tv_sec - sinceBoot.tv_sec;
}

// The command name of a process (the name it was started by, cut to 15 bytes); "" when the
// system does not say.
std::string commandName(pid_t pid) {
  const std::string stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return stat.substr(open + 1, close - open - 1);
}

// Whether the process runs the same program file as this one; false where that cannot be seen
// (another user's process).
bool runsThisExecutable(pid_t pid) {
  struct stat theirs {};
  struct stat ours {};
  return ::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &theirs) == 0 &&
         ::stat("/proc/self/exe", &ours) == 0 && theirs.st_dev == ours.st_dev &&
         theirs.st_ino == ours.st_ino;
}

// Whether a living process can be a night of this program that made an entry of that owner: it
// runs as that owner or as root (who gives what it makes to the game's owner), and it is this
// program, by the name it was started by or by its program file. Where the system tells
// nothing of the process, it may be.
bool mayBeANight(pid_t pid, uid_t entryOwner) {
  struct stat process {};
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &process) != 0) return true;
  if (process.st_uid != entryOwner && process.st_uid != 0) return false;
  const std::string name = commandName(pid);
  return name.empty() || name == commandName(::getpid()) || runsThisExecutable(pid);
}

bool processLives(pid_t pid, const std::string& started) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // A number given again to a later process is not the holder.
  const std::string now = startTime(pid);
  return started.empty() || now.empty() || now == started;
}

class LockEntry final : public FileLock {
 public:
  explicit LockEntry(std::string path) : path_(std::move(path)) {}
  ~LockEntry() override { ::unlink(path_.c_str()); }
  LockEntry(const LockEntry&) = delete;
  LockEntry& operator=(const LockEntry&) = delete;

 private:
  std::string path_;
};

// The entry is made by its whole path, so a missing entry is a missing path; a name too long for
// the system is refused as access denied.
IoCode refusedEntry(int error) {
  return error == ENAMETOOLONG ? error_code::kAccessDenied : refusal(error, false);
}

enum class Made { kTaken, kThere, kRefused };

Made makeEntry(const std::string& path, std::optional<mode_t> modelBits, int& error) {
  int opened = -1;
  do {
    opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    error = errno;
    return errno == EEXIST ? Made::kThere : Made::kRefused;
  }
  UniqueFd fd(opened);
  giveCreatedFileAccess(fd.get(), path, modelBits, Privacy::kOwn);
  const std::string text = lockEntryText(::getpid());
  const bool written =
      ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The entry counts only when its text reached the file: its close is checked.
  const bool closed = fd.close();
  if (written && closed) return Made::kTaken;
  error = ENOSPC;
  ::unlink(path.c_str());
  return Made::kRefused;
}

// Takes away the entry judged stale or a stranger's, and only that one: moved aside first, it is
// erased when it is the same file; a fresh entry moved by mistake is put back. False when the
// entry may not be moved.
bool takeAwayEntry(const std::string& path, const struct stat& judged) {
  const std::string aside = path + "." + std::to_string(::getpid()) + ".stale";
  if (::rename(path.c_str(), aside.c_str()) != 0) return errno == ENOENT;
  struct stat moved {};
  if (::lstat(aside.c_str(), &moved) == 0 &&
      (moved.st_dev != judged.st_dev || moved.st_ino != judged.st_ino)) {
    (void)::link(aside.c_str(), path.c_str());
  }
  ::unlink(aside.c_str());
  return true;
}

// The entry's fields: its holder's number, boot id and start time; false when it is not whole.
bool entryFields(const std::string& text, long long& pid, std::string& boot, std::string& started) {
  std::istringstream in(text);
  return static_cast<bool>(in >> pid >> boot >> started) && text.back() == '\n';
}

// Whether the entry names a living process of this machine that no night of this program can be.
bool namesAnotherProgram(const std::string& text, uid_t entryOwner) {
  long long pid = 0;
  std::string boot;
  std::string started;
  if (!entryFields(text, pid, boot, started) || pid <= 0) return false;
  const std::string here = thisBoot();
  if (boot != "-" && !here.empty() && boot != here) return false;  // judged by its age
  return !mayBeANight(static_cast<pid_t>(pid), entryOwner);
}

}  // namespace

bool refusesLocks(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

std::string lockEntryPath(const std::string& lockPath) {
  return lockPath + ".pid";
}

std::string lockEntryText(pid_t pid) {
  const std::string boot = thisBoot();
  const std::string started = startTime(pid);
  return std::to_string(pid) + " " + (boot.empty() ? "-" : boot) + " " +
         (started.empty() ? "-" : started) + "\n";
}

bool isStaleLockEntry(const std::string& text, time_t changed) {
  const time_t now = ::time(nullptr);
  long long pid = 0;
  std::string boot;
  std::string started;
  if (!entryFields(text, pid, boot, started)) return now - changed > kUnwrittenEntrySeconds;
  if (started == "-") started.clear();
  const std::string here = thisBoot();
  if (boot == "-" || here.empty() || boot == here)
    return !processLives(static_cast<pid_t>(pid), started);
  const time_t booted = bootTime();
  return (booted != 0 && changed < booted) || now - changed > kForeignEntrySeconds;
}

IoCode tryLockEntry(const std::string& lockPath, std::optional<mode_t> modelBits,
                    std::unique_ptr<FileLock>& lock) {
  lock.reset();
  const std::string path = lockEntryPath(lockPath);
  for (int round = 0; round < 3; ++round) {
    int error = 0;
    switch (makeEntry(path, modelBits, error)) {
      case Made::kTaken:
        lock = std::make_unique<LockEntry>(path);
        return 0;
      case Made::kRefused:
        return error == ENOSPC ? error_code::kDiskWrite : refusedEntry(error);
      case Made::kThere:
        break;
    }
    const FoundEntry entry = readEntry(path, modelBits);
    if (!entry.plain) {
      // Gone since (let go): try again. Anything but a plain file there is refused.
      struct stat there {};
      if (::lstat(path.c_str(), &there) == 0) return error_code::kAccessDenied;
      continue;
    }
    // Only an entry a night of this game made, naming a process that can be that night, is a
    // lock; a stranger's is taken away where this process may, and is otherwise a refused lock,
    // as another user's lock file is: waiting for it would let anyone keep the night from ever
    // running. One still being written is judged once it is whole, or once it is left unwritten.
    // Its age is its last change of any kind, which nobody can set back or ahead.
    const bool stale = isStaleLockEntry(entry.text, entry.info.st_ctime);
    long long pid = 0;
    std::string boot;
    std::string started;
    const bool judged = stale || entryFields(entry.text, pid, boot, started);
    const bool strangers = judged && (!isTheProgramsOwn(entry.origin) ||
                                      namesAnotherProgram(entry.text, entry.info.st_uid));
    if (!stale && !strangers) return 0;
    if (!takeAwayEntry(path, entry.info) && strangers) return error_code::kAccessDenied;
  }
  return 0;
}

}  // namespace ghetto
