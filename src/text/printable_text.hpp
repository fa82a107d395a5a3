#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.hpp"

namespace ghetto {

// The text with its control characters escaped (\n, \t, \x1b, ...), so that a report of a path
// holding them stays one line.
std::string printableText(std::string_view text);

// What a refusal's code means, in the words of the exit-code table.
const char* codeMeaning(IoCode code);

}  // namespace ghetto
