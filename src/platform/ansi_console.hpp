#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "platform/console.hpp"

namespace ghetto {

// The screen as the bytes a terminal understands: ANSI color sequences and UTF-8 glyphs, the same
// on every host. The host says where the bytes go and how to wait.
//
// A line's bytes are held and handed to the host in one piece at the line's end, before a pause
// and on flush, so that a line costs one write however many colors it has, and the terminal shows
// the same bytes in the same order as if every call had gone out at once. A host console calls
// flush() in its destructor, while its emit still works.
class AnsiConsole : public Console {
 public:
  void clearScreen() override;
  void setColor(int value) override;
  void write(std::string_view text) override;
  void endLine() override;
  void bell() override;
  void pause(int milliseconds) final;
  void flush() final;

  // For a stop that ends the program wherever it finds it, from a signal handler or another
  // thread that keeps the console's own calls out: sends what is held, unless a send is under
  // way, which the stop then cuts short like any write it interrupts. Uses only what a signal
  // handler may: the held bytes never move, and their length is published after them.
  void sendHeldOnStop();

 protected:
  // Sends the bytes so that they are on the terminal when it returns; a failure is dropped, since
  // nothing on the console may change what the night does.
  virtual void emit(std::string_view bytes) = 0;
  // Waits the milliseconds; what was held has been sent before.
  virtual void wait(int milliseconds) = 0;

 private:
  // Room for the longest line the night shows many times over; a piece that does not fit beside
  // what is held sends that first, and a piece larger than all of it goes out on its own.
  static constexpr std::size_t kHeldCapacity = 4096;
  static_assert(std::atomic<std::size_t>::is_always_lock_free &&
                std::atomic<bool>::is_always_lock_free);

  void hold(std::string_view bytes);
  void send();
  void emitMarked(std::string_view bytes);

  char held_[kHeldCapacity];
  std::atomic<std::size_t> heldSize_{0};
  std::atomic<bool> sending_{false};
  bool blinking_ = false;
};

}  // namespace ghetto
