#pragma once

#include <string>

namespace ghetto {

// The requests from outside to stop the program (an interrupt from the keyboard, a terminate from
// the system). A stop ends the program at once with exit code 128 + the request's signal number
// and one line on standard error; the player file stays whole because it is only ever replaced
// in one rename, and the night tells this service what else to tidy and when it may no longer be
// stopped.
class StopRequests {
 public:
  virtual ~StopRequests() = default;
  // From now on a stop removes the entry at path (the night's unfinished temporary file, the
  // journal of its news) before the program ends, beside those named before. The path is taken as
  // the file system takes it, so the host must find the same entry there as its file system would
  // when it creates that file now.
  virtual void removeOnStop(const std::string& path) = 0;
  // The night is past the point where it can be stopped half way: a request from now on waits
  // until the program ends by itself, and is then dropped.
  virtual void holdUntilEnd() = 0;
  // The night gave way before its replace after all: a request is taken again at once (one that
  // came while held among them), and tidies what removeOnStop named.
  virtual void releaseHold() = 0;
};

// The one line a stop writes on standard error, around the request's signal number. Plain
// arrays, so that a signal handler may write them as they are.
inline constexpr char kStopReportBefore[] = "The night was stopped by signal ";
inline constexpr char kStopReportAfter[] = "; the player file is as it was.\n";

// For the steps run without the host's stop requests (tests, tools): nothing to tidy, nothing held.
StopRequests& ignoredStopRequests();

}  // namespace ghetto
