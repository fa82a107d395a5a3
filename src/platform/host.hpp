#pragma once

#include <memory>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/file_system.hpp"

namespace ghetto {

// The services of the machine the program runs on.
std::unique_ptr<Console> makeHostConsole();
std::unique_ptr<Clock> makeHostClock();
std::unique_ptr<FileSystem> makeHostFileSystem();

}  // namespace ghetto
