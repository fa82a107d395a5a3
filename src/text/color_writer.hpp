#pragma once

#include <string_view>

#include "platform/console.hpp"

namespace ghetto {

// Game texts carry color codes: a backtick and one code character select a color. A backtick
// that starts no code is shown as it stands and the scan goes on with the character after it.

// Shows the text with its codes applied, then ends the line.
void writeColorLine(Console& console, std::string_view text);
// Shows the text with its codes applied; the cursor stays behind it. A line end on its own, after
// such a text or for an empty line, is the console's endLine().
void writeColor(Console& console, std::string_view text);

// The color value a code character selects, or -1 when it is no code character.
int colorForCode(char code);

}  // namespace ghetto
