/*
 * Splits text with embedded backtick codes into console writes and color changes. writeColor scans
 * once from left to right and asks colorForCode about the character after a backtick; a result of
 * -1 leaves both characters in the pending stretch. Nothing here restores a color when the text
 * ends.
 */
#include "text/color_writer.hpp"

namespace ghetto {

int colorForCode(char code) {
  switch (code) {
    case '1':
      return 1;
    case '2':
      return 2;
    case '3':
      return 3;
    case '4':
      return 4;
    case '5':
      return 5;
    case '6':
      return 6;
    case '7':
      return 7;
    case '8':
      return 8;
    case '9':
      return 9;
    case '0':
      return 10;
    case '!':
      return 11;
    case '@':
      return 12;
    case '#':
      return 13;
    case '$':
      return 14;
    case '%':
      return 15;
    case 'r':
      return 20;
    case 'y':
      return 30;
    default:
      return -1;
  }
}

void writeColor(Console& console, std::string_view text) {
  // Each stretch between codes goes to the console in one write.
  std::size_t stretchStart = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '`' && at + 1 < text.size()) {
      const int color = colorForCode(text[at + 1]);
      if (color >= 0) {
        // Pending text must go out before the color changes. In "ab`2cd", "ab" is written, color 2
        // is set and the next stretch starts at index 4.
        if (at > stretchStart) console.write(text.substr(stretchStart, at - stretchStart));
        console.setColor(color);
        at += 2;
        stretchStart = at;
        continue;
      }
    }
    ++at;
  }
  if (text.size() > stretchStart) console.write(text.substr(stretchStart));
}

void writeColorLine(Console& console, std::string_view text) {
  writeColor(console, text);
  console.endLine();
}

}  // namespace ghetto
