/*
 * Checks how backtick colour codes in a text become colour changes and writes on a recording
 * console. The parameterized cases compare whole transcripts, in which a change to colour n
 * appears as {n}; the single tests count the writes and look at line ends and the colour left
 * behind.
 */
#include "text/colour_writer.hpp"

#include <gtest/gtest.h>

#include "doubles/recording_console.hpp"

namespace ghetto {
namespace {

using testing::RecordingConsole;

struct ColourCase {
  const char* text;
  const char* shown;  // transcript of writeColor: {n} marks a colour change
};

class ColourWriterTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourWriterTest, AppliesCodesBetweenStretches) {
  RecordingConsole console;
  writeColor(console, GetParam().text);
  EXPECT_EQ(console.transcript(), GetParam().shown);
}

// The character after a backtick picks the colour: 1 to 9 stand for themselves, 0 is 10, and the
// signs ! @ # $ % run from 11 to 15. Case matters, since "`r" is colour 20 while "`R" is plain
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourWriterTest,
    ::testing::Values(ColourCase{"`$Scrubbing the alley and sidewalks...",
                                 "{14}Scrubbing the alley and sidewalks..."},
                      ColourCase{"`@Collecting `!taxes `@for the boSS..",
                                 "{12}Collecting {11}taxes {12}for the boSS.."},
                      ColourCase{"`0calculating [`%five`2] percent interest `0on gold..",
                                 "{10}calculating [{15}five{2}] percent interest {10}on gold.."},
                      ColourCase{"plain 1 text", "plain 1 text"}, ColourCase{"", ""},
                      ColourCase{"`1`2`3", "{1}{2}{3}"}, ColourCase{"before`5", "before{5}"},
                      ColourCase{"`rblink`4red`yyellow", "{20}blink{4}red{30}yellow"},
                      ColourCase{"`99", "{9}9"},
                      ColourCase{"`1`2`3`4`5`6`7`8`9`0`!`@`#`$`%",
                                 "{1}{2}{3}{4}{5}{6}{7}{8}{9}{10}{11}{12}{13}{14}{15}"},
                      // A backtick that starts no code is shown and the scan goes on after it.
                      ColourCase{"`x", "`x"}, ColourCase{"``1a", "`{1}a"},
                      ColourCase{"end`", "end`"}, ColourCase{"`R`Y`\"`o", "`R`Y`\"`o"},
                      ColourCase{"a`o`2b", "a`o{2}b"}));

// The count runs on over both calls: 1 for the unbroken first text, then one each for "a" and "b".
// A code with no text after it, like the final "`3", causes no write.
TEST(ColourWriterTest, EachStretchIsOneWrite) {
  RecordingConsole console;
  writeColor(console, "one `x two");
  EXPECT_EQ(console.writes(), 1);
  writeColor(console, "`1a`2b`3");
  EXPECT_EQ(console.writes(), 3);
}

// The three line ends come from the line "second", the empty line and the blank line, in that
// order.
TEST(ColourWriterTest, LinesAndBlankLines) {
  RecordingConsole console;
  writeColor(console, "`2first ");
  writeColorLine(console, "second");
  writeColorLine(console, "");
  writeBlankLine(console);
  EXPECT_EQ(console.transcript(), "{2}first second\n\n\n");
  EXPECT_EQ(console.colour(), 2) << "the colour stays in force";
}

}  // namespace
}  // namespace ghetto
