/*
 * Checks the exact bytes the host console sends to standard output, then the glyph table behind
 * its text. Each capture makes a new console, so no color or blinking carries over from one check
 * to the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/cp437.hpp"
#include "platform/host.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

// Runs the steps against the host console with standard output sent to a file, and returns the
// bytes that reached it.
std::string terminalBytes(const std::function<void(Console&)>& steps) {
  testing::TempDir dir;
  const std::string path = (dir / "out").string();
  // Text already buffered must leave now, or it would land in the capture file.
  std::fflush(stdout);
  const int saved = ::dup(1);
  std::FILE* capture = std::fopen(path.c_str(), "wb");
  ::dup2(::fileno(capture), 1);
  {
    // The console is destroyed before standard output is restored, so bytes it sends at its end
    // are captured too.
    auto console = makeHostConsole();
    steps(*console);
  }
  // Bytes still buffered here would otherwise go to the real output and be missing from the
  // result.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::fclose(capture);
  return dir.read("out");
}

TEST(TerminalConsoleTest, ColorsByPcValue) {
  // The PC counts blue as 1 and red as 4, ANSI the reverse: value 1 gives 34 and value 4 gives 31.
  // Values from 8 up use the bright codes, so 9 gives 94.
  const int ansi[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int value = 0; value < 16; ++value) {
    SCOPED_TRACE(value);
    EXPECT_EQ(terminalBytes([&](Console& c) { c.setColor(value); }),
              "\x1b[" + std::to_string(ansi[value]) + "m");
  }
}

// Adding 16 to a color makes it blink: 20 is 16 + 4, blinking red, and 30 is 16 + 14, blinking
// yellow. Code 5 is sent again with each blinking color, code 25 only on the change back to a
// steady one.
TEST(TerminalConsoleTest, BlinkingIsSwitchedOnAndOff) {
  EXPECT_EQ(terminalBytes([](Console& c) {
              c.setColor(4);
              c.setColor(20);
              c.setColor(30);
              c.setColor(4);
              c.setColor(2);
            }),
            "\x1b[31m"
            "\x1b[5m\x1b[31m"
            "\x1b[5m\x1b[93m"
            "\x1b[25m\x1b[31m"
            "\x1b[32m");
}

TEST(TerminalConsoleTest, ScreenControlAndText) {
  EXPECT_EQ(terminalBytes([](Console& c) {
              c.clearScreen();
              c.write("Hi");
              c.endLine();
              c.bell();
              c.pause(1);
            }),
            "\x1b[2J\x1b[H"
            "Hi\n\x07");
}

TEST(TerminalConsoleTest, GameTextNeverSendsControlBytes) {
  // The length 10 is given because the text holds a zero byte, where a plain literal would end.
  const std::string shown =
      terminalBytes([](Console& c) { c.write(std::string("\x1b[31m\x07\x00\x7f\xb0\xff", 10)); });
  EXPECT_EQ(shown,
            "\xE2\x86\x90[31m"  // ESC as its arrow picture
            "\xE2\x80\xA2"      // bell as a bullet
            " "                 // 0 as a space
            "\xE2\x8C\x82"      // 7F as a house
            "\xE2\x96\x91"      // B0 light shade
            "\xC2\xA0");        // FF no-break space
}

TEST(Cp437Test, KnownGlyphs) {
  EXPECT_EQ(cp437Glyph(0x01), "\xE2\x98\xBA");
  EXPECT_EQ(cp437Glyph(0x1B), "\xE2\x86\x90");
  EXPECT_EQ(cp437Glyph(0x80), "\xC3\x87");
  EXPECT_EQ(cp437Glyph('A'), "A");
  EXPECT_EQ(cp437Glyph('~'), "~");
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = cp437Glyph(static_cast<std::uint8_t>(byte));
    ASSERT_FALSE(glyph.empty());
    // The bytes are taken as unsigned, since UTF-8 bytes from 0x80 up could be negative as char
    // and fail the comparison.
    for (unsigned char c : glyph) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << byte;
  }
}

}  // namespace
}  // namespace ghetto
