#include <iostream>

#include "pass/command_line.hpp"
#include "pass/program.hpp"
#include "platform/extended_precision.hpp"
#include "platform/host.hpp"
#include "platform/random_source.hpp"

int main(int argc, char** argv) {
  // Before anything can open a file: a closed standard stream would hand its descriptor to a game
  // file, and console text would go into it.
  if (const ghetto::IoCode code = ghetto::openStandardStreams()) return code;
  if (const auto ended = ghetto::answerArguments(argc, argv, std::cout, std::cerr)) return *ended;
  ghetto::ensureExtendedPrecision();
  auto stops = ghetto::makeHostStopRequests();
  auto console = ghetto::makeHostConsole();
  auto clock = ghetto::makeHostClock();
  auto files = ghetto::makeHostFileSystem();
  ghetto::SeededRandom random;
  ghetto::Services services{*console, *clock, *files, random, *stops};
  return ghetto::runProgram(services, std::cerr);
}
