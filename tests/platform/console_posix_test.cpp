#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/host.hpp"
#include "platform/unique_fd_posix.hpp"
#include "support/temp_dir.hpp"
#include "text/color_writer.hpp"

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

// Each message of a sequenced-packet socket is one write call, so what the far end reads tells
// how the bytes were written.
struct PacketPair {
  PacketPair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) == 0) {
      reader = UniqueFd(ends[0]);
      writer = UniqueFd(ends[1]);
    }
  }
  // The messages that arrived, until the writing end is closed everywhere.
  std::vector<std::string> messages() {
    std::vector<std::string> got;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::recv(reader.get(), buffer, sizeof buffer, 0)) > 0;) {
      got.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  UniqueFd reader;
  UniqueFd writer;
};

// Runs the steps against the host console with standard output on such a socket, and returns
// the write calls that reached it.
std::vector<std::string> terminalWrites(const std::function<void(Console&)>& steps) {
  PacketPair packets;
  EXPECT_TRUE(packets.writer);
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(packets.writer.get(), 1);
  {
    auto console = makeHostConsole();
    steps(*console);
  }
  ::dup2(saved, 1);
  ::close(saved);
  packets.writer.reset();
  return packets.messages();
}

// A treasury notice's two lines as the night shows them, eight colors among them.
TEST(TerminalConsoleTest, ALineIsOneWriteCall) {
  const auto writes = terminalWrites([](Console& c) {
    writeColorLine(c, "`9Vito `2collected [`$50`2] interest. ");
    writeColorLine(c, "`2Total Gold up to [`$1,050`2]  ");
    c.pause(1);
    c.clearScreen();
    c.write("unended");
  });
  EXPECT_EQ(writes, (std::vector<std::string>{
                        "\x1b[94mVito \x1b[32mcollected [\x1b[93m50\x1b[32m] interest. \n",
                        "\x1b[32mTotal Gold up to [\x1b[93m1,050\x1b[32m]  \n",
                        "\x1b[2J\x1b[Hunended",  // sent as the console goes
                    }));
}

// Standard output that another program set not to block, read slowly from a small pipe: every
// line still arrives whole and in order.
TEST(TerminalConsoleTest, ATerminalThatDoesNotBlockGetsEveryByte) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  ::fcntl(writer.get(), F_SETPIPE_SZ, 4096);
  ::fcntl(writer.get(), F_SETFL, ::fcntl(writer.get(), F_GETFL) | O_NONBLOCK);
  std::string expected;
  const std::string text(100, 'x');
  for (int line = 0; line < 200; ++line) expected += text + std::to_string(line) + "\n";
  std::string got;
  std::thread slowReader([&] {
    char buffer[512];
    for (ssize_t n; (n = ::read(reader.get(), buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(writer.get(), 1);
  {
    auto console = makeHostConsole();
    for (int line = 0; line < 200; ++line) {
      console->write(text + std::to_string(line));
      console->endLine();
    }
  }
  ::dup2(saved, 1);
  ::close(saved);
  writer.reset();
  slowReader.join();
  EXPECT_EQ(got, expected);
}

// A stop's signal handler sends the held part of a line, in one write, before its report.
TEST(TerminalConsoleTest, AStopSendsTheHeldBytesBeforeItsReport) {
  PacketPair out;
  PacketPair err;
  ASSERT_TRUE(out.writer && err.writer);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::dup2(out.writer.get(), 1);
    ::dup2(err.writer.get(), 2);
    auto stops = makeHostStopRequests();
    auto console = makeHostConsole();
    console->endLine();
    console->setColor(2);
    console->write("held");
    ::raise(SIGTERM);
    ::_exit(99);  // not reached: the stop ends the process
  }
  out.writer.reset();
  err.writer.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(out.messages(), (std::vector<std::string>{"\n", "\x1b[32mheld"}));
  std::string report;
  for (const std::string& piece : err.messages()) report += piece;
  EXPECT_EQ(report, "The night was stopped by signal 15; the player file is as it was.\n");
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
