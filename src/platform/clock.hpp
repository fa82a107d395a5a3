#pragma once

namespace ghetto {

struct CalendarDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// The local date and time of day; every call reads the clock afresh.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual CalendarDate today() = 0;
  virtual TimeOfDay timeOfDay() = 0;
};

}  // namespace ghetto
