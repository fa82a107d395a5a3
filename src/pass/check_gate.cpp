/*
 * Tells from the day stamp file whether the next start would run the night, and reports that as
 * one finding. checkGate sorts the cases from no usable file, through an unreadable one, to the
 * stored text: equal to today's stamp, ended by a bare LF, not plain digits, or simply another
 * day's number. The first case that fits returns, so each later test relies on the earlier ones
 * having failed. The date helpers walk back through the calendar to name a day that a stored sum
 * can stand for.
 */
#include "pass/check_gate.hpp"

#include <cstdio>

#include "data/game_files.hpp"
#include "pass/daily_gate.hpp"
#include "pass/program.hpp"
#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"

namespace ghetto {

namespace {

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The modulo only keeps the index inside the table; for months 1 to 12 it changes nothing.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[(month - 1) % 12];
}

CalendarDate dayBefore(CalendarDate date) {
  if (--date.day >= 1) return date;
  if (--date.month < 1) {
    date.month = 12;
    --date.year;
  }
  // Month and year are already stepped back here, so the length is that of the earlier month:
  // 2024-03-01 becomes 2024-02-29, and 2026-01-01 becomes 2025-12-31.
  date.day = daysInMonth(date.year, date.month);
  return date;
}

bool sameDate(const CalendarDate& a, const CalendarDate& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

// The plain digits at the start of text, as a number; -1 when it does not start with one.
long leadingNumber(const std::string& text) {
  // -1 marks that no digit has been seen, which keeps a leading "0" apart from no number. Reading
  // stops once the value exceeds 100000, so a long run of digits cannot overflow; "2030x" gives
  // 2030 and " 2030" gives -1.
  long value = -1;
  for (const char c : text) {
    if (c < '0' || c > '9' || value > 100000) break;
    value = (value < 0 ? 0 : value * 10) + (c - '0');
  }
  return value;
}

std::string quoted(const std::string& text) {
  return "\"" + printableText(text) + "\"";
}

// "day sum 2051, last on 2026-12-20" for a stamp's number.
std::string sumMeaning(const CalendarDate& today, long sum) {
  std::string text = "day sum " + std::to_string(sum);
  const CalendarDate last = lastDayWithSum(today, sum);
  if (last.year == 0) return text + ", no day of the past year";
  return text + ", last on " + isoDateText(last);
}

}  // namespace

std::string isoDateText(const CalendarDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// Year, month and day are added, so several days share a sum; walking back from today finds the
// latest. With today 2026-03-01, sum 2029 gives 2026-02-01, though 2026-01-02 has it too. Today
// itself counts, and year 0 means that no day in the range fits.
CalendarDate lastDayWithSum(const CalendarDate& today, long sum) {
  CalendarDate date = today;
  for (int i = 0; i <= 366; ++i, date = dayBefore(date)) {
    if (date.year + date.month + date.day == sum) return date;
  }
  return {0, 0, 0};
}

void checkGate(FileSystem& files, HostProbe& probe, Clock& clock, CheckReport& report) {
  const CalendarDate today = clock.today();
  const std::string todayStamp = dayStamp(today);
  const std::string todayText = "today (" + isoDateText(today) + ") is day sum " + todayStamp;

  if (!files.fileExists(kDayStampFileName)) {
    // fileExists alone does not tell a missing file from something else under that name, so the
    // probe decides between a first start and a stop.
    const EntryFacts facts = probe.entry(kDayStampFileName);
    if (facts.type != EntryType::kMissing) {
      report.add(CheckPart::kGate, Severity::kStop, "stamp-not-a-file",
                 "ghettime.dat is not a file the gate can read or write; every start stops "
                 "with 5 (access denied)",
                 "remove it; the next start then makes a new stamp");
      return;
    }
    report.add(CheckPart::kGate, Severity::kWarning, "first-start",
               "no ghettime.dat: first start; the next start only writes the stamp " +
                   std::to_string(std::stol(todayStamp) - 1) +
                   " (today's sum minus 1), the start after it runs the night",
               "start the program once more after that, or write " + todayStamp +
                   " yourself only if tonight's night has already run");
    return;
  }

  TextReader reader;
  std::string stored;
  // Each step runs only if the one before gave 0, so code holds the first failure.
  IoCode code = reader.open(files, kDayStampFileName, kStampReadLimit);
  if (code == 0) code = reader.readLine(kStampLineCapacity, stored);
  if (code == 0) code = reader.close();
  if (code != 0) {
    report.add(CheckPart::kGate, Severity::kStop, "stamp-unreadable",
               "ghettime.dat cannot be read (error " + std::to_string(code) +
                   "): every start stops there with that code",
               "give the user who runs the night read and write access to it");
    return;
  }

  const long number = leadingNumber(stored);
  const std::string shown = "stamp " + quoted(stored);
  if (stored == todayStamp) {
    // Equal text does not prove the same day: 2026-02-02 and 2026-03-01 both sum to 2030. The
    // file's modification date settles it; when that date is unknown (year 0), the stamp is taken
    // as today's.
    const EntryFacts facts = probe.entry(kDayStampFileName);
    if (facts.modified.year != 0 && !sameDate(facts.modified, today)) {
      report.add(CheckPart::kGate, Severity::kStop, "stamp-shared-sum",
                 shown + " matches " + todayText + ", but it was written on " +
                     isoDateText(facts.modified) +
                     ", a day with the same sum: tonight's night does not run",
                 "write a stamp of another sum (such as 0) into ghettime.dat, with CR LF");
      return;
    }
    report.add(CheckPart::kGate, Severity::kFine, "not-due",
               shown + " is " + todayText +
                   ": not due, the night has run today; the next start "
                   "ends at once");
    return;
  }

  const bool unixLineEnd = stored.find('\n') != std::string::npos;
  // Only for judging what the stamp was meant to say: "2030\n" is cut to "2030" here, while the
  // gate compares the uncut text. If the cut text is today's stamp, the night would run twice in
  // one day, hence the stop instead of a warning.
  const std::string asWritten = stored.substr(0, stored.find_first_of("\r\n"));
  const bool meansToday = asWritten == todayStamp;
  if (unixLineEnd) {
    // The gate ends a line only at a CR: a LF alone stays in the line, so the text never equals
    // a stamp, and the next start runs the night whatever day the file stands for.
    report.add(CheckPart::kGate, meansToday ? Severity::kStop : Severity::kWarning,
               "stamp-unix-line-end",
               shown +
                   ": a Unix line end (LF only), which the gate keeps in the line, so it "
                   "never matches; " +
                   (meansToday ? "it stands for today (" + todayStamp +
                                     "), yet the next start runs the night a second time today"
                               : sumMeaning(today, number) + "; " + todayText +
                                     ": due, the next start runs the night"),
               "end the line with CR LF (unix2dos ghettime.dat), and keep dos2unix away from the "
               "game directory");
    return;
  }
  // Turning the number back into text must give exactly what was stored, which catches leading
  // zeros, trailing characters and overlong numbers: "02030" reads as 2030 but comes back as
  // "2030". A line with a LF would fail this too, so that case has to be handled first.
  if (number < 0 || std::to_string(number) != stored) {
    report.add(CheckPart::kGate,
               meansToday || number == std::stol(todayStamp) ? Severity::kStop : Severity::kWarning,
               "stamp-not-plain",
               shown + " is not a plain day stamp (" +
                   (stored.size() >= kStampLineCapacity ? "a line of 80 characters or more"
                                                        : "compared as text, without trimming") +
                   "), so it never matches; " + todayText + ": the next start runs the night" +
                   (number == std::stol(todayStamp) ? ", although its number is today's" : ""),
               "write the plain digits of the stamp followed by CR LF");
    return;
  }
  // What is left is a plain number other than today's, the ordinary state before a night.
  report.add(CheckPart::kGate, Severity::kFine, "due",
             shown + " (" + sumMeaning(today, number) + "); " + todayText +
                 ": due, the next start runs the night");
}

}  // namespace ghetto
