#pragma once

#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace ghetto::testing {

// Records what reaches the screen instead of showing it, and never sleeps. The transcript marks
// color changes as {n}, waits as {wait n}, a cleared screen as {clear} and a bell as {bell};
// text appears as it stands and each line end as "\n".
class RecordingConsole final : public Console {
 public:
  void clearScreen() override { transcript_ += "{clear}"; }
  void setColor(int value) override {
    transcript_ += "{" + std::to_string(value) + "}";
    color_ = value;
  }
  void write(std::string_view text) override {
    transcript_ += text;
    plain_ += text;
    ++writes_;
  }
  void endLine() override {
    transcript_ += "\n";
    plain_ += "\n";
  }
  void bell() override { transcript_ += "{bell}"; }
  void pause(int milliseconds) override {
    transcript_ += "{wait " + std::to_string(milliseconds) + "}";
    waited_ += milliseconds;
  }

  const std::string& transcript() const { return transcript_; }
  // Only the text and line ends.
  const std::string& plain() const { return plain_; }
  int color() const { return color_; }
  long waitedMilliseconds() const { return waited_; }
  int writes() const { return writes_; }
  void clear() {
    transcript_.clear();
    plain_.clear();
    waited_ = 0;
    writes_ = 0;
  }

 private:
  std::string transcript_;
  std::string plain_;
  int color_ = 7;
  long waited_ = 0;
  int writes_ = 0;
};

}  // namespace ghetto::testing
