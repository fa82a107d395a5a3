// Runs the whole program over one game directory once cleanly, then once for every file operation
// of that run with exactly that operation failing, and judges each run against what the kind of the
// failed operation allows: a checked one stops the program with the report and leaves the old
// player file; a handled one takes its orderly way out; a dropped one changes nothing but its own
// file. The oracle compares against the clean run, so every rule that lands is swept as well. The
// start after a failed one then finds the files of no night at all, or of the whole night when the
// failure came after the replace of the player file: a night is all or nothing.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "data/player_record.hpp"
#include "doubles/faulty_file_system.hpp"
#include "doubles/fixed_clock.hpp"
#include "doubles/memory_file_system.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "pass/daily_gate.hpp"
#include "pass/program.hpp"
#include "platform/runtime_error.hpp"
#include "support/game_fixture.hpp"
#include "support/representative_night.hpp"

namespace ghetto {
namespace {

using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::MemoryFileSystem;

const std::string kGame = "/game";
const std::string kPlayerFile = "/game/data/ghetto.dat";
const std::string kTemporaryFile = "/game/data/ghetto.$$$";

// ---- One run -----------------------------------------------------------------------------------

struct Fault {
  std::size_t number = 0;  // 0: none
  IoCode code = 0;
  std::size_t writtenBytes = 0;
};

struct Outcome {
  int exitCode = -1;
  std::string errors;
  std::string transcript;
  std::map<std::string, std::string> files;
  std::vector<FileOperation> operations;
  std::optional<FileOperation> failed;
  std::string log;
  int openInMemory = 0;
  int openThroughWrapper = 0;
  bool drawOutOfRange = false;
  // The start after this one, on the files this one left.
  int nextExitCode = -1;
  std::string nextErrors;
  std::map<std::string, std::string> nextFiles;
};

std::map<std::string, std::string> filesOf(const MemoryFileSystem& memory) {
  std::map<std::string, std::string> files;
  for (const std::string& path : memory.filePaths()) files[path] = *memory.contents(path);
  return files;
}

// How much of the night's news the program holds: all of it, as the night does, or nothing but
// what is open, every piece of it going through the journal as the pass goes, a write each.
enum class Holding { kEverything, kNothing };

NewsLimits limitsOf(Holding holding) {
  return holding == Holding::kEverything ? NewsLimits{} : NewsLimits{0, 1};
}

int startOnce(FileSystem& files, std::ostream& errors, Holding holding) {
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::ScriptedRandom random(testing::representativeDraws());
  Services services{console, clock, files, random};
  return runProgram(services, errors, limitsOf(holding));
}

Outcome runNight(const Fault& fault, Holding holding) {
  MemoryFileSystem memory(kGame);
  testing::writeRepresentativeNight(memory);
  FaultyFileSystem files(memory);
  if (fault.number != 0) files.failOperation(fault.number, fault.code, fault.writtenBytes);
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::ScriptedRandom random(testing::representativeDraws());
  Services services{console, clock, files, random};
  std::ostringstream errors;

  Outcome outcome;
  outcome.exitCode = runProgram(services, errors, limitsOf(holding));
  outcome.errors = errors.str();
  outcome.transcript = console.transcript();
  outcome.files = filesOf(memory);
  outcome.operations = files.operations();
  if (const FileOperation* failed = files.failedOperation()) outcome.failed = *failed;
  outcome.log = files.log();
  outcome.openInMemory = memory.openFiles();
  outcome.openThroughWrapper = files.openFiles();
  outcome.drawOutOfRange = random.outOfRange;
  if (fault.number != 0) {
    std::ostringstream nextErrors;
    outcome.nextExitCode = startOnce(memory, nextErrors, holding);
    outcome.nextErrors = nextErrors.str();
    outcome.nextFiles = filesOf(memory);
  }
  return outcome;
}

// ---- What each kind of operation may do --------------------------------------------------------

enum class Expect {
  kReported,              // checked: report, exit code, old player file
  kReportedAfterReplace,  // checked, but the new player file is already in place
  kErrorScreen,           // the player file's open: error screen, exit 0, player file untouched
  kSkipped,               // boss.dat's open: the step goes on without the mark
  kDropped,               // dropped: only the target file may differ
};

const char* expectName(Expect expect) {
  switch (expect) {
    case Expect::kReported:
      return "checked";
    case Expect::kReportedAfterReplace:
      return "checked after the replace";
    case Expect::kErrorScreen:
      return "handled: error screen";
    case Expect::kSkipped:
      return "handled: skipped";
    case Expect::kDropped:
      return "dropped";
  }
  return "?";
}

enum class Opened { kAny, kReadOnly, kReadWrite };

struct KindRule {
  const char* path;       // pattern of the path inside the game directory
  const char* operation;  // an operation name, or "*"
  Opened opened;          // the mode the file was opened with
  Expect expect;
  const char* target;  // the file a dropped failure may change; "" for the operation's own
};

// First match wins.
const KindRule kKindRules[] = {
    // The lock of the game directory, taken before anything else.
    {"nightly\\.lck", "lock", Opened::kAny, Expect::kReported, ""},
    // The day stamp, and the game directory synced after it: every operation checked.
    {"ghettime\\.dat", "*", Opened::kAny, Expect::kReported, ""},
    {"", "syncDirectory", Opened::kAny, Expect::kReported, ""},
    // The player file: its open by the pass is handled, its other operations checked; a failure of
    // the wall's read-only look at it is dropped.
    {"data/ghetto\\.dat", "open", Opened::kReadWrite, Expect::kErrorScreen, ""},
    {"data/ghetto\\.dat", "*", Opened::kReadOnly, Expect::kDropped, "wall.dat"},
    {"data/ghetto\\.dat", "*", Opened::kReadWrite, Expect::kReported, ""},
    // The temporary file and its rename over the player file.
    {"data/ghetto\\.\\$\\$\\$", "*", Opened::kAny, Expect::kReported, ""},
    {"data/ghetto\\.\\$\\$\\$ -> /game/data/ghetto\\.dat", "rename", Opened::kAny,
     Expect::kReported, ""},
    // The journal of the night's news, and its directory synced, before the replace.
    {"ghetto\\.jnl", "*", Opened::kAny, Expect::kReported, ""},
    {"data", "syncDirectory", Opened::kAny, Expect::kReported, ""},
    // The boss mark: a failed open skips it, a failed read or close is checked.
    {"data/boss\\.dat", "open", Opened::kAny, Expect::kSkipped, ""},
    {"data/boss\\.dat", "*", Opened::kAny, Expect::kReported, ""},
    // Personal news in the data directory: checked. The raid's lines in the current directory go
    // through appendLine: dropped.
    {"data/robv-?[0-9]+\\.dat", "*", Opened::kAny, Expect::kReported, ""},
    {"robv-?[0-9]+\\.dat", "*", Opened::kAny, Expect::kDropped, ""},
    // Town news: checked.
    {"bionews\\.dat", "*", Opened::kAny, Expect::kReported, ""},
    // The wall graffiti: dropped throughout.
    {"data/1line\\.dat", "*", Opened::kAny, Expect::kDropped, "wall.dat"},
    {"wall\\.dat", "*", Opened::kAny, Expect::kDropped, "wall.dat"},
};

// After the replace of the player file: the data directory synced, the night's news landing from
// the journal, the journal removed. A checked failure there leaves the journal for the next start.
const KindRule kAfterReplaceRules[] = {
    {"data", "syncDirectory", Opened::kAny, Expect::kReportedAfterReplace, ""},
    // The directories of the files the landing created, before the journal goes.
    {"", "syncDirectory", Opened::kAny, Expect::kReportedAfterReplace, ""},
    {"ghetto\\.jnl", "*", Opened::kAny, Expect::kReportedAfterReplace, ""},
    {"data/robv-?[0-9]+\\.dat", "*", Opened::kAny, Expect::kReportedAfterReplace, ""},
    {"bionews\\.dat", "*", Opened::kAny, Expect::kReportedAfterReplace, ""},
    {"robv-?[0-9]+\\.dat", "*", Opened::kAny, Expect::kDropped, ""},
    {"wall\\.dat", "*", Opened::kAny, Expect::kDropped, "wall.dat"},
};

const KindRule* kindOf(const FileOperation& operation, bool afterReplace) {
  const std::string prefix = kGame + "/";
  if (operation.path != kGame && operation.path.rfind(prefix, 0) != 0) return nullptr;
  const std::string inside = operation.path == kGame ? "" : operation.path.substr(prefix.size());
  const auto rules = afterReplace ? std::span<const KindRule>(kAfterReplaceRules)
                                  : std::span<const KindRule>(kKindRules);
  for (const KindRule& rule : rules) {
    if (std::string(rule.operation) != "*" && operation.name != rule.operation) continue;
    if (rule.opened == Opened::kReadOnly && !(operation.mode && readsOnly(*operation.mode)))
      continue;
    if (rule.opened == Opened::kReadWrite && operation.mode != OpenMode::kReadWrite) continue;
    if (std::regex_match(inside, std::regex(rule.path))) return &rule;
  }
  return nullptr;
}

IoCode fittingCode(const std::string& operation) {
  if (operation == "open" || operation == "erase" || operation == "rename") {
    return error_code::kAccessDenied;
  }
  if (operation == "read" || operation == "seek" || operation == "tell" || operation == "size" ||
      operation == "access" || operation == "identity") {
    return error_code::kDiskRead;
  }
  return error_code::kDiskWrite;  // write, truncate, sync, close, syncDirectory
}

// The path a report names for the operation: a rename is reported on its source.
std::string reportedPath(const FileOperation& operation) {
  const auto arrow = operation.path.find(" -> ");
  return arrow == std::string::npos ? operation.path : operation.path.substr(0, arrow);
}

bool isPrefix(const std::string& prefix, const std::string& text) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string at(const std::map<std::string, std::string>& files, const std::string& path) {
  auto found = files.find(path);
  return found == files.end() ? "<missing>" : found->second;
}

// ---- The oracle --------------------------------------------------------------------------------

class FaultSweepTest : public ::testing::TestWithParam<Holding> {
 protected:
  static void SetUpTestSuite() {
    for (const Holding holding : {Holding::kEverything, Holding::kNothing}) {
      const auto h = static_cast<std::size_t>(holding);
      clean_[h] = new Outcome(runNight({}, holding));
      for (const FileOperation& operation : clean_[h]->operations) {
        if (operation.name == "rename" && operation.path.rfind(kTemporaryFile, 0) == 0) {
          replace_[h] = operation.number;
        }
      }
    }
    old_ = new std::string(testing::recordBytes(testing::representativePlayers()));
    // No night at all: the game as it was, with today's stamp and the lock file beside it.
    MemoryFileSystem game(kGame);
    testing::writeRepresentativeNight(game);
    noNight_ = new std::map<std::string, std::string>(filesOf(game));
    (*noNight_)[kGame + "/ghettime.dat"] = dayStamp(testing::FixedClock().date) + "\r\n";
    (*noNight_)[kGame + "/nightly.lck"] = "";
  }
  static void TearDownTestSuite() {
    for (Outcome*& clean : clean_) {
      delete clean;
      clean = nullptr;
    }
    delete old_;
    delete noNight_;
  }

  // Runs the program with the operation failing and judges the outcome; returns its kind.
  static Expect sweepOne(const FileOperation& operation, const Fault& fault, Holding holding);

  static const Outcome& clean() { return *clean_[static_cast<std::size_t>(GetParam())]; }

  static Outcome* clean_[2];
  static std::string* old_;
  static std::size_t replace_[2];  // the number of the rename over the player file
  static std::map<std::string, std::string>* noNight_;
};

Outcome* FaultSweepTest::clean_[2] = {};
std::string* FaultSweepTest::old_ = nullptr;
std::size_t FaultSweepTest::replace_[2] = {};
std::map<std::string, std::string>* FaultSweepTest::noNight_ = nullptr;

// The files the start after a failed one leaves: those of no night at all while the stamp is
// today's and the player file the old one, otherwise those of the whole night. A temporary file
// a stopped night left may stay.
void expectNextStartAllOrNothing(const Outcome& run, const Outcome& clean,
                                 const std::map<std::string, std::string>& noNight,
                                 bool nightHappened) {
  EXPECT_EQ(run.nextExitCode, 0) << run.nextErrors;
  std::map<std::string, std::string> got = run.nextFiles;
  // The gate reads the stamp's first line, also one cut short before its line end.
  const std::string stamp = at(run.files, kGame + "/ghettime.dat");
  const bool stampedToday =
      stamp.substr(0, stamp.find('\r')) == dayStamp(testing::FixedClock().date);
  const bool whole = nightHappened || !stampedToday;
  const std::map<std::string, std::string>& want = whole ? clean.files : noNight;
  if (!whole) got.erase(kTemporaryFile);
  got.erase(kGame + "/ghettime.dat");
  for (const auto& [path, contents] : want) {
    if (path == kGame + "/ghettime.dat") continue;
    EXPECT_TRUE(at(got, path) == contents) << path << " after the next start is not that of "
                                           << (whole ? "the whole night" : "no night") << ":\n"
                                           << at(got, path);
  }
  for (const auto& [path, contents] : got) {
    EXPECT_TRUE(want.count(path) > 0) << path << " is left after the next start";
  }
}

void expectFilesAsClean(const Outcome& run, const Outcome& clean, const std::string& target) {
  std::map<std::string, std::string> got = run.files;
  std::map<std::string, std::string> want = clean.files;
  got.erase(target);
  want.erase(target);
  EXPECT_EQ(got, want) << "files other than " << target << " differ";
}

Expect FaultSweepTest::sweepOne(const FileOperation& operation, const Fault& fault,
                                Holding holding) {
  const Outcome run = runNight(fault, holding);
  const Outcome& clean = *clean_[static_cast<std::size_t>(holding)];

  // The fault hit the operation it was meant for: the run is the clean one up to there.
  EXPECT_TRUE(run.failed.has_value()) << run.log;
  if (run.failed) {
    EXPECT_EQ(run.failed->name, operation.name);
    EXPECT_EQ(run.failed->path, operation.path);
  }
  EXPECT_EQ(run.openInMemory, 0) << "a file was left open\n" << run.log;
  EXPECT_EQ(run.openThroughWrapper, 0) << "a file was left open\n" << run.log;

  const KindRule* kind =
      kindOf(operation, operation.number > replace_[static_cast<std::size_t>(holding)]);
  if (kind == nullptr) {
    ADD_FAILURE() << "no kind known for " << operation.name << " " << operation.path;
    return Expect::kDropped;
  }
  const std::string player = at(run.files, kPlayerFile);

  // A news file whose open the landing is refused after the replace cannot take the night's news:
  // that news is dropped with one line, the rest lands, and the start ends in order.
  const bool newsFile =
      operation.path.find("/robv") != std::string::npos || operation.path == kGame + "/bionews.dat";
  if (kind->expect == Expect::kReportedAfterReplace && operation.name == "open" && newsFile) {
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string head = "Dropped last night's news for " + operation.path + " (";
    EXPECT_TRUE(isPrefix(head, run.errors) && run.errors.find('\n') == run.errors.size() - 1)
        << "report: " << run.errors;
    EXPECT_TRUE(player == at(clean.files, kPlayerFile)) << "the new player file is not whole";
    expectFilesAsClean(run, clean, operation.path);
    return Expect::kDropped;
  }

  switch (kind->expect) {
    case Expect::kReported:
    case Expect::kReportedAfterReplace: {
      EXPECT_EQ(run.exitCode, fault.code);
      const std::string head = "Runtime error " + std::to_string(fault.code) + " at ";
      const std::string tail = " " + reportedPath(operation) + ".\n";
      EXPECT_TRUE(isPrefix(head, run.errors) && run.errors.size() > head.size() + tail.size() &&
                  run.errors.compare(run.errors.size() - tail.size(), tail.size(), tail) == 0 &&
                  run.errors.find('\n') == run.errors.size() - 1)
          << "report: " << run.errors;
      EXPECT_TRUE(isPrefix(run.transcript, clean.transcript))
          << "the console showed what a clean run never shows:\n"
          << run.transcript;
      if (kind->expect == Expect::kReported) {
        EXPECT_TRUE(player == *old_)
            << "the player file is not the old one (" << player.size() << " bytes)";
      } else {
        EXPECT_TRUE(player == at(clean.files, kPlayerFile)) << "the new player file is not whole";
      }
      expectNextStartAllOrNothing(run, clean, *noNight_,
                                  kind->expect == Expect::kReportedAfterReplace);
      break;
    }
    case Expect::kErrorScreen: {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.errors, "Error opening data file " + kPlayerFile + ": access denied (5).\n");
      EXPECT_TRUE(player == *old_) << "the player file changed";
      EXPECT_EQ(at(run.files, kTemporaryFile), "<missing>");
      const std::string screen =
          "{clear}{bell}{bell}{bell}{15}Error opening data file.\n{wait 2000}";
      const std::size_t split =
          run.transcript.size() >= screen.size() ? run.transcript.size() - screen.size() : 0;
      EXPECT_EQ(run.transcript.substr(split), screen);
      EXPECT_TRUE(isPrefix(run.transcript.substr(0, split), clean.transcript)) << run.transcript;
      expectNextStartAllOrNothing(run, clean, *noNight_, false);
      break;
    }
    case Expect::kSkipped:
    case Expect::kDropped: {
      EXPECT_EQ(run.exitCode, 0) << run.errors;
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(run.transcript, clean.transcript);
      EXPECT_TRUE(player == at(clean.files, kPlayerFile)) << "the player file differs";
      const std::string target =
          std::string(kind->target).empty() ? operation.path : kGame + "/" + kind->target;
      // A skipped boss mark changes nothing in this game: the boss stands above either mark.
      expectFilesAsClean(run, clean, kind->expect == Expect::kDropped ? target : "");
      break;
    }
  }
  return kind->expect;
}

std::string describe(const FileOperation& operation, const Fault& fault) {
  std::ostringstream text;
  text << "operation " << operation.number << ": " << operation.name << " " << operation.path
       << ", code " << fault.code;
  if (fault.writtenBytes > 0) text << ", " << fault.writtenBytes << " bytes landed";
  return text.str();
}

void printSummary(const char* title, const std::map<std::string, std::map<std::string, int>>& by) {
  std::cout << title << "\n";
  for (const auto& [name, kinds] : by) {
    std::cout << "  " << name << ":";
    for (const auto& [kind, count] : kinds) std::cout << " " << kind << " " << count << ";";
    std::cout << "\n";
  }
}

TEST_P(FaultSweepTest, TheCleanRunDoesTheWholeNight) {
  const Outcome& clean = this->clean();
  ASSERT_EQ(clean.exitCode, 0) << clean.errors;
  EXPECT_EQ(clean.errors, "");
  EXPECT_FALSE(clean.drawOutOfRange) << "a draw of 3 does not suit a range the night asked for";
  EXPECT_EQ(clean.openInMemory, 0);
  EXPECT_EQ(at(clean.files, kTemporaryFile), "<missing>");
  EXPECT_EQ(at(clean.files, kPlayerFile).size(),
            testing::representativePlayers().size() * PlayerRecord::kSize);
  EXPECT_EQ(clean.transcript.find("Error opening"), std::string::npos);
  std::cout << "clean run: " << clean.operations.size() << " file operations\n" << clean.log;
}

TEST_P(FaultSweepTest, EveryFailingOperationEndsAsItsKindAllows) {
  ASSERT_EQ(clean().exitCode, 0) << clean().errors;
  std::map<std::string, std::map<std::string, int>> summary;
  for (const FileOperation& operation : clean().operations) {
    const Fault fault{operation.number, fittingCode(operation.name), 0};
    SCOPED_TRACE(describe(operation, fault));
    const Expect kind = sweepOne(operation, fault, GetParam());
    ++summary[operation.name][expectName(kind)];
  }
  printSummary("outcomes by operation", summary);
}

TEST_P(FaultSweepTest, ADiskThatFillsUpPartWayThroughAWrite) {
  ASSERT_EQ(clean().exitCode, 0) << clean().errors;
  std::map<std::string, std::map<std::string, int>> summary;
  for (const FileOperation& operation : clean().operations) {
    if (operation.name != "write" || operation.bytes < 2) continue;
    const Fault fault{operation.number, error_code::kDiskWrite, operation.bytes / 2};
    SCOPED_TRACE(describe(operation, fault));
    const Expect kind = sweepOne(operation, fault, GetParam());
    ++summary[operation.name][expectName(kind)];
  }
  printSummary("part-way writes", summary);
}

INSTANTIATE_TEST_SUITE_P(, FaultSweepTest,
                         ::testing::Values(Holding::kEverything, Holding::kNothing),
                         [](const ::testing::TestParamInfo<Holding>& info) {
                           return std::string(info.param == Holding::kEverything
                                                  ? "HoldingEverything"
                                                  : "HoldingNothing");
                         });

}  // namespace
}  // namespace ghetto
