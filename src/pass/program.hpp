#pragma once

#include <ostream>

#include "pass/maintenance_pass.hpp"
#include "platform/services.hpp"

namespace ghetto {

// The whole program over the given services: the daily gate and, when due, the pass. A failed
// checked operation is reported on errors as "Runtime error <code> at <location>."; the result is
// the exit code. A player file that cannot be opened ends in order (exit code 0) and is told on
// errors with the file and the reason, for the board's log. The gate and the pass run under the
// lock of the game directory; a start that gave up waiting for it answers kLockGaveUpExitCode.
// Memory that ran out is reported as "Runtime error 8 at allocate memory." with exit code 8, the
// DOS code for insufficient memory.
int runProgram(Services& services, std::ostream& errors, NewsLimits limits = {});

}  // namespace ghetto
