#include "platform/console_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "platform/host.hpp"
#include "support/temp_dir.hpp"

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
