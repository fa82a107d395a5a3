#include "platform/console_windows.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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
  ~RedirectedConsole() override { flush(); }
  RedirectedConsole(const RedirectedConsole&) = delete;
  RedirectedConsole& operator=(const RedirectedConsole&) = delete;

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
  void wait(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

  HANDLE output_;
};

// A console in terminal mode gets the ANSI sequences; the glyphs go as wide text, so the
// console's code page does not matter and is left as the board set it.
class TerminalConsole final : public AnsiConsole {
 public:
  TerminalConsole(HANDLE output, DWORD restoreMode) : output_(output), restoreMode_(restoreMode) {}
  ~TerminalConsole() override {
    flush();
    SetConsoleMode(output_, restoreMode_);
  }
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

 private:
  void emit(std::string_view bytes) override { writeWide(output_, bytes); }
  void wait(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

  HANDLE output_;
  DWORD restoreMode_;
};

// An older console: the PC color value is the console's own foreground attribute, the
// background stays as it is, and blinking text is shown in its plain color. A color there is the
// console's state, set by a call of its own, so a line is held as its steps (the screen cleared,
// a color, a run of text) and played at the line's end, before a pause and on flush, each run of
// text in one write.
class AttributeConsole final : public Console {
 public:
  explicit AttributeConsole(HANDLE output) : output_(output) {}
  ~AttributeConsole() override { flush(); }
  AttributeConsole(const AttributeConsole&) = delete;
  AttributeConsole& operator=(const AttributeConsole&) = delete;

  void clearScreen() override { held_.push_back({Step::kClear, 0, {}}); }
  void setColor(int value) override { held_.push_back({Step::kColor, value % 16, {}}); }
  void write(std::string_view text) override { holdText(cp437ToUtf8(text)); }
  void endLine() override {
    holdText("\n");
    flush();
  }
  void bell() override { holdText("\x07"); }
  void pause(int milliseconds) override {
    flush();
    Sleep(static_cast<DWORD>(milliseconds));
  }
  void flush() override {
    for (const Step& step : held_) play(step);
    held_.clear();
  }

 private:
  struct Step {
    enum Kind { kClear, kColor, kText } kind;
    int color;
    std::string text;  // UTF-8
  };

  void holdText(std::string_view utf8) {
    if (held_.empty() || held_.back().kind != Step::kText) held_.push_back({Step::kText, 0, {}});
    held_.back().text += utf8;
  }

  void play(const Step& step) {
    switch (step.kind) {
      case Step::kClear:
        playClear();
        break;
      case Step::kColor:
        playColor(step.color);
        break;
      case Step::kText:
        writeWide(output_, step.text);
        break;
    }
  }

  void playClear() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output_, L' ', cells, home, &done);
    FillConsoleOutputAttribute(output_, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(output_, home);
  }

  void playColor(int foreground) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    SetConsoleTextAttribute(output_, static_cast<WORD>((info.wAttributes & ~WORD{0x0F}) |
                                                       static_cast<WORD>(foreground)));
  }

  HANDLE output_;
  std::vector<Step> held_;
};

// The host console's calls and a stop's send of what it holds, kept apart: a stop comes on a
// thread of its own (see process_windows.cpp). The console a stop sends is used under the lock.
SRWLOCK consoleLock = SRWLOCK_INIT;
Console* consoleOfTheStop = nullptr;

// How long a stop waits for a console call under way before it goes on without the held bytes:
// a call ends in a moment, unless a pipe nobody reads holds up its write, and that must not hold
// up the stop.
constexpr int kStopConsoleWaitMilliseconds = 250;

class ConsoleLocked {
 public:
  ConsoleLocked() { AcquireSRWLockExclusive(&consoleLock); }
  ~ConsoleLocked() { ReleaseSRWLockExclusive(&consoleLock); }
  ConsoleLocked(const ConsoleLocked&) = delete;
  ConsoleLocked& operator=(const ConsoleLocked&) = delete;
};

// The host's console, every call under the lock; a pause waits outside it.
class StopGuardedConsole final : public Console {
 public:
  explicit StopGuardedConsole(std::unique_ptr<Console> shown) : shown_(std::move(shown)) {
    const ConsoleLocked locked;
    consoleOfTheStop = shown_.get();
  }
  ~StopGuardedConsole() override {
    const ConsoleLocked locked;
    shown_->flush();
    consoleOfTheStop = nullptr;
  }
  StopGuardedConsole(const StopGuardedConsole&) = delete;
  StopGuardedConsole& operator=(const StopGuardedConsole&) = delete;

  void clearScreen() override {
    const ConsoleLocked locked;
    shown_->clearScreen();
  }
  void setColor(int value) override {
    const ConsoleLocked locked;
    shown_->setColor(value);
  }
  void write(std::string_view text) override {
    const ConsoleLocked locked;
    shown_->write(text);
  }
  void endLine() override {
    const ConsoleLocked locked;
    shown_->endLine();
  }
  void bell() override {
    const ConsoleLocked locked;
    shown_->bell();
  }
  void pause(int milliseconds) override {
    flush();
    Sleep(static_cast<DWORD>(milliseconds));
  }
  void flush() override {
    const ConsoleLocked locked;
    shown_->flush();
  }

 private:
  std::unique_ptr<Console> shown_;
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
  return std::make_unique<StopGuardedConsole>(makeWindowsConsole(GetStdHandle(STD_OUTPUT_HANDLE)));
}

void sendHeldConsoleOnStop() {
  for (int waited = 0; !TryAcquireSRWLockExclusive(&consoleLock); waited += 10) {
    if (waited >= kStopConsoleWaitMilliseconds) return;
    Sleep(10);
  }
  if (consoleOfTheStop) consoleOfTheStop->flush();
  // The lock stays taken: the program ends with this stop, and nothing more of the night's may
  // reach the screen after its report.
}

}  // namespace ghetto
