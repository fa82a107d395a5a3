#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace ghetto {

// What the arguments ask for. --help, -h and /? write the usage text on out, --version the
// version; the first of them decides. Any other argument (boards pass node numbers) is ignored.
// The result is the exit code when the program is to end at once without touching a file, nothing
// when the night is to run as usual: 0, or 101 (disk write error) with
// "Runtime error 101 at write standard output." on errors when out did not take the text.
std::optional<int> answerArguments(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& errors);

// --check asks for the check of the game directory instead of the night, --json beside it for its
// report as one JSON object. Answered after answerArguments, so --help and --version come first;
// --json alone is ignored like any other argument.
struct CheckRequest {
  bool json = false;
};
std::optional<CheckRequest> checkRequest(int argc, const char* const* argv);

// The version of this build, from the project's version number.
std::string_view programVersion();

}  // namespace ghetto
