/*
 * Writes the pass's fixed screens straight to the console, with color codes inside the text and
 * pauses that hold each stage on view.
 */
#include "pass/pass_screen.hpp"

#include "text/color_writer.hpp"
#include "text/date_time_text.hpp"

namespace ghetto {

// The clock is needed only for the banner's date. The waits go through the console and add up to
// two seconds: 1000, 500 and 500 milliseconds.
void showStartScreen(Console& console, Clock& clock) {
  console.clearScreen();
  writeColorLine(console,
                 "`#Running maintenance on`% VREKs `#on [`9" + slashDateText(clock) + "`#] ");
  console.endLine();
  writeColorLine(console, "`$Scrubbing the alley and sidewalks...");
  console.pause(1000);
  console.endLine();
  writeColorLine(console, "`@Collecting `!taxes `@for the boSS..");
  console.pause(500);
  // "five" is fixed text, whatever the rate.
  writeColorLine(console, "`0calculating [`%five`2] percent interest `0on gold..");
  console.pause(500);
}

void showOpenError(Console& console) {
  console.clearScreen();
  for (int i = 0; i < 3; ++i) console.bell();
  writeColorLine(console, "`%Error opening data file.");
  console.pause(2000);
}

void showClosingLines(Console& console) {
  writeColorLine(console, "`!Done!");
  writeColorLine(console, "`%The ROVEDA is ready for Bussiness.");
  console.pause(1000);
}

}  // namespace ghetto
