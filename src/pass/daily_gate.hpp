#pragma once

#include <optional>
#include <string>

#include "pass/maintenance_pass.hpp"
#include "platform/services.hpp"

namespace ghetto {

// year + month + day as plain decimal text.
std::string dayStamp(const CalendarDate& date);

// True when ghettime.dat holds today's stamp, so that nothing is due; false when it does not or
// cannot be read. Touches nothing and stops nothing: for a start that could not take the lock.
bool stampIsToday(Services& services);

// Runs the pass at most once per calendar day. A first start only creates ghettime.dat holding
// today's sum minus 1; a stamp other than today's is replaced by today's before the pass runs.
// The pass's refusal to open the player file, if any, is handed on.
std::optional<OpenRefusal> runDailyGate(Services& services);

}  // namespace ghetto
