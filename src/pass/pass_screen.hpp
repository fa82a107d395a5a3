#pragma once

#include "platform/clock.hpp"
#include "platform/console.hpp"

namespace ghetto {

// Clears the screen and shows the dated banner and the three progress lines, with their waits.
void showStartScreen(Console& console, Clock& clock);
// Clears the screen, rings the bell three times and shows the error line.
void showOpenError(Console& console);
// The two lines shown once the player file has been replaced.
void showClosingLines(Console& console);

}  // namespace ghetto
