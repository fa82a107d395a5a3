// The DOS text-line reader over a file in memory. The first two bytes of the input are the line
// capacity (least significant first; FF FF for no limit), the rest is the file.
//
// Holds for every input: no crash; reading ends; no line is longer than the capacity; the lines
// are those of a model of the DOS rules (a CR ends a line and a LF right after it belongs to it,
// a LF alone ends nothing, a character 26 ends the text, a long line keeps its first characters
// and the rest of it is skipped); reading past the end gives empty lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/memory_file_system.hpp"
#include "fuzz_check.hpp"
#include "platform/text_file.hpp"

namespace {

using ghetto::fuzz::expect;

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfFile = 26;

std::vector<std::string> modelLines(std::string_view text, std::size_t capacity) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size() && text[at] != kEndOfFile) {
    std::string line;
    while (at < text.size() && text[at] != kEndOfFile && text[at] != kCarriageReturn) {
      if (line.size() < capacity) line += text[at];
      ++at;
    }
    if (at < text.size() && text[at] == kCarriageReturn) {
      ++at;
      if (at < text.size() && text[at] == kLineFeed) ++at;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned raw = data[0] | (data[1] << 8);
  const std::size_t capacity = raw == 0xFFFF ? std::string::npos : raw;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  ghetto::testing::MemoryFileSystem files("/game");
  files.addFile("/game/text.dat", text);
  ghetto::TextReader reader;
  expect(reader.open(files, "/game/text.dat") == 0, "open failed");

  std::vector<std::string> lines;
  for (;;) {
    bool end = false;
    expect(reader.atEnd(end) == 0, "atEnd failed");
    if (end) break;
    // Every line takes at least one byte of the file, so more lines than bytes means a loop.
    expect(lines.size() <= text.size(), "the reader does not come to an end");
    std::string line;
    expect(reader.readLine(capacity, line) == 0, "readLine failed");
    expect(line.size() <= capacity, "a line is longer than its capacity");
    lines.push_back(line);
  }
  std::string after = "not read";
  expect(reader.readLine(capacity, after) == 0 && after.empty(), "a line past the end of the text");
  expect(reader.close() == 0, "close failed");
  expect(files.openFiles() == 0, "the file stayed open");
  expect(lines == modelLines(text, capacity), "the lines differ from the DOS rules");
  return 0;
}
