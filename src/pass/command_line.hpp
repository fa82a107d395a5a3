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

// The version of this build, from the project's version number.
std::string_view programVersion();

}  // namespace ghetto
