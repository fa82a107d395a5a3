#pragma once

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/file_system.hpp"
#include "platform/random_source.hpp"
#include "platform/stop_requests.hpp"

namespace ghetto {

// The machine's services, handed to the steps that need them.
struct Services {
  Console& console;
  Clock& clock;
  FileSystem& files;
  RandomSource& random;
  StopRequests& stops = ignoredStopRequests();
};

}  // namespace ghetto
