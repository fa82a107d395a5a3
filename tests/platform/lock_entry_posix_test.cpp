#include "platform/lock_entry_posix.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/runtime_error.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

// Waiting for the child matters: until it is reaped it remains as a zombie and its number still
// names a process.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// The entry's pid and start time with another boot's id.
std::string ofAnotherBoot(pid_t pid) {
  // The boot id stands between the first and second space, so "12 id 345" keeps 12 and 345 and
  // changes only the middle.
  std::string text = lockEntryText(pid);
  const auto first = text.find(' ');
  const auto second = text.find(' ', first + 1);
  return text.substr(0, first + 1) + "00000000-0000-0000-0000-000000000000" + text.substr(second);
}

struct StaleCase {
  const char* name;
  // Called when the test runs, not when the table is built, so getpid and the forked child belong
  // to the running test.
  std::string (*text)();
  time_t age;  // seconds since the entry last changed
  bool stale;
};

class StaleLockEntryTest : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleLockEntryTest, IsJudgedByItsHolder) {
  const StaleCase& c = GetParam();
  EXPECT_EQ(isStaleLockEntry(c.text(), ::time(nullptr) - c.age), c.stale);
}

// CLOCK_BOOTTIME also counts time spent suspended, so now minus this value is when the machine
// booted.
struct timespec sinceBoot() {
  struct timespec up {};
  ::clock_gettime(CLOCK_BOOTTIME, &up);
  return up;
}

// The table is built at registration, before any test runs. The 60 seconds added to sinceBoot put
// the entry before the boot as long as the case runs within a minute of that.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaleLockEntryTest,
    ::testing::Values(
        // This boot: the holder's life decides, however old the entry.
        StaleCase{"LivingHolder", [] { return lockEntryText(::getpid()); }, 7200, false},
        StaleCase{"EndedHolder", [] { return lockEntryText(endedProcess()); }, 0, true},
        // A number given to another process since: its start time differs.
        StaleCase{"NumberGivenAgain",
                  [] {
                    // Cuts off the start time after the last space and puts 1 there; the pid is
                    // still that of a living process.
                    std::string text = lockEntryText(::getpid());
                    return text.substr(0, text.rfind(' ')) + " 1\n";
                  },
                  0, true},
        // Another boot or machine: made before this boot, or more than an hour ago.
        StaleCase{"AnotherBootJustNow", [] { return ofAnotherBoot(::getpid()); }, 0, false},
        StaleCase{"AnotherBootBeforeThisOne", [] { return ofAnotherBoot(::getpid()); },
                  sinceBoot().tv_sec + 60, true},
        StaleCase{"AnotherBootHoursAgo", [] { return ofAnotherBoot(::getpid()); }, 7200, true},
        // Being written, or left half written by a start that was killed.
        StaleCase{"UnwrittenJustNow", [] { return std::string(); }, 0, false},
        StaleCase{"UnwrittenLongAgo", [] { return std::string("12"); }, 60, true}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

TEST(LockEntryTest, OneHolderAtATimeAndTheEntryGoesWithTheLock) {
  TempDir dir;
  const std::string lockPath = (dir / "nightly.lck").string();
  std::unique_ptr<FileLock> first;
  std::unique_ptr<FileLock> second;
  ASSERT_EQ(tryLockEntry(lockPath, std::nullopt, first), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(dir.read("nightly.lck.pid"), lockEntryText(::getpid()));
  // Even the same process gets no second lock: the call returns 0 and leaves the pointer null.
  ASSERT_EQ(tryLockEntry(lockPath, std::nullopt, second), 0);
  EXPECT_EQ(second, nullptr) << "held by the first";
  first.reset();
  EXPECT_FALSE(dir.exists("nightly.lck.pid"));
  ASSERT_EQ(tryLockEntry(lockPath, std::nullopt, second), 0);
  EXPECT_NE(second, nullptr) << "free again";
}

TEST(LockEntryTest, AStaleEntryIsTakenOverAndAnythingButAFileIsRefused) {
  TempDir dir;
  const std::string lockPath = (dir / "nightly.lck").string();
  dir.write("nightly.lck.pid", lockEntryText(endedProcess()));
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(tryLockEntry(lockPath, std::nullopt, lock), 0);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(dir.read("nightly.lck.pid"), lockEntryText(::getpid()));
  lock.reset();

  // The released lock took its entry away, which frees the name for the link. Its target does not
  // exist, so an open that followed the link could create it.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "nightly.lck.pid");
  EXPECT_EQ(tryLockEntry(lockPath, std::nullopt, lock), error_code::kAccessDenied);
  EXPECT_FALSE(dir.exists("elsewhere")) << "nothing made through the link";
  EXPECT_EQ(tryLockEntry((dir / "missing/nightly.lck").string(), std::nullopt, lock),
            error_code::kPathNotFound);
  EXPECT_EQ(lock, nullptr);
}

// Who made an entry, and whom it names: only one a night made, naming a process that can be a
// night of this program, is waited for; a stranger's is taken over at once.
struct MadeCase {
  const char* name;
  pid_t (*holder)();
  mode_t mode;
  bool held;
};

class LockEntryMakerTest : public ::testing::TestWithParam<MadeCase> {};

TEST_P(LockEntryMakerTest, OnlyANightsEntryIsALock) {
  TempDir dir;
  const std::string lockPath = (dir / "nightly.lck").string();
  dir.write("nightly.lck.pid", lockEntryText(GetParam().holder()));
  ASSERT_EQ(::chmod((dir / "nightly.lck.pid").c_str(), GetParam().mode), 0);
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(tryLockEntry(lockPath, mode_t{0644}, lock), 0);
  EXPECT_EQ(lock == nullptr, GetParam().held);
  if (!GetParam().held) {
    EXPECT_EQ(dir.read("nightly.lck.pid"), lockEntryText(::getpid()));
  }
}

// A night gives its entry its owner and bits after it makes it and before it writes it: an entry
// not yet written is waited for, whatever its access shows in that moment.
TEST(LockEntryTest, AnEntryBeingWrittenIsWaitedForWhateverItsAccess) {
  TempDir dir;
  dir.write("nightly.lck.pid", "");
  ASSERT_EQ(::chmod((dir / "nightly.lck.pid").c_str(), 0666), 0);
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(tryLockEntry((dir / "nightly.lck").string(), mode_t{0644}, lock), 0);
  EXPECT_EQ(lock, nullptr);
  EXPECT_EQ(dir.read("nightly.lck.pid"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Makers, LockEntryMakerTest,
    ::testing::Values(
        // This process stands for a night: the entry names a program of its own name.
        MadeCase{"ANightsOwn", [] { return ::getpid(); }, 0640, true},
        // The system's first process lives, with this boot's id and its own start time, but it
        // is no night of this program.
        MadeCase{"NamingAnotherProgram", [] { return pid_t{1}; }, 0640, false},
        MadeCase{"OpenToOthers", [] { return ::getpid(); }, 0666, false},
        MadeCase{"NotTheBitsANightGivesIt", [] { return ::getpid(); }, 0600, false}),
    [](const ::testing::TestParamInfo<MadeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ghetto
