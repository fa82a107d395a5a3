// Preloaded into the 32-bit wine loader by the nights under wine, it stops the wall clock at the
// moment GHETTO_FROZEN_CLOCK names ("YYYY-MM-DD HH:MM:SS", UTC), as faketime stops it for the
// Linux program and the 64-bit wine. Debian's 32-bit wine reads the time through glibc's 64-bit
// time entries (__clock_gettime64 and its kin), which faketime does not take over; those are the
// entries taken here. The other clocks (the monotonic one that wine's waits use) and every file's
// times stay real. Without the variable, or with one that is not a moment, every call passes on.
//
// Built for i386 and for this machine alike, into <dir>/lib/<multiarch>/, so that
// LD_PRELOAD=<dir>/$LIB/libghetto_frozen_clock.so finds a library of the right word size in every
// process wine starts (its 64-bit server among them): a 64-bit process never calls these entries.
// No C++ run-time is linked: the library stands on the C library alone.
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>

namespace {

// glibc's 64-bit time structures on a 32-bit system.
struct Timespec64 {
  std::int64_t seconds;
  std::int32_t nanoseconds;
  std::int32_t padding;
};
struct Timeval64 {
  std::int64_t seconds;
  std::int64_t microseconds;
};

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
std::int64_t daysFromEpoch(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Reads `count` decimal digits at `text`, or -1.
int digits(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The frozen moment in seconds since the epoch, or false when none is set.
bool frozenMoment(std::int64_t& seconds) {
  const char* text = getenv("GHETTO_FROZEN_CLOCK");
  if (text == nullptr) return false;
  // 0123456789012345678
  // YYYY-MM-DD HH:MM:SS
  for (int i = 0; i < 19; ++i) {
    if (text[i] == '\0') return false;
  }
  if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
      text[19] != '\0') {
    return false;
  }
  const int year = digits(text, 4);
  const int month = digits(text + 5, 2);
  const int day = digits(text + 8, 2);
  const int hour = digits(text + 11, 2);
  const int minute = digits(text + 14, 2);
  const int second = digits(text + 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59) {
    return false;
  }
  seconds = daysFromEpoch(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
            hour * 3600 + minute * 60 + second;
  return true;
}

bool isWallClock(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int __clock_gettime64(clockid_t clock, Timespec64* now) {
  std::int64_t seconds = 0;
  if (isWallClock(clock) && now != nullptr && frozenMoment(seconds)) {
    *now = {seconds, 0, 0};
    return 0;
  }
  return next<int (*)(clockid_t, Timespec64*)>("__clock_gettime64")(clock, now);
}

int __gettimeofday64(Timeval64* now, void* zone) {
  std::int64_t seconds = 0;
  if (now != nullptr && zone == nullptr && frozenMoment(seconds)) {
    *now = {seconds, 0};
    return 0;
  }
  return next<int (*)(Timeval64*, void*)>("__gettimeofday64")(now, zone);
}

std::int64_t __time64(std::int64_t* now) {
  std::int64_t seconds = 0;
  if (!frozenMoment(seconds)) return next<std::int64_t (*)(std::int64_t*)>("__time64")(now);
  if (now != nullptr) *now = seconds;
  return seconds;
}

}  // extern "C"
