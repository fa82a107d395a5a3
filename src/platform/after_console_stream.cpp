/*
 * Forwards characters straight to the target's buffer, flushing the console ahead of them; without
 * a target buffer writing reports failure, while sync() succeeds.
 */
#include "platform/after_console_stream.hpp"

namespace ghetto {

AfterConsoleStream::AfterConsoleStream(Console& console, std::ostream& target)
    : std::ostream(nullptr), buffer_(console, target.rdbuf()) {
  // The base starts without a buffer because buffer_ is constructed after it; setting it here also
  // clears the bad state that a null buffer leaves.
  rdbuf(&buffer_);
}

AfterConsoleStream::Buffer::int_type AfterConsoleStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  console_.flush();
  return target_ ? target_->sputc(traits_type::to_char_type(c)) : traits_type::eof();
}

std::streamsize AfterConsoleStream::Buffer::xsputn(const char_type* bytes, std::streamsize count) {
  console_.flush();
  return target_ ? target_->sputn(bytes, count) : 0;
}

int AfterConsoleStream::Buffer::sync() {
  return target_ ? target_->pubsync() : 0;
}

}  // namespace ghetto
