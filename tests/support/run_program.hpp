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

// Words that start a command line's program with its clock set by the clock library (libfaketime)
// preloaded through its environment alone, `spec` in the library's own FAKETIME form ("@2026-06-12
// 03:00:00 i0,0", "+0 x1000"). The library's wrapper command is never used: it names a semaphore
// after its process id, which a run killed earlier leaves behind for a later one with the same id
// to fail on. Empty when the library is not installed.
std::string clockSetTo(const std::string& spec);

// Whether these tests were built with the address sanitizer, whose runtime reserves far more
// address space than a limit on the real program's leaves it.
constexpr bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Today's date as MM/DD/YYYY and as the day stamp, from the same local clock the program reads.
std::string todaySlashDate();
std::string todayStamp();

}  // namespace ghetto::testing
