#pragma once

#include <string>

namespace ghetto::testing {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the real executable with the directory as its current directory and no arguments.
ProgramRun runNightly(const std::string& directory, const std::string& executable);

// Today's date as MM/DD/YYYY and as the day stamp, from the same local clock the program reads.
std::string todaySlashDate();
std::string todayStamp();

}  // namespace ghetto::testing
