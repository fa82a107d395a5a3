// Game texts of any bytes through the color-code writers, against a recording console.
//
// Holds for every input: no crash; every byte that is not part of a color code reaches the
// console, in order; the colors set are the codes' colors, in order; each stretch between codes
// is one write; writeColorLine adds exactly one line end and writeColor none.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doubles/recording_console.hpp"
#include "fuzz_check.hpp"
#include "text/color_writer.hpp"

namespace {

using ghetto::fuzz::expect;

// The seventeen code characters and their color values, kept apart from the program's table.
int codeColor(char c) {
  static constexpr std::string_view kCodes = "1234567890!@#$%ry";
  static constexpr int kColors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 30};
  const std::size_t at = kCodes.find(c);
  return at == std::string_view::npos ? -1 : kColors[at];
}

struct Expected {
  std::string plain;       // the text without its codes
  std::string transcript;  // as the recording console writes it
  int writes = 0;
  int codes = 0;
  int color = 7;  // the recording console starts in light grey
};

// A backtick followed by a code character is a code; any other backtick is shown and the scan
// goes on with the character after it.
Expected model(std::string_view text) {
  Expected out;
  std::string stretch;
  auto flush = [&out, &stretch] {
    if (stretch.empty()) return;
    out.plain += stretch;
    out.transcript += stretch;
    ++out.writes;
    stretch.clear();
  };
  for (std::size_t at = 0; at < text.size();) {
    const int color = text[at] == '`' && at + 1 < text.size() ? codeColor(text[at + 1]) : -1;
    if (color < 0) {
      stretch += text[at++];
      continue;
    }
    flush();
    out.transcript += "{" + std::to_string(color) + "}";
    out.color = color;
    ++out.codes;
    at += 2;
  }
  flush();
  return out;
}

void compare(const ghetto::testing::RecordingConsole& console, const Expected& expected,
             std::string_view lineEnd, const char* writer) {
  const std::string name = writer;
  expect(console.plain() == expected.plain + std::string(lineEnd),
         name + ": the shown bytes are not the text without its codes");
  expect(console.transcript() == expected.transcript + std::string(lineEnd),
         name + ": the colors or stretches differ from the codes");
  expect(console.writes() == expected.writes, name + ": a stretch between codes was not one write");
  expect(console.color() == expected.color, name + ": the color left in force is wrong");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Expected expected = model(text);

  ghetto::testing::RecordingConsole color;
  ghetto::writeColor(color, text);
  compare(color, expected, "", "writeColor");

  ghetto::testing::RecordingConsole line;
  ghetto::writeColorLine(line, text);
  compare(line, expected, "\n", "writeColorLine");

  // Two calls on one line: the text split anywhere, the second part continuing the first's color.
  // A code cut in two is no code, so the halves are modelled one by one.
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  const Expected first = model(std::string_view(text).substr(0, cut));
  const Expected second = model(std::string_view(text).substr(cut));
  ghetto::testing::RecordingConsole both;
  ghetto::writeColor(both, std::string_view(text).substr(0, cut));
  ghetto::writeColorLine(both, std::string_view(text).substr(cut));
  expect(both.plain() == first.plain + second.plain + "\n", "split text: the shown bytes differ");
  expect(both.transcript() == first.transcript + second.transcript + "\n",
         "split text: the colors or stretches differ");
  expect(both.color() == (second.codes > 0 ? second.color : first.color),
         "split text: the color left in force is wrong");
  return 0;
}
