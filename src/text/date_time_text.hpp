#pragma once

#include <string>

#include "platform/clock.hpp"

namespace ghetto {

// Each call reads the clock afresh.

// "MM/DD/YYYY".
std::string slashDateText(Clock& clock);
// Month, day and year with yellow dashes and the day and year in light blue.
std::string colorDateText(Clock& clock);
// The time on the 12-hour dial, "AM ON " or "PM ON ", then colorDateText, read after the time.
std::string clockDateText(Clock& clock);

}  // namespace ghetto
