#include "platform/console_windows.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/ansi_console.hpp"
#include "platform/cp437.hpp"
#include "platform/host.hpp"
#include "platform/utf16_windows.hpp"

namespace ghetto {

namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
constexpr DWORD ENABLE_VIRTUAL_TERMINAL_PROCESSING = 0x0004;
#endif

// Every failed console write is dropped: a console that went away must not stop the night.
void writeWide(HANDLE output, std::string_view utf8) {
  const auto wide = toUtf16(utf8);
  if (!wide || wide->empty()) return;
  DWORD written = 0;
  WriteConsoleW(output, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr);
}

// A file or a pipe gets the bytes as they are.
class RedirectedConsole final : public AnsiConsole {
 public:
  explicit RedirectedConsole(HANDLE output) : output_(output) {}
  void pause(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

 private:
  void emit(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      if (!WriteFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
          written == 0)
        return;
      bytes.remove_prefix(written);
    }
  }

  HANDLE output_;
};

// A console in terminal mode gets the ANSI sequences; the glyphs go as wide text, so the
// console's code page does not matter and is left as the board set it.
class TerminalConsole final : public AnsiConsole {
 public:
  TerminalConsole(HANDLE output, DWORD restoreMode) : output_(output), restoreMode_(restoreMode) {}
  ~TerminalConsole() override { SetConsoleMode(output_, restoreMode_); }
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void pause(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

 private:
  void emit(std::string_view bytes) override { writeWide(output_, bytes); }

  HANDLE output_;
  DWORD restoreMode_;
};

// An older console: the PC color value is the console's own foreground attribute, the
// background stays as it is, and blinking text is shown in its plain color.
class AttributeConsole final : public Console {
 public:
  explicit AttributeConsole(HANDLE output) : output_(output) {}

  void clearScreen() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output_, L' ', cells, home, &done);
    FillConsoleOutputAttribute(output_, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(output_, home);
  }

  void setColor(int value) override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    const WORD foreground = static_cast<WORD>(value % 16);
    SetConsoleTextAttribute(output_,
                            static_cast<WORD>((info.wAttributes & ~WORD{0x0F}) | foreground));
  }

  void write(std::string_view text) override { writeWide(output_, cp437ToUtf8(text)); }
  void endLine() override { writeWide(output_, "\n"); }
  void bell() override { writeWide(output_, "\x07"); }
  void pause(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

 private:
  HANDLE output_;
};

}  // namespace

std::unique_ptr<Console> makeWindowsConsole(void* output, WindowsScreen kind) {
  switch (kind) {
    case WindowsScreen::kTerminal: {
      DWORD mode = 0;
      GetConsoleMode(output, &mode);
      return std::make_unique<TerminalConsole>(output, mode);
    }
    case WindowsScreen::kAttributes:
      return std::make_unique<AttributeConsole>(output);
    case WindowsScreen::kRedirected:
      break;
  }
  return std::make_unique<RedirectedConsole>(output);
}

std::unique_ptr<Console> makeWindowsConsole(void* output) {
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) return makeWindowsConsole(output, WindowsScreen::kRedirected);
  // A line end goes on at the start of the next line, as on a terminal.
  const DWORD terminal = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (!SetConsoleMode(output, terminal))
    return makeWindowsConsole(output, WindowsScreen::kAttributes);
  return std::make_unique<TerminalConsole>(output, mode);
}

std::unique_ptr<Console> makeHostConsole() {
  // The run-time error report goes through the C library: its bytes are the same as elsewhere,
  // with no carriage return added.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return makeWindowsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace ghetto
