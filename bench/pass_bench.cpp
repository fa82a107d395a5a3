// How fast the nightly pass runs on the real file system, against the least work any pass must do
// to the same player file (the floor) and against a plain copy of it; how much memory it takes;
// and how much time the real program spends beyond the waits that pace its screen.
//
//   ghetto_bench           32,767 records, five repetitions, then the figures
//   ghetto_bench --smoke   1,000 records, one repetition: a quick check that everything runs
//
// This file holds the main of ghetto_bench (every bench/*.cpp goes into it): other benchmark
// files register with BENCHMARK() and leave main out, and their benchmarks run here too.
// Google Benchmark's own flags (--benchmark_filter=...) pass through. The real executable is
// looked for beside this program, or named by the environment variable GHETTO_EXECUTABLE.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"
#include "doubles/recording_console.hpp"
#include "pass/maintenance_pass.hpp"
#include "pass/program.hpp"
#include "platform/host.hpp"
#include "platform/random_source.hpp"

namespace ghetto::bench {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBlock = 64 * 1024;
constexpr int kNewsFiles = 3000;  // distinct player numbers in the files that get notices

// Shows nothing and never waits, so a benchmark measures the pass and not the screen's pacing.
class DiscardingConsole final : public Console {
 public:
  void clearScreen() override {}
  void setColor(int) override {}
  void write(std::string_view text) override { bytes_ += text.size(); }
  void endLine() override {}
  void bell() override {}
  void pause(int) override {}
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

// Every draw 0, and nothing recorded: the scripted double of the tests keeps a log of every draw,
// which is no part of what the pass costs.
class ZeroRandom final : public RandomSource {
 public:
  void reseed(const TimeOfDay&) override {}
  int random(int) override { return 0; }
};

// A game directory under the system's temporary directory, removed with everything in it.
class GameDirectory {
 public:
  GameDirectory() {
    std::string pattern = (fs::temp_directory_path() / "ghetto-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::create_directory(path_ / "data");
  }
  ~GameDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  GameDirectory(const GameDirectory&) = delete;
  GameDirectory& operator=(const GameDirectory&) = delete;

  const fs::path& path() const { return path_; }
  fs::path playerFile() const { return path_ / "data" / "ghetto.dat"; }

  void write(const std::string& name, std::string_view bytes) const {
    FILE* out = std::fopen((path_ / name).c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + name);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }

 private:
  fs::path path_;
};

// A human that no rule writes a notice for: no gold, no thief, no prostitute, not the boss.
PlayerRecord quietHuman(int index) {
  PlayerRecord record;
  record.setName("Player " + std::to_string(index));
  record.setKind("HUMAN");
  record.setPlayerNo(static_cast<std::int16_t>(1 + index % kNewsFiles));
  record.setLevel(1);
  return record;
}

// A human with gold below the cap: one treasury notice each night.
PlayerRecord goldHuman(int index) {
  PlayerRecord record = quietHuman(index);
  record.setSafeGold(real6FromText("1000"));
  return record;
}

using MakeRecord = std::function<PlayerRecord(int)>;

// Written record by record, so this process never holds the whole file: a forked child's peak
// memory starts from what this process holds.
void writePlayers(const GameDirectory& game, int count, const MakeRecord& make) {
  FILE* out = std::fopen(game.playerFile().c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write the player file");
  for (int i = 0; i < count; ++i) {
    const PlayerRecord record = make(i);
    std::fwrite(record.bytes.data(), 1, record.bytes.size(), out);
  }
  std::fclose(out);
}

// The pass works on the current directory, so it runs inside the game directory.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& directory) : before_(fs::current_path()) {
    fs::current_path(directory);
  }
  ~InDirectory() { fs::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path before_;
};

void runPass(const GameDirectory& game, Console& console, RandomSource& random) {
  auto clock = makeHostClock();
  auto files = makeHostFileSystem();
  Services services{console, *clock, *files, random};
  InDirectory inside(game.path());
  runMaintenancePass(services);
}

void mustSucceed(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void syncDirectory(const fs::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  mustSucceed(fd >= 0, "open directory");
  mustSucceed(::fsync(fd) == 0, "fsync directory");
  ::close(fd);
}

// A plain copy of the player file: read it in 64 KiB blocks, write the blocks to a new file, sync
// that file and its directory.
void sequentialCopy(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  mustSucceed(in >= 0, "open");
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  mustSucceed(out >= 0, "create");
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    mustSucceed(got >= 0, "read");
    if (got == 0) break;
    mustSucceed(::write(out, block.data(), static_cast<std::size_t>(got)) == got, "write");
  }
  mustSucceed(::fsync(out) == 0, "fsync");
  ::close(out);
  ::close(in);
  syncDirectory(to.parent_path());
}

// Reads boss.dat the way the old boss step did for every record: the existence test and, when it
// is there, its open, one read that takes both of its lines, and its close.
void lookAtBossFile(const char* path) {
  struct stat info {};
  if (::stat(path, &info) != 0 || S_ISDIR(info.st_mode)) return;
  const int in = ::open(path, O_RDONLY | O_CLOEXEC);
  mustSucceed(in >= 0, "open boss.dat");
  char lines[4096];
  mustSucceed(::read(in, lines, sizeof lines) >= 0, "read boss.dat");
  ::close(in);
}

// The least a look at boss.dat for every record can be while it still sees, at the next record,
// a boss.dat that appeared, changed, was replaced, lost its permission or vanished: one stat of
// its name in the data directory, which fails while there is none; while it shows the same file,
// one pread of both lines from the start of the file kept open; otherwise an open.
class KeptBossFile {
 public:
  explicit KeptBossFile(int dataDirectory) : data_(dataDirectory) {}
  ~KeptBossFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  KeptBossFile(const KeptBossFile&) = delete;
  KeptBossFile& operator=(const KeptBossFile&) = delete;

  void look() {
    struct stat now {};
    if (::fstatat(data_, "boss.dat", &now, 0) != 0 || S_ISDIR(now.st_mode)) return;
    if (fd_ < 0 || now.st_ino != opened_.st_ino || now.st_dev != opened_.st_dev ||
        now.st_size != opened_.st_size || now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec ||
        now.st_ctim.tv_nsec != opened_.st_ctim.tv_nsec) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = ::openat(data_, "boss.dat", O_RDONLY | O_CLOEXEC);
      mustSucceed(fd_ >= 0 && ::fstat(fd_, &opened_) == 0, "open boss.dat");
    }
    char lines[4096];
    mustSucceed(::pread(fd_, lines, sizeof lines, 0) >= 0, "pread boss.dat");
  }

 private:
  int data_;
  int fd_ = -1;
  struct stat opened_ {};
};

enum class BossLook { kOld, kKept };

// What the replace of a shared player file adds to the floor on Linux: the player file held under
// a read lease for the night (a writer's open breaks it), the replacement leased too, the two
// names exchanged in one step, a fresh lease on the old file taken and let go (refused while a
// writer is inside its open), the old file kept leased for the grace in which an open that found
// it just before the exchange reaches its lease, its lease looked at and let go while it still
// has its name, a fresh lease once more; then the old file goes. The least any night that gives
// way to the game can do.
class SharedReplace {
 public:
  explicit SharedReplace(int dataDirectory) : data_(dataDirectory) {
    // A lease break sends SIGIO by default, which would end the benchmark; nobody breaks these.
    std::signal(SIGIO, SIG_IGN);
    held_ = ::openat(data_, "ghetto.dat", O_RDONLY | O_CLOEXEC);
    mustSucceed(held_ >= 0 && ::fcntl(held_, F_SETLEASE, F_RDLCK) == 0, "lease ghetto.dat");
  }
  ~SharedReplace() {
    if (held_ >= 0) ::close(held_);
  }
  SharedReplace(const SharedReplace&) = delete;
  SharedReplace& operator=(const SharedReplace&) = delete;

  void replace() {
    const int replacement = ::openat(data_, "ghetto.$$$", O_RDONLY | O_CLOEXEC);
    mustSucceed(replacement >= 0 && ::fcntl(replacement, F_SETLEASE, F_RDLCK) == 0,
                "lease ghetto.$$$");
    mustSucceed(::renameat2(data_, "ghetto.$$$", data_, "ghetto.dat", RENAME_EXCHANGE) == 0,
                "exchange");
    leaseAfresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mustSucceed(::fcntl(held_, F_GETLEASE) == F_RDLCK, "the lease unbroken");
    ::fcntl(held_, F_SETLEASE, F_UNLCK);
    leaseAfresh();
    mustSucceed(::unlinkat(data_, "ghetto.$$$", 0) == 0, "unlink the old file");
    ::fcntl(replacement, F_SETLEASE, F_UNLCK);
    ::close(replacement);
    ::close(held_);
    held_ = -1;
  }

 private:
  // A read lease on a new descriptor of the old file, taken and let go: granted while nobody has
  // it open for writing or is opening it so.
  void leaseAfresh() {
    const int fresh = ::openat(data_, "ghetto.$$$", O_RDONLY | O_CLOEXEC);
    mustSucceed(fresh >= 0 && ::fcntl(fresh, F_SETLEASE, F_RDLCK) == 0, "lease the old file");
    ::fcntl(fresh, F_SETLEASE, F_UNLCK);
    ::close(fresh);
  }

  int data_;
  int held_ = -1;
};

// The least a pass can do to the player file with no rule work at all: copy it in 64 KiB blocks
// through ghetto.$$$, look at boss.dat once for every record, sync the copy, rename it over the
// player file and sync the directory. The old floor names every file by its full path and opens
// boss.dat for every record; the floor works in a descriptor of the data directory and keeps
// boss.dat open; the shared floor is the floor with the shared replace in place of the rename.
void floorPass(const GameDirectory& game, BossLook how, bool shared = false) {
  const fs::path data = game.path() / "data";
  const std::string player = game.playerFile().string();
  const std::string temporary = (data / "ghetto.$$$").string();
  const std::string boss = (data / "boss.dat").string();
  const int dataDirectory = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  mustSucceed(dataDirectory >= 0, "open data");
  const bool old = how == BossLook::kOld;
  // A read lease is granted only while nobody has the file open for writing, this process included.
  const int readFlags = (shared ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  const int in =
      old ? ::open(player.c_str(), readFlags) : ::openat(dataDirectory, "ghetto.dat", readFlags);
  mustSucceed(in >= 0, "open");
  const int createFlags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
  const int out = old ? ::open(temporary.c_str(), createFlags, 0666)
                      : ::openat(dataDirectory, "ghetto.$$$", createFlags, 0666);
  mustSucceed(out >= 0, "create");
  std::unique_ptr<SharedReplace> sharing;
  if (shared) sharing = std::make_unique<SharedReplace>(dataDirectory);
  struct stat info {};
  mustSucceed(::fstat(in, &info) == 0, "fstat");
  const auto records = static_cast<std::uint64_t>(info.st_size) / PlayerRecord::kSize;
  KeptBossFile kept(dataDirectory);
  std::vector<char> block(kCopyBlock);
  std::uint64_t bytesRead = 0;
  std::uint64_t looked = 0;
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    mustSucceed(got >= 0, "read");
    if (got == 0) break;
    bytesRead += static_cast<std::uint64_t>(got);
    // One look for every record that this block completes.
    const std::uint64_t complete = std::min(records, bytesRead / PlayerRecord::kSize);
    for (; looked < complete; ++looked) {
      if (old) {
        lookAtBossFile(boss.c_str());
      } else {
        kept.look();
      }
    }
    mustSucceed(::write(out, block.data(), static_cast<std::size_t>(got)) == got, "write");
  }
  mustSucceed(::fsync(out) == 0, "fsync");
  ::close(in);
  ::close(out);
  if (old) {
    mustSucceed(::rename(temporary.c_str(), player.c_str()) == 0, "rename");
    syncDirectory(data);
  } else {
    if (sharing) {
      sharing->replace();
    } else {
      mustSucceed(::renameat(dataDirectory, "ghetto.$$$", dataDirectory, "ghetto.dat") == 0,
                  "rename");
    }
    const int synced = ::openat(dataDirectory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    mustSucceed(synced >= 0 && ::fsync(synced) == 0, "fsync directory");
    ::close(synced);
  }
  ::close(dataDirectory);
}

// ---- The benchmarks ----

// The timed loop: one pass over the game per iteration.
void timePasses(benchmark::State& state, const GameDirectory& game, int count) {
  for (auto _ : state) {
    DiscardingConsole console;
    ZeroRandom random;
    runPass(game, console, random);
    benchmark::DoNotOptimize(console.bytes());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// Every draw 0: the start roll and every nightRoll are 1, so the wall step never runs and no boss
// could be raided.
void passBenchmark(benchmark::State& state, const MakeRecord& make, bool withBossFile) {
  const int count = static_cast<int>(state.range(0));
  GameDirectory game;
  writePlayers(game, count, make);
  if (withBossFile) game.write("data/boss.dat", "The Boss\r\n1500\r\n");
  timePasses(state, game, count);
}

void passWithoutNotices(benchmark::State& state) {
  passBenchmark(state, quietHuman, false);
}
// The same records in a game that has a boss.dat, which the boss step reads for every record.
void passWithoutNoticesWithBossFile(benchmark::State& state) {
  passBenchmark(state, quietHuman, true);
}
void passWithNotices(benchmark::State& state) {
  passBenchmark(state, goldHuman, false);
}

void floorBenchmark(benchmark::State& state, bool withBossFile, BossLook how, bool shared = false) {
  const int count = static_cast<int>(state.range(0));
  GameDirectory game;
  writePlayers(game, count, quietHuman);
  if (withBossFile) game.write("data/boss.dat", "The Boss\r\n1500\r\n");
  for (auto _ : state) floorPass(game, how, shared);
  state.SetItemsProcessed(state.iterations() * count);
}

void floorWithoutBossFile(benchmark::State& state) {
  floorBenchmark(state, false, BossLook::kKept);
}
void floorWithBossFile(benchmark::State& state) {
  floorBenchmark(state, true, BossLook::kKept);
}
void sharedFloorWithoutBossFile(benchmark::State& state) {
  floorBenchmark(state, false, BossLook::kKept, true);
}
void sharedFloorWithBossFile(benchmark::State& state) {
  floorBenchmark(state, true, BossLook::kKept, true);
}
void oldFloorWithoutBossFile(benchmark::State& state) {
  floorBenchmark(state, false, BossLook::kOld);
}
void oldFloorWithBossFile(benchmark::State& state) {
  floorBenchmark(state, true, BossLook::kOld);
}

void plainCopy(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  GameDirectory game;
  writePlayers(game, count, quietHuman);
  for (auto _ : state) sequentialCopy(game.playerFile(), game.path() / "data" / "copy.dat");
  state.SetItemsProcessed(state.iterations() * count);
}

// ---- Game directories copied from DOS boards ----

// A player's news file, in upper case as a game copied from a DOS board spells it.
std::string newsFileName(int player, bool upperCase) {
  return (upperCase ? "ROBV" : "robv") + std::to_string(player) + (upperCase ? ".DAT" : ".dat");
}

// The game with a personal news file for every record in the data directory, as a board that has
// run for years holds. In upper case every name is as a DOS copy leaves it (DATA/GHETTO.DAT,
// DATA/ROBV1.DAT), so the program finds each of them through its case.
void writeNewsFiles(const GameDirectory& game, int count, bool upperCase) {
  const fs::path data = game.path() / "data";
  for (int player = 1; player <= count; ++player) {
    const std::string name = newsFileName(player, upperCase);
    FILE* out = std::fopen((data / name).c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + name);
    std::fputs("`2Older news\r\n", out);
    std::fclose(out);
  }
  if (!upperCase) return;
  for (const char* name : {"ghetto.dat", "boss.dat"}) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (fs::exists(data / name)) fs::rename(data / name, data / upper);
  }
  fs::rename(data, game.path() / "DATA");
}

// Player numbers 1 to the count, so that every notice goes to a news file of its own.
PlayerRecord numberedHuman(int index, bool gold) {
  PlayerRecord record = gold ? goldHuman(index) : quietHuman(index);
  record.setPlayerNo(static_cast<std::int16_t>(1 + index));
  return record;
}

void crowdedPassBenchmark(benchmark::State& state, bool gold, bool withBossFile, bool upperCase) {
  const int count = static_cast<int>(state.range(0));
  GameDirectory game;
  writePlayers(game, count, [gold](int index) { return numberedHuman(index, gold); });
  if (withBossFile) game.write("data/boss.dat", "The Boss\r\n1500\r\n");
  writeNewsFiles(game, count, upperCase);
  timePasses(state, game, count);
}

template <bool Gold, bool WithBossFile, bool UpperCase>
void crowded(benchmark::State& state) {
  crowdedPassBenchmark(state, Gold, WithBossFile, UpperCase);
}

// What the file system alone takes for the news of such a night, without the program: for every
// player, the news file opened for appending, one notice written and its writeback started, the
// file closed; then one syncfs for all of them. The same names in lower and in upper case tell
// how much of the difference between the two games is the file system's own.
void newsLandingFloor(benchmark::State& state, bool upperCase) {
  const int count = static_cast<int>(state.range(0));
  GameDirectory game;
  writeNewsFiles(game, count, upperCase);
  const fs::path data = game.path() / (upperCase ? "DATA" : "data");
  std::vector<std::string> paths;
  for (int player = 1; player <= count; ++player) {
    paths.push_back((data / newsFileName(player, upperCase)).string());
  }
  const std::string notice = "`2The treasury pays you `$1,000`2 interest.\r\n";
  for (auto _ : state) {
    for (const std::string& path : paths) {
      const int out = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      mustSucceed(out >= 0, "open news file");
      mustSucceed(::write(out, notice.data(), notice.size()) == static_cast<ssize_t>(notice.size()),
                  "write news file");
      mustSucceed(::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE) == 0, "sync_file_range");
      ::close(out);
    }
    const int directory = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    mustSucceed(directory >= 0, "open data directory");
    mustSucceed(::syncfs(directory) == 0, "syncfs");
    ::close(directory);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

template <bool UpperCase>
void landingFloor(benchmark::State& state) {
  newsLandingFloor(state, UpperCase);
}

// ---- Nights of notices against their floor ----

// The notices of a night: a treasury notice for every record into its own news file, found there
// or made by the night, or for every record an NPC climbing the ranks, its promotions in the town
// news.
enum class Notices { kExistingFiles, kNewFiles, kTownNews };

// An NPC promoted whatever the draws.
PlayerRecord climbingNpc(int index) {
  PlayerRecord record = quietHuman(index);
  record.setKind("NPC");
  record.setPlayerNo(static_cast<std::int16_t>(-1 - index % 30000));
  record.setScore(5000);
  return record;
}

MakeRecord recordsOf(Notices notices) {
  if (notices == Notices::kTownNews) return climbingNpc;
  return [](int index) { return numberedHuman(index, true); };
}

// The game of such a night: the players, and the news files the night appends to (each holding a
// line of older news), or none; the town news, empty.
void writeNoticeGame(const GameDirectory& game, int count, Notices notices) {
  writePlayers(game, count, recordsOf(notices));
  game.write("bionews.dat", "");
  if (notices == Notices::kExistingFiles) writeNewsFiles(game, count, false);
}

// What a night of such notices leaves, file by file: what it appends to each, and how many
// blocks of news that is (a block is one append of the night, which reads the file's end first).
struct NightNews {
  std::vector<std::pair<std::string, std::string>> files;  // name in the game, bytes appended
  std::size_t blocks = 0;
};

NightNews newsOfANight(int count, Notices notices) {
  GameDirectory game;
  writeNoticeGame(game, count, notices);
  DiscardingConsole console;
  ZeroRandom random;
  runPass(game, console, random);
  NightNews news;
  for (const auto& entry : fs::recursive_directory_iterator(game.path())) {
    const std::string name = fs::relative(entry.path(), game.path()).string();
    if (!entry.is_regular_file() || name.rfind("data/ghetto", 0) == 0) continue;
    if (name != "bionews.dat" && name.find("robv") == std::string::npos) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string older = notices == Notices::kExistingFiles && name != "bionews.dat"
                                  ? std::string("`2Older news\r\n")
                                  : std::string();
    if (bytes.size() <= older.size()) continue;
    const std::string added = bytes.substr(older.size());
    if (name == "bionews.dat") {
      for (auto at = added.find("Roveda Newz"); at != std::string::npos;
           at = added.find("Roveda Newz", at + 1)) {
        ++news.blocks;
      }
    } else {
      ++news.blocks;
    }
    news.files.emplace_back(name, added);
  }
  return news;
}

// Counts the system calls of the floor, so that it can say how many a notice takes.
struct CallCount {
  long calls = 0;
  template <typename T>
  T operator()(T result) {
    ++calls;
    return result;
  }
};

// The least a night of notices can do under the host contract: the pass's copy of the player file
// (the floor of the quiet pass); at each block of news, the file opened, its size taken, its last
// 128 bytes read and the file closed (the night must see an end-of-file mark there); the news in
// a journal synced with its directory before the replace; the replace; then each file opened for
// appending (a new one made and given to the game's owner), its news written in one write and the
// file closed, one syncfs for them all, and the journal removed with its directory synced.
void noticeFloor(const GameDirectory& game, const NightNews& news, Notices notices,
                 CallCount& count) {
  const fs::path data = game.path() / "data";
  const std::string player = game.playerFile().string();
  const int dataDirectory = count(::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int gameDirectory = count(::open(game.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  mustSucceed(dataDirectory >= 0 && gameDirectory >= 0, "open the directories");
  const int in = count(::openat(dataDirectory, "ghetto.dat", O_RDONLY | O_CLOEXEC));
  const int out =
      count(::openat(dataDirectory, "ghetto.$$$", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  mustSucceed(in >= 0 && out >= 0, "open");
  // The night's reads of the files' ends, spread over the copy as the records come.
  const std::size_t blocks = news.blocks;
  std::size_t looked = 0;
  std::uint64_t copied = 0;
  struct stat info {};
  mustSucceed(count(::fstat(in, &info)) == 0, "fstat");
  const auto total = static_cast<std::uint64_t>(info.st_size);
  std::vector<char> block(kCopyBlock);
  char tail[128];
  const auto lookAt = [&](const std::string& name) {
    const int fd = count(::openat(gameDirectory, name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd < 0) return;  // a new file: the one failed look
    struct stat file {};
    mustSucceed(count(::fstat(fd, &file)) == 0, "fstat news");
    const off_t from = std::max<off_t>(0, file.st_size - static_cast<off_t>(sizeof tail));
    mustSucceed(count(::pread(fd, tail, sizeof tail, from)) >= 0, "pread news");
    count(::close(fd));
  };
  std::size_t file = 0;
  for (;;) {
    const ssize_t got = count(::read(in, block.data(), block.size()));
    mustSucceed(got >= 0, "read");
    if (got == 0) break;
    copied += static_cast<std::uint64_t>(got);
    for (const std::size_t due = blocks * copied / std::max<std::uint64_t>(total, 1); looked < due;
         ++looked) {
      if (notices == Notices::kTownNews) {
        lookAt("bionews.dat");
      } else {
        lookAt(news.files[file++].first);  // a notice each
      }
    }
    mustSucceed(count(::write(out, block.data(), static_cast<std::size_t>(got))) == got, "write");
  }
  mustSucceed(count(::fsync(out)) == 0, "fsync");
  count(::close(in));
  count(::close(out));
  // The journal: every file's news, in writes of 64 KiB.
  const int journal =
      count(::openat(gameDirectory, "ghetto.jnl", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  mustSucceed(journal >= 0, "create the journal");
  std::string pending;
  for (const auto& [name, bytes] : news.files) {
    pending += name;
    pending += bytes;
    if (pending.size() >= kCopyBlock) {
      mustSucceed(count(::write(journal, pending.data(), pending.size())) ==
                      static_cast<ssize_t>(pending.size()),
                  "write the journal");
      pending.clear();
    }
  }
  mustSucceed(count(::write(journal, pending.data(), pending.size())) ==
                  static_cast<ssize_t>(pending.size()),
              "write the journal");
  mustSucceed(count(::fsync(journal)) == 0 && count(::fsync(gameDirectory)) == 0, "sync");
  count(::close(journal));
  mustSucceed(count(::renameat(dataDirectory, "ghetto.$$$", dataDirectory, "ghetto.dat")) == 0,
              "rename");
  mustSucceed(count(::fsync(dataDirectory)) == 0, "fsync directory");
  // The landing.
  for (const auto& [name, bytes] : news.files) {
    const bool made = notices == Notices::kNewFiles;
    const int fd =
        made ? count(::openat(gameDirectory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              0666))
             : count(::openat(gameDirectory, name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    mustSucceed(fd >= 0, "open news");
    if (made) count(::fchown(fd, ::getuid(), ::getgid()));
    mustSucceed(
        count(::write(fd, bytes.data(), bytes.size())) == static_cast<ssize_t>(bytes.size()),
        "write news");
    count(::close(fd));
  }
  mustSucceed(count(::syncfs(dataDirectory)) == 0, "syncfs");
  mustSucceed(
      count(::unlinkat(gameDirectory, "ghetto.jnl", 0)) == 0 && count(::fsync(gameDirectory)) == 0,
      "remove the journal");
  count(::close(gameDirectory));
  count(::close(dataDirectory));
}

// The news files a night made, taken away before the next iteration, as the game had none.
void removeNews(const GameDirectory& game, const NightNews& news) {
  for (const auto& [name, bytes] : news.files) fs::remove(game.path() / name);
}

void noticeNight(benchmark::State& state, Notices notices) {
  const int count = static_cast<int>(state.range(0));
  GameDirectory game;
  writeNoticeGame(game, count, notices);
  const NightNews news = newsOfANight(count, notices);
  for (auto _ : state) {
    DiscardingConsole console;
    ZeroRandom random;
    runPass(game, console, random);
    if (notices == Notices::kNewFiles) {
      state.PauseTiming();
      removeNews(game, news);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["blocks"] = static_cast<double>(news.blocks);
}

void noticeFloorBenchmark(benchmark::State& state, Notices notices) {
  const int count = static_cast<int>(state.range(0));
  GameDirectory game;
  writeNoticeGame(game, count, notices);
  const NightNews news = newsOfANight(count, notices);
  CallCount calls;
  for (auto _ : state) {
    noticeFloor(game, news, notices, calls);
    if (notices == Notices::kNewFiles) {
      state.PauseTiming();
      removeNews(game, news);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["blocks"] = static_cast<double>(news.blocks);
  state.counters["calls"] =
      static_cast<double>(calls.calls) / static_cast<double>(state.iterations());
}

template <Notices Kind>
void noticeNightOf(benchmark::State& state) {
  noticeNight(state, Kind);
}
template <Notices Kind>
void noticeFloorOf(benchmark::State& state) {
  noticeFloorBenchmark(state, Kind);
}

const std::vector<std::pair<const char*, void (*)(benchmark::State&)>> kNoticeBenchmarks = {
    {"notice_night_existing_files", noticeNightOf<Notices::kExistingFiles>},
    {"notice_floor_existing_files", noticeFloorOf<Notices::kExistingFiles>},
    {"notice_night_new_files", noticeNightOf<Notices::kNewFiles>},
    {"notice_floor_new_files", noticeFloorOf<Notices::kNewFiles>},
    {"notice_night_town_news", noticeNightOf<Notices::kTownNews>},
    {"notice_floor_town_news", noticeFloorOf<Notices::kTownNews>},
};

// The passes over a data directory of news files, and how they compare with the plain copy.
const std::vector<std::pair<const char*, void (*)(benchmark::State&)>> kCrowdedBenchmarks = {
    {"news_files_pass_without_notices", crowded<false, false, false>},
    {"news_files_pass_without_notices_upper_case", crowded<false, false, true>},
    {"news_files_pass_without_notices_with_boss_file", crowded<false, true, false>},
    {"news_files_pass_without_notices_with_boss_file_upper_case", crowded<false, true, true>},
    {"news_files_pass_with_notices", crowded<true, false, false>},
    {"news_files_pass_with_notices_upper_case", crowded<true, false, true>},
    {"news_files_pass_with_notices_with_boss_file", crowded<true, true, false>},
    {"news_files_pass_with_notices_with_boss_file_upper_case", crowded<true, true, true>},
    {"news_files_landing_floor", landingFloor<false>},
    {"news_files_landing_floor_upper_case", landingFloor<true>},
};

// Keeps the time per iteration of each benchmark (the median when there are repetitions) while
// the console reporter prints as usual.
class KeepingReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool wanted =
          run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions <= 1;
      if (wanted && !run.error_occurred) {
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime() / 1000.0;
        cpuSeconds_[run.run_name.function_name] = run.GetAdjustedCPUTime() / 1000.0;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Seconds per iteration, 0 when the benchmark did not run.
  double seconds(const std::string& name) const {
    auto found = seconds_.find(name);
    return found == seconds_.end() ? 0.0 : found->second;
  }
  // The processor time of this process in it, which other work on the machine changes less.
  double cpuSeconds(const std::string& name) const {
    auto found = cpuSeconds_.find(name);
    return found == cpuSeconds_.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpuSeconds_;
};

// ---- Memory ----

long peakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// How much a pass over the game raises the peak memory of a forked child beyond what a pass over
// a ten-record game of the same kind already took. The small pass first brings in the code and
// the buffers every pass needs, so what is left is what grows with the file. The child runs the
// real generator, as the program does.
long passGrowthInChild(const GameDirectory& game, const GameDirectory& small) {
  int report[2];
  mustSucceed(::pipe(report) == 0, "pipe");
  const pid_t child = ::fork();
  mustSucceed(child >= 0, "fork");
  if (child == 0) {
    ::close(report[0]);
    DiscardingConsole console;
    SeededRandom random;
    runPass(small, console, random);
    const long before = peakKiB();
    runPass(game, console, random);
    const long growth = peakKiB() - before;
    const ssize_t ignored = ::write(report[1], &growth, sizeof growth);
    (void)ignored;
    ::_exit(0);
  }
  ::close(report[1]);
  long growth = -1;
  if (::read(report[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return growth;
}

// ---- The real program ----

fs::path realExecutable() {
  if (const char* named = std::getenv("GHETTO_EXECUTABLE")) return named;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path() / "ghetto-nightly";
}

struct ProgramRun {
  double seconds = 0;
  int status = -1;
};

// The program in the game directory, its screen sent to /dev/null; argv[0] is the program.
ProgramRun runProgramIn(const GameDirectory& game, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  mustSucceed(child >= 0, "fork");
  if (child == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull < 0 || ::chdir(game.path().c_str()) != 0) ::_exit(127);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ProgramRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The real program's peak memory as /usr/bin/time reports it, -1 when it cannot be measured. The
// peak of a child of this process would start from this process's own size, so a small process
// in between starts the program.
// A night of many notices runs without the console's waits, which pace its screen: a tenth of a
// second a treasury notice.
const std::string kNoPauses = std::string("LD_PRELOAD=") + GHETTO_NO_PAUSES_PRELOAD;

long programPeakKiB(const fs::path& executable, const GameDirectory& game, bool noPauses = false) {
  const fs::path time = "/usr/bin/time";
  if (!fs::exists(time)) return -1;
  const std::string report = (game.path() / "peak.txt").string();
  std::vector<std::string> argv = {time.string(), "-f", "%M", "-o", report};
  if (noPauses) argv.insert(argv.end(), {"/usr/bin/env", kNoPauses});
  argv.push_back(executable.string());
  const ProgramRun run = runProgramIn(game, argv);
  if (run.status != 0) return -1;
  FILE* in = std::fopen(report.c_str(), "r");
  if (in == nullptr) return -1;
  long kib = -1;
  if (std::fscanf(in, "%ld", &kib) != 1) kib = -1;
  std::fclose(in);
  return kib;
}

// The real program's system calls over a night of the game but those on its standard streams
// (the console's, which the floor has none of), traced by strace; -1 when strace is missing or the
// night fails.
long programCalls(const fs::path& executable, const GameDirectory& game) {
  const fs::path strace = "/usr/bin/strace";
  if (!fs::exists(strace)) return -1;
  const std::string report = (fs::temp_directory_path() / "ghetto-bench-calls.txt").string();
  const ProgramRun run = runProgramIn(game, {strace.string(), "-f", "-qq", "-y", "-o", report, "-E",
                                             kNoPauses, executable.string()});
  if (run.status != 0) return -1;
  std::ifstream in(report);
  long calls = 0;
  for (std::string line; std::getline(in, line);) {
    const bool console = line.find("(0</") != std::string::npos ||
                         line.find("(1</") != std::string::npos ||
                         line.find("(2</") != std::string::npos;
    if (!console && line.find("+++") == std::string::npos && line.find("---") == std::string::npos)
      ++calls;
  }
  std::error_code ignored;
  fs::remove(report, ignored);
  return calls;
}

// A small night: a boss (no boss.dat, so the days-on-top line and its two seconds of waits
// always come), three humans with gold (a tenth of a second each) and six that get nothing.
PlayerRecord smallNightRecord(int index) {
  if (index == 0) {
    PlayerRecord boss = quietHuman(index);
    boss.setIsBoss(1);
    return boss;
  }
  return index <= 3 ? goldHuman(index) : quietHuman(index);
}
constexpr int kSmallNightRecords = 10;

void prepareNight(const GameDirectory& game, int count, const MakeRecord& make) {
  game.write("ghettime.dat", "0\r\n");  // not today's stamp, so the night runs
  writePlayers(game, count, make);
}

// The waits the night must make for the small file, counted by running the whole program on the
// same input in this process with a console that only records them.
long mandatedWaitMilliseconds() {
  GameDirectory game;
  prepareNight(game, kSmallNightRecords, smallNightRecord);
  testing::RecordingConsole console;
  SeededRandom random;
  auto clock = makeHostClock();
  auto files = makeHostFileSystem();
  Services services{console, *clock, *files, random};
  InDirectory inside(game.path());
  std::ostringstream errors;
  if (runProgram(services, errors) != 0) throw std::runtime_error("the small night failed");
  return console.waitedMilliseconds();
}

// ---- The figures ----

struct Options {
  bool smoke = false;
  int records = 32767;
  int repetitions = 5;
  int programRuns = 3;
};

void printTimes(const Options& options, const KeepingReporter& results) {
  const double copy = results.seconds("plain_copy");
  const double notices = results.seconds("pass_with_notices");
  std::printf("\n== Figures: %d records, %s, in %s ==\n", options.records,
              options.smoke ? "one run each" : "medians of the repetitions",
              fs::temp_directory_path().c_str());
  const struct {
    const char* label;
    const char* pass;
    const char* floor;
    const char* sharedFloor;
    const char* oldFloor;
  } pairs[] = {{"without a boss.dat", "pass_without_notices", "floor_without_boss_file",
                "shared_floor_without_boss_file", "old_floor_without_boss_file"},
               {"with a boss.dat", "pass_without_notices_with_boss_file", "floor_with_boss_file",
                "shared_floor_with_boss_file", "old_floor_with_boss_file"}};
  for (const auto& pair : pairs) {
    const double pass = results.seconds(pair.pass);
    const double floor = results.seconds(pair.floor);
    const double oldFloor = results.seconds(pair.oldFloor);
    if (pass <= 0 || floor <= 0) continue;
    const double sharedFloor = results.seconds(pair.sharedFloor);
    std::printf("%s: pass without notices %.1f ms, floor %.1f ms: pass / floor %.2f", pair.label,
                pass * 1e3, floor * 1e3, pass / floor);
    if (sharedFloor > 0) {
      std::printf("; shared floor %.1f ms, pass / shared floor %.2f (goal 1.10)", sharedFloor * 1e3,
                  pass / sharedFloor);
    }
    if (oldFloor > 0) {
      std::printf("; old floor %.1f ms, pass / old floor %.2f", oldFloor * 1e3, pass / oldFloor);
    }
    if (copy > 0) {
      std::printf("; plain copy %.1f ms, pass / copy %.2f", copy * 1e3, pass / copy);
    }
    const double passCpu = results.cpuSeconds(pair.pass);
    const double floorCpu = results.cpuSeconds(pair.floor);
    if (passCpu > 0 && floorCpu > 0) {
      std::printf("; processor time %.1f ms and %.1f ms, %.2f", passCpu * 1e3, floorCpu * 1e3,
                  passCpu / floorCpu);
    }
    std::printf("\n");
  }
  if (notices > 0) {
    std::printf("pass with a notice for every record %.1f ms: %.0f records per second\n",
                notices * 1e3, options.records / notices);
  }
}

void printCrowdedTimes(const KeepingReporter& results) {
  const double copy = results.seconds("plain_copy");
  std::printf("with a news file for every record in the data directory:\n");
  for (const auto& [name, function] : kCrowdedBenchmarks) {
    const double seconds = results.seconds(name);
    if (seconds <= 0) continue;
    std::printf("  %-58s %7.1f ms", name, seconds * 1e3);
    if (copy > 0) std::printf("  ratio %.2f", seconds / copy);
    // An upper-case game against the same game in lower case.
    const std::string lowerName(name);
    const std::string suffix = "_upper_case";
    if (lowerName.size() > suffix.size() &&
        lowerName.compare(lowerName.size() - suffix.size(), suffix.size(), suffix) == 0) {
      const double lower = results.seconds(lowerName.substr(0, lowerName.size() - suffix.size()));
      // The landing's floor has no goal: it is the file system's share of the difference.
      const bool floor = lowerName.rfind("news_files_landing_floor", 0) == 0;
      if (lower > 0) {
        std::printf("  upper / lower case %.2f%s", seconds / lower,
                    floor ? " (the file system alone)" : " (goal 1.05)");
      }
    }
    std::printf("\n");
  }
}

// Taken before the benchmarks run: a forked child starts with the parent's heap, and memory the
// benchmarks freed but kept would take in what the pass allocates without raising the peak.
std::vector<std::string> measureMemory(const Options& options, const fs::path& executable) {
  std::vector<std::string> lines;
  char line[200];
  std::vector<int> counts = {1000};
  if (options.records != 1000) counts.push_back(options.records);
  for (const auto& [label, make] : std::vector<std::pair<const char*, MakeRecord>>{
           {"without notices", quietHuman}, {"with notices", goldHuman}}) {
    GameDirectory small;
    writePlayers(small, 10, make);
    for (int count : counts) {
      GameDirectory game;
      writePlayers(game, count, make);
      std::snprintf(line, sizeof line,
                    "memory: a pass over %d records %s raises the peak by %ld KiB over a "
                    "10-record pass",
                    count, label, passGrowthInChild(game, small));
      lines.emplace_back(line);
    }
  }
  for (int count : counts) {
    GameDirectory game;
    prepareNight(game, count, quietHuman);
    const long peak = programPeakKiB(executable, game);
    if (peak < 0) {
      lines.emplace_back("memory: the real program's peak needs /usr/bin/time (Debian: time)");
      break;
    }
    std::snprintf(line, sizeof line,
                  "memory: the real program's peak over %d records without notices: %ld KiB", count,
                  peak);
    lines.emplace_back(line);
  }
  // With a notice for every record, each to a news file of its own that the night makes; the
  // console's waits taken away.
  for (int count : counts) {
    GameDirectory game;
    prepareNight(game, count, [](int index) { return numberedHuman(index, true); });
    game.write("bionews.dat", "");
    const long peak = programPeakKiB(executable, game, true);
    if (peak < 0) break;
    std::snprintf(line, sizeof line,
                  "memory: the real program's peak over %d records with a notice each: %ld KiB",
                  count, peak);
    lines.emplace_back(line);
  }
  return lines;
}

// The notice nights against their floors, in wall and in processor time.
void printNoticeTimes(const KeepingReporter& results) {
  for (const char* kind : {"existing_files", "new_files", "town_news"}) {
    const std::string night = std::string("notice_night_") + kind;
    const std::string floor = std::string("notice_floor_") + kind;
    const double nightSeconds = results.seconds(night);
    const double floorSeconds = results.seconds(floor);
    if (nightSeconds <= 0 || floorSeconds <= 0) continue;
    std::printf(
        "notices %-15s night %8.1f ms, floor %8.1f ms: %.2f (goal 1.3); processor time %.1f and "
        "%.1f ms, %.2f\n",
        kind, nightSeconds * 1e3, floorSeconds * 1e3, nightSeconds / floorSeconds,
        results.cpuSeconds(night) * 1e3, results.cpuSeconds(floor) * 1e3,
        results.cpuSeconds(night) / std::max(results.cpuSeconds(floor), 1e-9));
  }
}

// The real program's system calls a block of news in each kind of notice night, beyond those of
// a quiet night over as many records; the floor's beside them.
std::vector<std::string> measureCalls(const Options& options, const fs::path& executable) {
  std::vector<std::string> lines;
  const int count = std::min(options.records, 2000);
  char line[240];
  for (const auto& [label, notices] : std::vector<std::pair<const char*, Notices>>{
           {"to existing news files", Notices::kExistingFiles},
           {"to news files the night makes", Notices::kNewFiles},
           {"to the town news", Notices::kTownNews}}) {
    GameDirectory quiet;
    prepareNight(quiet, count, [](int index) { return numberedHuman(index, false); });
    if (notices == Notices::kExistingFiles) writeNewsFiles(quiet, count, false);
    quiet.write("bionews.dat", "");
    GameDirectory night;
    night.write("ghettime.dat", "0\r\n");
    writeNoticeGame(night, count, notices);
    const NightNews news = newsOfANight(count, notices);
    const long quietCalls = programCalls(executable, quiet);
    const long nightCalls = programCalls(executable, night);
    if (quietCalls < 0 || nightCalls < 0 || news.blocks == 0) {
      lines.emplace_back("calls: strace (Debian: strace) counts the program's calls");
      break;
    }
    GameDirectory floorGame;
    writeNoticeGame(floorGame, count, notices);
    CallCount floorCalls;
    noticeFloor(floorGame, news, notices, floorCalls);
    // The floor's own copy of the player file, without its blocks of news, is the quiet part.
    GameDirectory quietFloor;
    writePlayers(quietFloor, count, quietHuman);
    CallCount quietFloorCalls;
    noticeFloor(quietFloor, NightNews{}, notices, quietFloorCalls);
    std::snprintf(line, sizeof line,
                  "calls: a block of news %s (%zu blocks over %d records): the program %.2f, the "
                  "floor %.2f",
                  label, news.blocks, count,
                  static_cast<double>(nightCalls - quietCalls) / static_cast<double>(news.blocks),
                  static_cast<double>(floorCalls.calls - quietFloorCalls.calls) /
                      static_cast<double>(news.blocks));
    lines.emplace_back(line);
  }
  return lines;
}

void printOverhead(const Options& options, const fs::path& executable) {
  const long waits = mandatedWaitMilliseconds();
  std::vector<double> overheads;
  for (int i = 0; i < options.programRuns; ++i) {
    GameDirectory game;
    prepareNight(game, kSmallNightRecords, smallNightRecord);
    const ProgramRun run = runProgramIn(game, {executable.string()});
    if (run.status != 0) {
      std::printf("the real program ended with %d on the small night\n", run.status);
      return;
    }
    overheads.push_back(run.seconds * 1e3 - static_cast<double>(waits));
  }
  std::sort(overheads.begin(), overheads.end());
  std::printf(
      "real program on %d records: %ld ms of mandated waits; %.1f ms more than them "
      "(median of %d runs; least %.1f ms)\n",
      kSmallNightRecords, waits, overheads[overheads.size() / 2], options.programRuns,
      overheads.front());
}

}  // namespace ghetto::bench

int main(int argc, char** argv) {
  using namespace ghetto::bench;
  Options options;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--smoke") {
      options = Options{true, 1000, 1, 1};
    } else {
      rest.push_back(argv[i]);
    }
  }
  // The pass and its floor are compared as a ratio: their repetitions are interleaved, so a change
  // in the machine's load during the run falls on both alike. A flag given later overrides this.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  rest.insert(rest.begin() + 1, interleave);
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;

  const std::vector<std::pair<const char*, void (*)(benchmark::State&)>> benchmarks = {
      {"plain_copy", plainCopy},
      {"floor_without_boss_file", floorWithoutBossFile},
      {"floor_with_boss_file", floorWithBossFile},
      {"shared_floor_without_boss_file", sharedFloorWithoutBossFile},
      {"shared_floor_with_boss_file", sharedFloorWithBossFile},
      {"old_floor_without_boss_file", oldFloorWithoutBossFile},
      {"old_floor_with_boss_file", oldFloorWithBossFile},
      {"pass_without_notices", passWithoutNotices},
      {"pass_without_notices_with_boss_file", passWithoutNoticesWithBossFile},
      {"pass_with_notices", passWithNotices},
  };
  std::vector<std::pair<const char*, void (*)(benchmark::State&)>> all = benchmarks;
  all.insert(all.end(), kCrowdedBenchmarks.begin(), kCrowdedBenchmarks.end());
  all.insert(all.end(), kNoticeBenchmarks.begin(), kNoticeBenchmarks.end());
  for (const auto& [name, function] : all) {
    auto* registered = benchmark::RegisterBenchmark(name, function)
                           ->Arg(options.records)
                           ->Unit(benchmark::kMillisecond)
                           ->UseRealTime()
                           ->Repetitions(options.repetitions);
    if (options.smoke) registered->Iterations(1);
  }
  const fs::path executable = realExecutable();
  const std::vector<std::string> memory = measureMemory(options, executable);
  const std::vector<std::string> calls = measureCalls(options, executable);
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);

  printTimes(options, reporter);
  printCrowdedTimes(reporter);
  printNoticeTimes(reporter);
  for (const std::string& line : memory) std::printf("%s\n", line.c_str());
  for (const std::string& line : calls) std::printf("%s\n", line.c_str());
  if (fs::exists(executable)) {
    printOverhead(options, executable);
  } else {
    std::printf("the real executable %s is missing: no overhead figure\n", executable.c_str());
  }
  benchmark::Shutdown();
  return 0;
}
