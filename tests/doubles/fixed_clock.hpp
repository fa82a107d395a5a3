#pragma once

#include <string>

#include "platform/clock.hpp"

namespace ghetto::testing {

// A clock that shows what the test set. It counts its readings, so a test can see when a step
// read the clock.
class FixedClock final : public Clock {
 public:
  FixedClock() = default;
  FixedClock(CalendarDate date, TimeOfDay time) : date(date), time(time) {}

  CalendarDate today() override {
    ++dateReads;
    readOrder += 'd';
    return date;
  }
  TimeOfDay timeOfDay() override {
    ++timeReads;
    readOrder += 't';
    return time;
  }

  CalendarDate date{2024, 3, 5};
  TimeOfDay time{21, 7, 30, 50};
  int dateReads = 0;
  int timeReads = 0;
  std::string readOrder;  // 't' for each time reading, 'd' for each date reading
};

}  // namespace ghetto::testing
