#include "platform/console_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host.hpp"
#include "support/temp_dir.hpp"
#include "text/color_writer.hpp"

namespace ghetto {
namespace {

// A sequence that uses every operation: the screen, colors with blinking on and off, game text
// with control bytes and PC pictures, a line end and the bell.
void everyOperation(Console& console) {
  console.clearScreen();
  console.setColor(4);
  console.setColor(20);
  console.write(std::string("\x1b[31m\x07\x00\x7f\xb0\xff", 10));
  console.setColor(2);
  console.write("Hi");
  console.endLine();
  console.bell();
  console.pause(1);
}

// What a Linux terminal gets for everyOperation.
const std::string kLinuxBytes =
    "\x1b[2J\x1b[H"
    "\x1b[31m"
    "\x1b[5m\x1b[31m"
    "\xE2\x86\x90[31m\xE2\x80\xA2 \xE2\x8C\x82\xE2\x96\x91\xC2\xA0"
    "\x1b[25m\x1b[32m"
    "Hi\n\x07";

// Runs the steps with standard output sent to a file, through the console the program itself
// makes, and returns the bytes that reached the file.
std::string redirectedBytes(const std::function<void(Console&)>& steps) {
  testing::TempDir dir;
  const HANDLE file = CreateFileW((dir / "out").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  {
    auto console = makeHostConsole();
    steps(*console);
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(file);
  return dir.read("out");
}

TEST(WindowsConsoleTest, RedirectedOutputIsTheSameBytesAsOnLinux) {
  EXPECT_EQ(redirectedBytes(everyOperation), kLinuxBytes);
}

// Runs the steps with standard output on a pipe in message mode, where each message is one
// write, through the console the program itself makes, and returns the writes that reached it.
std::vector<std::string> redirectedWrites(const std::function<void(Console&)>& steps) {
  const std::wstring name =
      L"\\\\.\\pipe\\ghetto-console-test-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE server =
      CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                       1, 0, 1 << 16, 0, nullptr);
  EXPECT_NE(server, INVALID_HANDLE_VALUE);
  const HANDLE client =
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(client, INVALID_HANDLE_VALUE);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, client);
  {
    auto console = makeHostConsole();
    steps(*console);
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(client);
  std::vector<std::string> writes;
  char buffer[1 << 16];
  for (DWORD got = 0; ReadFile(server, buffer, sizeof buffer, &got, nullptr);) {
    writes.emplace_back(buffer, got);
  }
  CloseHandle(server);
  return writes;
}

// A treasury notice's two lines as the night shows them, eight colors among them.
TEST(WindowsConsoleTest, ALineIsOneWrite) {
  const auto writes = redirectedWrites([](Console& c) {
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

// A board that started the night without a console, or one whose reader went away: nothing is
// shown and the night goes on.
TEST(WindowsConsoleTest, NoConsoleDropsTheOutput) {
  for (HANDLE gone : {INVALID_HANDLE_VALUE, HANDLE{nullptr}}) {
    for (WindowsScreen kind :
         {WindowsScreen::kRedirected, WindowsScreen::kTerminal, WindowsScreen::kAttributes}) {
      everyOperation(*makeWindowsConsole(gone, kind));
    }
    everyOperation(*makeWindowsConsole(gone));
  }
  // A pipe whose reader has ended.
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  CloseHandle(reader);
  everyOperation(*makeWindowsConsole(writer));
  CloseHandle(writer);
}

}  // namespace
}  // namespace ghetto
