/*
 * Settles from the arguments alone whether a start answers at once, checks the game directory or
 * runs the night. answerArguments comes first and yields an exit code once it has written the help
 * or the version; checkRequest then reads the same arguments again for the check. An empty result
 * from either means that the start goes on. Nothing is kept between the two calls, and
 * checkRequest takes no notice of --help, which is why their order matters.
 */
#include "pass/command_line.hpp"

#include <string>

#include "platform/runtime_error.hpp"

#ifndef GHETTO_VERSION
#error "the build names the version: GHETTO_VERSION"
#endif
#ifndef GHETTO_DOC_DIR
#error "the build names the installed documentation directory: GHETTO_DOC_DIR"
#endif

namespace ghetto {

namespace {

// This text repeats facts that other code decides, such as the file names, the exit codes and the
// five minutes of waiting (kInUseWaitMilliseconds, 300,000), so a change there needs one here too.
constexpr std::string_view kUsage =
    "Usage: ghetto-nightly             run the night when it is due\n"
    "       ghetto-nightly --help      this text (also -h and /?)\n"
    "       ghetto-nightly --version   the version\n"
    "       ghetto-nightly --check     try tonight's night on a copy in memory and report the\n"
    "                                  game directory's hazards, changing nothing\n"
    "       ghetto-nightly --check --json   the same report as one JSON object\n"
    "\n"
    "The nightly maintenance of the ghetto game of a bulletin board. Start it with the game\n"
    "directory as the current directory, from the board's nightly event or before every door\n"
    "start: once per calendar day it walks the player file and applies the night's rules; any\n"
    "other start ends at once. Other arguments, such as node numbers, are ignored.\n"
    "\n"
    "Files, in the game directory (found whatever the case of their names):\n"
    "  ghettime.dat       the day stamp\n"
    "  data/ghetto.dat    the player file, replaced through data/ghetto.$$$\n"
    "  data/boss.dat      the mark a boss must hold; data/1line.dat the wall's one-liners\n"
    "  data/robv<n>.dat   the personal news of player n; robv<n>.dat the police raid's lines\n"
    "  bionews.dat        the town news; wall.dat the wall\n"
    "  nightly.lck        the lock that keeps two starts from running the night together\n"
    "\n"
    "Exit codes:\n"
    "  0    an orderly end: nothing due, the night done, or no player file (the screen says so)\n"
    "  2    file not found           3    path not found\n"
    "  4    too many open files      5    access denied\n"
    "  100  disk read error          101  disk write error\n"
    "  205  a money value too large to store\n"
    "  8    insufficient memory\n"
    "  75   gave up after five minutes of waiting for another start; nothing changed\n"
    "  Every code but 0 comes with one line on standard error.\n"
    "  --check ends with 0 when a night would run cleanly, 1 with warnings only, and 2 when\n"
    "  tonight's night would stop, lose data or not run at all.\n"
    "\n";

// The documentation directory is followed directly by "/README.md", so the build passes it without
// a slash at its end.
void writeUsage(std::ostream& out) {
  out << "ghetto-nightly " << programVersion() << "\n\n"
      << kUsage << "More: " << GHETTO_DOC_DIR
      << "/README.md and the manual page ghetto-nightly(1).\n";
}

}  // namespace

std::string_view programVersion() {
  return GHETTO_VERSION;
}

// Begins at 1 because argv[0] is by convention the program's name. With "7 --version --help" the 7
// is passed over, the version is written and --help is never reached.
std::optional<int> answerArguments(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& errors) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      writeUsage(out);
    } else if (argument == "--version") {
      out << "ghetto-nightly " << programVersion() << '\n';
    } else {
      continue;
    }
    // A buffered stream may notice a failed write only when it is flushed, so the flush has to
    // come before the test; otherwise lost text could still end with 0.
    out.flush();
    if (out) return 0;
    // A full disk or a closed pipe took the text: said where it can still be seen.
    errors << "Runtime error " << error_code::kDiskWrite << " at write standard output.\n";
    errors.flush();
    return error_code::kDiskWrite;
  }
  return std::nullopt;
}

// Reads every argument before deciding, so "--json --check" and "--check --json" ask for the same
// thing, and repeating either changes nothing.
std::optional<CheckRequest> checkRequest(int argc, const char* const* argv) {
  bool check = false;
  CheckRequest request;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    check = check || argument == "--check";
    request.json = request.json || argument == "--json";
  }
  if (!check) return std::nullopt;
  return request;
}

}  // namespace ghetto
