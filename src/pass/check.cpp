/*
 * Runs the whole check and turns its result into output and an exit code. One report object passes
 * through the gate, the rehearsed night and the hazard searches in turn, each adding to it; only
 * the finished report is written, as JSON or text. The return value is the report's own code
 * unless writing or memory fails.
 */
#include "pass/check.hpp"

#include <cstdio>
#include <new>

#include "data/game_files.hpp"
#include "pass/check_gate.hpp"
#include "pass/check_hazards.hpp"
#include "pass/check_night.hpp"
#include "pass/check_report.hpp"
#include "pass/program.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

std::string momentText(Clock& clock) {
  const CalendarDate date = clock.today();
  const TimeOfDay time = clock.timeOfDay();
  char text[32];
  std::snprintf(text, sizeof text, "%s %02d:%02d:%02d", isoDateText(date).c_str(), time.hour,
                time.minute, time.second);
  return text;
}

}  // namespace

namespace {

CheckReport checkedReport(FileSystem& files, HostProbe& probe, Clock& clock) {
  CheckReport report;
  report.directory = files.currentDirectory();
  report.moment = momentText(clock);
  const std::string dataDir = dataDirectory(files);

  checkGate(files, probe, clock, report);
  rehearseNight(files, probe, clock, report);
  // Must run before findEntryHazards, which takes the needs found here in the player file.
  const RecordNeeds needs =
      findRecordHazards(files, joinPath(files, dataDir, kPlayerFileName), report);
  findBossHazards(files, probe, dataDir, report);
  findEntryHazards(files, probe, dataDir, needs, report);
  return report;
}

}  // namespace

int runCheck(FileSystem& files, HostProbe& probe, Clock& clock, bool json, std::ostream& out,
             std::ostream& errors) {
  try {
    const CheckReport report = checkedReport(files, probe, clock);
    if (json) {
      writeJsonReport(report, out);
    } else {
      writeTextReport(report, probe.outputIsTerminal(), out);
    }
    // The stream keeps a failure from any earlier write, so one test here covers the whole report;
    // a failed write replaces the report's exit code with kDiskWrite.
    if (out) return report.exitCode();
    // A full disk or a closed pipe took the report: said where it can still be seen.
    errors << "Runtime error " << error_code::kDiskWrite << " at write standard output.\n";
    errors.flush();
    return error_code::kDiskWrite;
  } catch (const std::bad_alloc&) {
    errors << "Runtime error " << error_code::kInsufficientMemory << " at allocate memory.\n";
    errors.flush();
    return error_code::kInsufficientMemory;
  }
}

}  // namespace ghetto
