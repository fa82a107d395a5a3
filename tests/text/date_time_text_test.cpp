/*
 * Checks the texts made from a clock reading: the twelve-hour time with its date, the date with
 * slashes and the date with color codes. A fixed clock supplies the reading and also records the
 * order in which its time and date are asked for. The combined text is sent through the color
 * writer as well, so that both the raw codes and what a player would see are proved.
 */
#include "text/date_time_text.hpp"

#include <gtest/gtest.h>

#include "doubles/fixed_clock.hpp"
#include "doubles/recording_console.hpp"
#include "text/color_writer.hpp"

namespace ghetto {
namespace {

using testing::FixedClock;

// text is the raw result with its color codes, shown the same text once the writer has taken the
// codes out.
struct ClockCase {
  TimeOfDay time;
  CalendarDate date;
  const char* text;
  const char* shown;
};

class ClockDateTextTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockDateTextTest, TwelveHourDialAndColorDate) {
  const ClockCase& c = GetParam();
  FixedClock clock(c.date, c.time);
  const std::string text = clockDateText(clock);
  EXPECT_EQ(text, c.text);
  testing::RecordingConsole console;
  writeColor(console, text);
  EXPECT_EQ(console.plain(), c.shown);
}

// Hour 0 becomes 12 AM, hour 12 is 12 PM and hour 13 is 1 PM. The hour has no leading zero, but
// minutes, months and days have two digits. In "`912`$:`907" the 9 after a backtick is the code,
// so the digits shown are 12:07.
INSTANTIATE_TEST_SUITE_P(Cases, ClockDateTextTest,
                         ::testing::Values(ClockCase{{0, 7, 0, 0},
                                                     {2024, 3, 5},
                                                     "`912`$:`907 AM ON 03`$-`905`$-`92024",
                                                     "12:07 AM ON 03-05-2024"},
                                           ClockCase{{9, 30, 0, 0},
                                                     {1999, 12, 31},
                                                     "`99`$:`930 AM ON 12`$-`931`$-`91999",
                                                     "9:30 AM ON 12-31-1999"},
                                           ClockCase{{12, 0, 0, 0},
                                                     {2000, 1, 1},
                                                     "`912`$:`900 PM ON 01`$-`901`$-`92000",
                                                     "12:00 PM ON 01-01-2000"},
                                           ClockCase{{13, 45, 0, 0},
                                                     {2024, 7, 18},
                                                     "`91`$:`945 PM ON 07`$-`918`$-`92024",
                                                     "1:45 PM ON 07-18-2024"},
                                           ClockCase{{23, 59, 0, 0},
                                                     {2023, 10, 9},
                                                     "`911`$:`959 PM ON 10`$-`909`$-`92023",
                                                     "11:59 PM ON 10-09-2023"},
                                           ClockCase{{11, 5, 0, 0},
                                                     {2099, 9, 9},
                                                     "`911`$:`905 AM ON 09`$-`909`$-`92099",
                                                     "11:05 AM ON 09-09-2099"}));

// The color date begins without a code, so its month takes the color already in force; in the
// clock text that is the 9 set before the minutes.
TEST(DateTextTest, SlashAndColorDates) {
  FixedClock clock({2024, 3, 5}, {});
  EXPECT_EQ(slashDateText(clock), "03/05/2024");
  EXPECT_EQ(colorDateText(clock), "03`$-`905`$-`92024");
  clock.date = {1980, 12, 31};
  EXPECT_EQ(slashDateText(clock), "12/31/1980");
}

// The result is dropped because only the reads count. Two calls must give two pairs, time first; a
// reading kept from the first call would leave just "td".
TEST(DateTextTest, TheClockIsReadAfreshTimeBeforeDate) {
  FixedClock clock;
  clockDateText(clock);
  clockDateText(clock);
  EXPECT_EQ(clock.readOrder, "tdtd");
}

}  // namespace
}  // namespace ghetto
