#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "pass/maintenance_pass.hpp"
#include "platform/services.hpp"

namespace ghetto {

// How long a due night waits, in all, for another program to close the player file it writes (the
// game, on another node), and how often it looks again: as long as a start waits for the lock.
inline constexpr int kInUseWaitMilliseconds = 300'000;
inline constexpr int kInUseRetryMilliseconds = 100;

// year + month + day as plain decimal text.
std::string dayStamp(const CalendarDate& date);

// True when ghettime.dat holds today's stamp, so that nothing is due; false when it does not or
// cannot be read. Touches nothing and stops nothing: for a start that could not take the lock.
bool stampIsToday(Services& services);

// How the gate ended: the pass's refusal to open the player file, if any, or a night that gave up
// waiting for the game to close the player file, having changed nothing (the stamp included).
struct GateOutcome {
  std::optional<OpenRefusal> refusal;
  bool gaveUp = false;
  // The file another program held against the night's writes when the night gave up waiting for
  // it; none when it waited for a writer of the player file.
  std::optional<std::string> heldFile = std::nullopt;
};

// Runs the pass at most once per calendar day. A first start only creates ghettime.dat holding
// today's sum minus 1; a stamp other than today's is replaced by today's before the pass runs.
// A due night first waits while another program has the player file open for writing, saying so
// once on the console and looking again every kInUseRetryMilliseconds; a pass that gave way to
// such a program gets the stored stamp back, byte for byte, and the same wait. So does a program
// that holds a file the night must write (a lease of a program that only reads it, a sharing mode
// that lets others only read): the wait then looks again by opening that file for writing, as the
// night would, and the stamp and the pass come once it can be opened. After
// kInUseWaitMilliseconds of waiting in all the gate gives up. Where the host cannot tell whether
// the player file is being written, errors gets one line saying so and the night runs as it
// always did.
GateOutcome runDailyGate(Services& services, std::ostream& errors, NewsLimits limits = {});

// The console line of a night that waits for the game, and the reports on errors of a night that
// gave up waiting and of a host that cannot tell, for the player file at the full path.
inline constexpr const char* kInUseWaitLine =
    "The game is in use; waiting for it to close the player file.";
std::string gaveUpWaitingReport(const std::string& playerPath);
// The same for a night that waited in vain for another program to let go of another file it
// needs (a news file, the wall, the stamp).
std::string gaveUpHeldReport(const std::string& path);
std::string cannotTellReport(const std::string& playerPath);

}  // namespace ghetto
