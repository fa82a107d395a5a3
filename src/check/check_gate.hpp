#pragma once

#include <string>

#include "check/check_report.hpp"
#include "platform/clock.hpp"
#include "platform/file_system.hpp"
#include "platform/game_probe.hpp"

namespace ghetto {

// What ghettime.dat says and whether the next start runs the night, and why: due, not due, a
// first start, or a stamp the gate cannot read as written. Reads the file only.
void checkGate(FileSystem& files, HostProbe& probe, Clock& clock, CheckReport& report);

// The most recent date on or before today whose year + month + day is sum, searched back a year;
// year 0 when none is.
CalendarDate lastDayWithSum(const CalendarDate& today, long sum);

// "YYYY-MM-DD".
std::string isoDateText(const CalendarDate& date);

}  // namespace ghetto
