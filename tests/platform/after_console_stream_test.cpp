/*
 * Checks that an AfterConsoleStream lets out what its console holds before its own bytes, by
 * giving both the same ostream over a buffer that appends straight to one string, so that the
 * string records the order of arrival.
 */
#include "platform/after_console_stream.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "doubles/holding_console.hpp"

namespace ghetto {
namespace {

// The other stream's bytes reach the same screen at once.
class ScreenBuffer final : public std::streambuf {
 public:
  explicit ScreenBuffer(std::string& screen) : screen_(screen) {}
  int syncs = 0;

 protected:
  int_type overflow(int_type c) override {
    screen_ += traits_type::to_char_type(c);
    return c;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    screen_.append(bytes, static_cast<std::size_t>(count));
    return count;
  }
  // Counts the flushes that reach this buffer: the test expects 1, from ordered.flush(), so the
  // writes before it must not flush errors.
  int sync() override {
    ++syncs;
    return 0;
  }

 private:
  std::string& screen_;
};

TEST(AfterConsoleStreamTest, WhatTheConsoleHoldsComesBeforeEveryWrite) {
  std::string screen;
  ScreenBuffer errorsBuffer(screen);
  std::ostream errors(&errorsBuffer);
  testing::HoldingConsole console(errors);
  AfterConsoleStream ordered(console, errors);

  console.write("Updating [Ace]");
  ordered << "Runtime error " << 5 << " at rename x.";
  console.write("more");
  ordered << '\n';  // one byte alone
  ordered.flush();
  EXPECT_EQ(screen, "Updating [Ace]Runtime error 5 at rename x.more\n");
  EXPECT_EQ(errorsBuffer.syncs, 1) << "a flush of the stream flushes the other alone";
  EXPECT_TRUE(ordered.good());
}

}  // namespace
}  // namespace ghetto
