/*
 * Runs a program through the shell in a chosen directory and hands back its exit code and both
 * output streams. runNightly quotes the executable's path and passes it to runInDirectory, and a
 * prefix from clockSetTo can go before a command to change the clock it sees. The date helpers
 * format today's local date.
 */
#include "support/run_program.hpp"

#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, the quote escaped
  // and the quoting reopened: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ProgramRun runNightly(const std::string& directory, const std::string& executable) {
  return runInDirectory(directory, shellQuoted(executable));
}

ProgramRun runInDirectory(const std::string& directory, const std::string& commandLine) {
  // Captured output goes to a directory of its own, which is removed on return, so both files are
  // read before that.
  TempDir capture;
  const std::string command = "cd " + shellQuoted(directory) + " && " + commandLine + " >" +
                              shellQuoted((capture / "out").string()) + " 2>" +
                              shellQuoted((capture / "err").string());
  const int status = std::system(command.c_str());
  ProgramRun run;
  // -1 covers a failed system() call and a shell ended by a signal.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = capture.read("out");
  run.err = capture.read("err");
  return run;
}

std::string clockSetTo(const std::string& spec) {
  // The library of this machine's own architecture, where Debian puts it.
#if defined(__x86_64__)
  const char* triple = "x86_64-linux-gnu";
#elif defined(__aarch64__)
  const char* triple = "aarch64-linux-gnu";
#elif defined(__i386__)
  const char* triple = "i386-linux-gnu";
#else
  const char* triple = "";
#endif
  for (const std::string& library :
       {std::string("/usr/lib/") + triple + "/faketime/libfaketime.so.1",
        std::string("/usr/lib/faketime/libfaketime.so.1")}) {
    if (!std::filesystem::exists(library)) continue;
    // A sanitizer build's runtime wants to come first among the libraries; the preload comes
    // before it, so that check is switched off (the runtime still runs).
    return "env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + shellQuoted(library) +
           " FAKETIME=" + shellQuoted(spec) + " ";
  }
  return "";
}

std::string todaySlashDate() {
  const struct tm now = localNow();
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", now.tm_mon + 1, now.tm_mday,
                now.tm_year + 1900);
  return text;
}

// Year, month and day are added up, not joined: 12 June 2026 gives 2026 + 6 + 12 = 2044, and so
// does 11 July.
std::string todayStamp() {
  const struct tm now = localNow();
  return std::to_string(now.tm_year + 1900 + now.tm_mon + 1 + now.tm_mday);
}

}  // namespace ghetto::testing
