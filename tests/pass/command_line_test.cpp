/*
 * Checks how answerArguments treats the command line: a request for help or the version puts text
 * on the output stream and returns an exit code, while other arguments return an empty optional
 * and print nothing. A table of cases drives one parameterised test through string streams. Two
 * plain tests cover the contents of the usage text and an output stream that refuses writes.
 */
#include "pass/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ghetto {
namespace {

struct Arguments {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters and
  // digits.
  const char* label;
  std::vector<const char*> argv;  // after the program's name
  bool ends;
  const char* startsWith;
};

class CommandLineTest : public ::testing::TestWithParam<Arguments> {};

TEST_P(CommandLineTest, AnswersOrLetsTheNightRun) {
  std::vector<const char*> argv = {"ghetto-nightly"};
  argv.insert(argv.end(), GetParam().argv.begin(), GetParam().argv.end());
  std::ostringstream out;
  std::ostringstream errors;
  const auto ended = answerArguments(static_cast<int>(argv.size()), argv.data(), out, errors);
  EXPECT_EQ(errors.str(), "");
  if (!GetParam().ends) {
    EXPECT_FALSE(ended.has_value());
    EXPECT_EQ(out.str(), "");
    return;
  }
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, 0);
  // With a start position of 0, rfind can only match at the very beginning, so this is a prefix
  // test.
  EXPECT_EQ(out.str().rfind(GetParam().startsWith, 0), 0u) << out.str();
}

const std::string kVersionLine = "ghetto-nightly " GHETTO_VERSION "\n";
// Built from kVersionLine, so it must stay defined below it. The table keeps c_str() pointers into
// both strings, which therefore have to outlive the tests.
const std::string kUsageStart = kVersionLine + "\nUsage: ghetto-nightly ";

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        Arguments{"None", {}, false, ""}, Arguments{"NodeNumber", {"3"}, false, ""},
        Arguments{"UnknownOptions", {"-x", "--helpme", "/h", "?"}, false, ""},
        Arguments{"Help", {"--help"}, true, kUsageStart.c_str()},
        Arguments{"ShortHelp", {"-h"}, true, kUsageStart.c_str()},
        Arguments{"DosHelp", {"/?"}, true, kUsageStart.c_str()},
        Arguments{"HelpAfterANodeNumber", {"2", "/?"}, true, kUsageStart.c_str()},
        Arguments{"Version", {"--version"}, true, kVersionLine.c_str()},
        Arguments{"FirstAnswerDecides", {"--version", "--help"}, true, kVersionLine.c_str()}),
    [](const ::testing::TestParamInfo<Arguments>& info) { return info.param.label; });

TEST(CommandLineTest, VersionIsTheProjectsAndTheUsageNamesWhatABoardNeeds) {
  EXPECT_EQ(programVersion(), GHETTO_VERSION);
  std::ostringstream out;
  const char* argv[] = {"ghetto-nightly", "--help"};
  std::ostringstream errors;
  answerArguments(2, argv, out, errors);
  for (const char* needed :
       {"current directory", "node numbers", "data/ghetto.dat", "ghettime.dat", "Exit codes", "205",
        "nightly.lck", "75", "8    insufficient memory", "/README.md"}) {
    EXPECT_NE(out.str().find(needed), std::string::npos) << needed;
  }
}

// An output that takes nothing (a full disk, a closed pipe): the answer is not lost in silence.
TEST(CommandLineTest, AnAnswerThatCannotBeWrittenEndsWithTheDiskWriteError) {
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    std::ostringstream out;
    // With badbit set, insertions write nothing and raise no exception, so only the stream's state
    // reveals the loss.
    out.setstate(std::ios::badbit);
    std::ostringstream errors;
    const char* argv[] = {"ghetto-nightly", argument};
    EXPECT_EQ(answerArguments(2, argv, out, errors), 101);
    EXPECT_EQ(errors.str(), "Runtime error 101 at write standard output.\n");
  }
}

}  // namespace
}  // namespace ghetto
