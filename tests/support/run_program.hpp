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
// Runs a shell command line there instead, capturing its output the same way.
ProgramRun runInDirectory(const std::string& directory, const std::string& commandLine);
// The text as one word of a shell command line.
std::string shellQuoted(const std::string& text);

// Today's date as MM/DD/YYYY and as the day stamp, from the same local clock the program reads.
std::string todaySlashDate();
std::string todayStamp();

}  // namespace ghetto::testing
