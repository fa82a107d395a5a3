#pragma once

#include <string_view>

#include "platform/console.hpp"

namespace ghetto {

// Game texts carry colour codes: a backtick and one code character select a colour. A backtick
// that starts no code is shown as it stands and the scan goes on with the character after it.

// Shows the text with its codes applied, then ends the line.
void writeColorLine(Console& console, std::string_view text);
// Shows the text with its codes applied; the cursor stays behind it.
void writeColor(Console& console, std::string_view text);
// Ends the current line; the colour is not changed.
void writeBlankLine(Console& console);

// The colour value a code character selects, or -1 when it is no code character.
int colourForCode(char code);

}  // namespace ghetto
