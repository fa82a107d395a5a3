#include "pass/program.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "doubles/holding_console.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

class ProgramTest : public testing::GameFixture {};

TEST_F(ProgramTest, AnOrderlyEndIsExitCodeZeroWithNothingOnErrors) {
  std::ostringstream errors;
  EXPECT_EQ(runProgram(services, errors), 0);  // first start
  writePlayers({});
  EXPECT_EQ(runProgram(services, errors), 0);  // the night
  EXPECT_EQ(runProgram(services, errors), 0);  // done for today
  EXPECT_EQ(errors.str(), "");
}

// The error screen ends the night in order, and the board's log learns why.
TEST_F(ProgramTest, AnUnopenablePlayerFileIsToldOnErrorsWithItsReason) {
  std::ostringstream errors;
  EXPECT_EQ(runProgram(services, errors), 0);  // first start
  // Taking away the whole directory, not just the file, is what makes the reason code 3, path not
  // found.
  files.remove("/game/data");
  EXPECT_EQ(runProgram(services, errors), 0);
  EXPECT_EQ(errors.str(), "Error opening data file /game/data/ghetto.dat: path not found (3).\n");
}

TEST_F(ProgramTest, AFailedCheckedOperationIsReportedWithItsCode) {
  // A directory already holding the name makes the create fail with code 5, which is also the exit
  // code.
  files.addDirectory("ghettime.dat");
  std::ostringstream errors;
  EXPECT_EQ(runProgram(services, errors), 5);
  EXPECT_EQ(errors.str(), "Runtime error 5 at create /game/ghettime.dat.\n");
  // The failure comes before anything is shown.
  EXPECT_EQ(console.transcript(), "");
}

// A report on errors comes after everything the console was given before it, so a terminal that
// shows both shows them in order.
TEST_F(ProgramTest, AReportComesAfterWhatTheConsoleHeld) {
  std::ostringstream firstStart;
  EXPECT_EQ(runProgram(services, firstStart), 0);
  files.remove("/game/data");
  std::ostringstream screen;
  testing::HoldingConsole held(screen);
  Services shown{held, clock, files, random};
  EXPECT_EQ(runProgram(shown, screen), 0);
  EXPECT_EQ(screen.str().substr(screen.str().find("Error")),
            "Error opening data file.\n"
            "Error opening data file /game/data/ghetto.dat: path not found (3).\n");
}

struct ControlCase {
  const char* label;
  std::string directory;
  std::string shown;
};

// Test output names a case by its label, which keeps the raw control bytes out of it.
void PrintTo(const ControlCase& c, std::ostream* out) {
  *out << c.label;
}

class ReportedPathTest : public ::testing::TestWithParam<ControlCase> {};

// A game directory whose name holds control characters still gives a one-line report.
TEST_P(ReportedPathTest, ControlCharactersAreEscaped) {
  testing::MemoryFileSystem files(GetParam().directory);
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::ScriptedRandom random;
  Services services{console, clock, files, random};
  files.addDirectory("ghettime.dat");
  std::ostringstream errors;
  EXPECT_EQ(runProgram(services, errors), 5);
  EXPECT_EQ(errors.str(), "Runtime error 5 at create " + GetParam().shown + "/ghettime.dat.\n");
}

// Newline, return and tab become letter escapes; other control bytes become two hex digits, so a
// bell is \x07 and not \a. A backslash is not doubled.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReportedPathTest,
    ::testing::Values(ControlCase{"Newline", "/games/a\nb", "/games/a\\nb"},
                      ControlCase{"CarriageReturnAndTab", "/g\r\t", "/g\\r\\t"},
                      ControlCase{"EscapeAndDelete", "/g\x1b[2J\x7f", "/g\\x1b[2J\\x7f"},
                      ControlCase{"Bell", "/g\a", "/g\\x07"},
                      ControlCase{"PrintableAndHighBytesStay", "/g \\ \xc3\xa9~",
                                  "/g \\ \xc3\xa9~"}),
    [](const ::testing::TestParamInfo<ControlCase>& info) {
      return std::string(info.param.label);
    });

}  // namespace
}  // namespace ghetto
