#pragma once

#include <ostream>
#include <streambuf>

#include "platform/console.hpp"

namespace ghetto {

// Another stream (standard error) written after the console: before any of its bytes go on,
// what the console holds is put on the screen, so that a terminal showing both shows them in the
// order they were made. Takes no memory of its own, so a report of memory that ran out gets
// through.
class AfterConsoleStream final : public std::ostream {
 public:
  AfterConsoleStream(Console& console, std::ostream& target);

 private:
  class Buffer final : public std::streambuf {
   public:
    Buffer(Console& console, std::streambuf* target) : console_(console), target_(target) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* bytes, std::streamsize count) override;
    int sync() override;

   private:
    Console& console_;
    std::streambuf* target_;
  };

  Buffer buffer_;
};

}  // namespace ghetto
