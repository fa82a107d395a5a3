/*
 * Each query takes one reading of the real-time clock, splits its seconds into local calendar
 * fields and keeps the nanoseconds beside them for the hundredths.
 */
#include <time.h>

#include "platform/host.hpp"

namespace ghetto {

namespace {

// The local date and time through the C library, so TZ is honoured.
class HostClock final : public Clock {
 public:
  CalendarDate today() override {
    const Now now = read();
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
    return {now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday};
  }

  TimeOfDay timeOfDay() override {
    const Now now = read();
    // The division truncates, so 999,999,999 ns gives 99 hundredths, not 100.
    return {now.fields.tm_hour, now.fields.tm_min, now.fields.tm_sec,
            static_cast<int>(now.nanoseconds / 10'000'000)};
  }

 private:
  struct Now {
    struct tm fields {};
    long nanoseconds = 0;
  };

  static Now read() {
    struct timespec stamp {};
    clock_gettime(CLOCK_REALTIME, &stamp);
    Now now;
    localtime_r(&stamp.tv_sec, &now.fields);
    now.nanoseconds = stamp.tv_nsec;
    return now;
  }
};

}  // namespace

std::unique_ptr<Clock> makeHostClock() {
  return std::make_unique<HostClock>();
}

}  // namespace ghetto
