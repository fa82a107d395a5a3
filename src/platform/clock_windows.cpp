#include <windows.h>

#include "platform/host.hpp"

namespace ghetto {

namespace {

// The local date and time in the system's own time zone.
class HostClock final : public Clock {
 public:
  CalendarDate today() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
  }

  TimeOfDay timeOfDay() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
  }
};

}  // namespace

std::unique_ptr<Clock> makeHostClock() {
  return std::make_unique<HostClock>();
}

}  // namespace ghetto
