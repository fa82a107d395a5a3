/*
 * Feeds texts with backtick color codes to the color writer and checks what reaches a recording
 * console. The console's transcript shows color changes as numbers in braces, so one string proves
 * the colors, the text and their order together. Further tests count the writes and check line
 * ends.
 */
#include "text/color_writer.hpp"

#include <gtest/gtest.h>

#include "doubles/recording_console.hpp"

namespace ghetto {
namespace {

using testing::RecordingConsole;

struct ColorCase {
  const char* text;
  const char* shown;  // transcript of writeColor: {n} marks a color change
};

class ColorWriterTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorWriterTest, AppliesCodesBetweenStretches) {
  RecordingConsole console;
  writeColor(console, GetParam().text);
  EXPECT_EQ(console.transcript(), GetParam().shown);
}

// A code is one character after the backtick, so "`99" sets color 9 and shows a 9. The digit 0
// stands for color 10, and the letters r and y give 20 and 30. In "``1a" the first backtick is
// shown, and the second one starts the code 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorWriterTest,
    ::testing::Values(ColorCase{"`$Scrubbing the alley and sidewalks...",
                                "{14}Scrubbing the alley and sidewalks..."},
                      ColorCase{"`@Collecting `!taxes `@for the boSS..",
                                "{12}Collecting {11}taxes {12}for the boSS.."},
                      ColorCase{"`0calculating [`%five`2] percent interest `0on gold..",
                                "{10}calculating [{15}five{2}] percent interest {10}on gold.."},
                      ColorCase{"plain 1 text", "plain 1 text"}, ColorCase{"", ""},
                      ColorCase{"`1`2`3", "{1}{2}{3}"}, ColorCase{"before`5", "before{5}"},
                      ColorCase{"`rblink`4red`yyellow", "{20}blink{4}red{30}yellow"},
                      ColorCase{"`99", "{9}9"},
                      ColorCase{"`1`2`3`4`5`6`7`8`9`0`!`@`#`$`%",
                                "{1}{2}{3}{4}{5}{6}{7}{8}{9}{10}{11}{12}{13}{14}{15}"},
                      // A backtick that starts no code is shown and the scan goes on after it.
                      ColorCase{"`x", "`x"}, ColorCase{"``1a", "`{1}a"}, ColorCase{"end`", "end`"},
                      ColorCase{"`R`Y`\"`o", "`R`Y`\"`o"}, ColorCase{"a`o`2b", "a`o{2}b"}));

// "`x" is no code, so the first text stays one stretch. The second text adds a write for "a" and
// one for "b", which makes 3; the color changes and the empty stretch after "`3" add none.
TEST(ColorWriterTest, EachStretchIsOneWrite) {
  RecordingConsole console;
  writeColor(console, "one `x two");
  EXPECT_EQ(console.writes(), 1);
  writeColor(console, "`1a`2b`3");
  EXPECT_EQ(console.writes(), 3);
}

TEST(ColorWriterTest, LinesAndBlankLines) {
  RecordingConsole console;
  writeColor(console, "`2first ");
  writeColorLine(console, "second");
  writeColorLine(console, "");
  console.endLine();
  EXPECT_EQ(console.transcript(), "{2}first second\n\n\n");
  EXPECT_EQ(console.color(), 2) << "the color stays in force";
}

}  // namespace
}  // namespace ghetto
