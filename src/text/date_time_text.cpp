/*
 * Builds date and time texts from a Clock. The date forms share dateText and differ only in the
 * separator they pass, while clockDateText puts the time in front of the colored date.
 */
#include "text/date_time_text.hpp"

#include "text/number_text.hpp"

namespace ghetto {

namespace {

std::string padded(int value, std::size_t width) {
  std::string text = decimalText(value);
  while (text.size() < width) text.insert(text.begin(), '0');
  return text;
}

std::string dateText(Clock& clock, const std::string& separator) {
  const CalendarDate date = clock.today();
  return padded(date.month, 2) + separator + padded(date.day, 2) + separator + padded(date.year, 4);
}

}  // namespace

std::string slashDateText(Clock& clock) {
  return dateText(clock, "/");
}

std::string colorDateText(Clock& clock) {
  return dateText(clock, "`$-`9");
}

std::string clockDateText(Clock& clock) {
  const TimeOfDay time = clock.timeOfDay();
  const char* halfDay = time.hour < 12 ? "AM ON " : "PM ON ";
  // Hours 0 and 12 both leave 0 and show as 12; hour 13 shows as 1 with PM.
  int dialHour = time.hour % 12;
  if (dialHour == 0) dialHour = 12;
  std::string text =
      "`9" + decimalText(dialHour) + "`$:`9" + padded(time.minute, 2) + " " + halfDay;
  return text + colorDateText(clock);
}

}  // namespace ghetto
