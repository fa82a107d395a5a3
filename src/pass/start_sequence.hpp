#pragma once

#include <functional>
#include <ostream>

#include "pass/daily_gate.hpp"
#include "pass/night_lock.hpp"
#include "platform/services.hpp"

namespace ghetto {

// How a start's first steps ended.
enum class StartEnd {
  kGateRan,         // the lock held, last night finished, the gate run (see the outcome)
  kNothingDue,      // the lock refused on a day whose night already ran: nothing to do
  kLockWaitGaveUp,  // another start held the lock for the whole wait
};

struct StartOutcome {
  StartEnd end = StartEnd::kGateRan;
  GateOutcome gate;
  NightLock lock;  // held until the outcome goes, as long as the night that follows
};

// What every start does, in this order: what it creates follows the player file's access, the
// night's lock, last night's news (finishLast), then the gate with its night. The real start and
// the check's rehearsal both go through it, so that the rehearsal meets what a start meets. A lock
// the night cannot use stops a due night with its report (thrown), as every other checked
// failure. The limits say how much of the night's news is held in memory (see NewsLimits).
StartOutcome runStart(Services& services, std::ostream& errors,
                      const std::function<void()>& finishLast, NewsLimits limits = {});

}  // namespace ghetto
