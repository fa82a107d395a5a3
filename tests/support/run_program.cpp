/*
 * Starts the real program through a shell, collects its exit code and both output streams by way
 * of files in a temporary directory, and gives today's date in two text forms.
 */
#include "support/run_program.hpp"

#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "support/temp_dir.hpp"

namespace ghetto::testing {

namespace {
struct tm localNow() {
  const time_t now = time(nullptr);
  struct tm fields {};
  localtime_r(&now, &fields);
  return fields;
}
}  // namespace

ProgramRun runNightly(const std::string& directory, const std::string& executable) {
  TempDir capture;
  // The redirections belong to the program and not to cd: if cd fails, the program is not started
  // and both captures read as "<missing>".
  const std::string command = "cd '" + directory + "' && '" + executable + "' >'" +
                              (capture / "out").string() + "' 2>'" + (capture / "err").string() +
                              "'";
  const int status = std::system(command.c_str());
  ProgramRun run;
  // The status is the shell's; -1 stands for a shell that did not exit normally.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = capture.read("out");
  run.err = capture.read("err");
  return run;
}

std::string todaySlashDate() {
  const struct tm now = localNow();
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", now.tm_mon + 1, now.tm_mday,
                now.tm_year + 1900);
  return text;
}

// The stamp is a sum and not a string of digits: 5 March 2024 gives 2024 + 3 + 5 = 2032.
std::string todayStamp() {
  const struct tm now = localNow();
  return std::to_string(now.tm_year + 1900 + now.tm_mon + 1 + now.tm_mday);
}

}  // namespace ghetto::testing
