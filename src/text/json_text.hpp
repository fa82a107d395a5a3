#pragma once

#include <string>
#include <string_view>

namespace ghetto {

// The text as a JSON string, quotes included: '"', '\' and every control character escaped, and
// each byte that is not part of a valid UTF-8 sequence written as the character of the same
// number (\u00XX), so any bytes make valid JSON.
std::string jsonString(std::string_view text);

}  // namespace ghetto
