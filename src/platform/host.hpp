#pragma once

#include <memory>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/file_system.hpp"
#include "platform/stop_requests.hpp"

namespace ghetto {

// Makes sure the process's standard input, output and error are open, on the host's null device
// where they are not, so that no file the program opens can take their place and receive console
// text. Called first of all; 0, or the code of the failed open of the null device.
IoCode openStandardStreams();

// The services of the machine the program runs on.
std::unique_ptr<Console> makeHostConsole();
std::unique_ptr<Clock> makeHostClock();
// Whether the file system's reads move the access times of what they read, as reads do, or leave
// them as they are where the host allows it (a look at the game that must leave no trace).
enum class AccessTimes { kMovedByReads, kLeftAsTheyAre };
std::unique_ptr<FileSystem> makeHostFileSystem(AccessTimes times = AccessTimes::kMovedByReads);
// Takes over the host's stop requests for the rest of the run (see StopRequests). A request the
// process was started to ignore stays ignored.
std::unique_ptr<StopRequests> makeHostStopRequests();

// For a stop, just before its report: sends what the host console holds of its line, so that the
// screen of a stopped night ends as if every call had gone out at once. Safe in a signal handler.
void sendHeldConsoleOnStop();

}  // namespace ghetto
