#pragma once

#include <utility>

namespace ghetto {

// The one owner of something the host hands out and must be given back: a descriptor, a handle, a
// directory stream. It is given back when the owner goes, whichever way the code leaves. A move
// hands it on, release() hands it to something else that gives it back (a lease, a stream, a
// standard stream), and close() gives it back now, for a caller that reports a failed close.
// Traits says what it is: Value, none() (what holds nothing, never given back), held(value), and
// close(value), true on success.
template <typename Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() = default;
  explicit UniqueResource(Value value) : value_(value) {}
  ~UniqueResource() { reset(); }
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Value get() const { return value_; }
  explicit operator bool() const { return Traits::held(value_); }

  Value release() { return std::exchange(value_, Traits::none()); }

  // Gives back what is held and keeps value instead.
  void reset(Value value = Traits::none()) {
    const Value old = std::exchange(value_, value);
    if (Traits::held(old)) Traits::close(old);
  }

  // Gives it back now: whether that succeeded (the host's error says why not); false when nothing
  // is held.
  bool close() {
    const Value old = release();
    return Traits::held(old) && Traits::close(old);
  }

 private:
  Value value_ = Traits::none();
};

}  // namespace ghetto
