#pragma once

#include <ostream>

#include "platform/services.hpp"

namespace ghetto {

// The whole program over the given services: the daily gate and, when due, the pass. A failed
// checked operation is reported on errors as "Runtime error <code> at <location>."; the result is
// the exit code. The gate and the pass run under the lock of the game directory; a start that gave
// up waiting for it answers kLockGaveUpExitCode.
int runProgram(Services& services, std::ostream& errors);

}  // namespace ghetto
