#include "pass/program.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

class ProgramTest : public testing::GameFixture {};

TEST_F(ProgramTest, AnOrderlyEndIsExitCodeZeroWithNothingOnErrors) {
  std::ostringstream errors;
  EXPECT_EQ(runProgram(services, errors), 0);  // first start
  files.remove("/game/data");                  // the pass ends on its error screen
  EXPECT_EQ(runProgram(services, errors), 0);
  EXPECT_EQ(errors.str(), "");
}

TEST_F(ProgramTest, AFailedCheckedOperationIsReportedWithItsCode) {
  files.addDirectory("ghettime.dat");
  std::ostringstream errors;
  EXPECT_EQ(runProgram(services, errors), 5);
  EXPECT_EQ(errors.str(), "Runtime error 5 at create /game/ghettime.dat.\n");
  EXPECT_EQ(console.transcript(), "");
}

}  // namespace
}  // namespace ghetto
