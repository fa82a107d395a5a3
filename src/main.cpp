#include <iostream>

#include "pass/program.hpp"
#include "platform/extended_precision.hpp"
#include "platform/host.hpp"
#include "platform/random_source.hpp"

int main() {
  // Before anything can open a file: a closed standard stream would hand its descriptor to a game
  // file, and console text would go into it.
  if (const ghetto::IoCode code = ghetto::openStandardStreams()) return code;
  ghetto::ensureExtendedPrecision();
  auto stops = ghetto::makeHostStopRequests();
  auto console = ghetto::makeHostConsole();
  auto clock = ghetto::makeHostClock();
  auto files = ghetto::makeHostFileSystem();
  ghetto::SeededRandom random;
  ghetto::Services services{*console, *clock, *files, random, *stops};
  return ghetto::runProgram(services, std::cerr);
}
