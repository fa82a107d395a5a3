#include <iostream>

#include "pass/check.hpp"
#include "pass/command_line.hpp"
#include "pass/program.hpp"
#include "platform/extended_precision.hpp"
#include "platform/game_probe.hpp"
#include "platform/host.hpp"
#include "platform/random_source.hpp"

int main(int argc, char** argv) {
  // Before anything can open a file: a closed standard stream would hand its descriptor to a game
  // file, and console text would go into it.
  if (const ghetto::IoCode code = ghetto::openStandardStreams()) return code;
  if (const auto ended = ghetto::answerArguments(argc, argv, std::cout, std::cerr)) return *ended;
  ghetto::ensureExtendedPrecision();
  if (const auto check = ghetto::checkRequest(argc, argv)) {
    // Only reads: no lock, no stop requests to tidy after, no console of the night.
    auto clock = ghetto::makeHostClock();
    auto files = ghetto::makeHostFileSystem(ghetto::AccessTimes::kLeftAsTheyAre);
    auto probe = ghetto::makeHostProbe();
    return ghetto::runCheck(*files, *probe, *clock, check->json, std::cout, std::cerr);
  }
  auto stops = ghetto::makeHostStopRequests();
  auto console = ghetto::makeHostConsole();
  auto clock = ghetto::makeHostClock();
  auto files = ghetto::makeHostFileSystem();
  ghetto::SeededRandom random;
  ghetto::Services services{*console, *clock, *files, random, *stops};
  return ghetto::runProgram(services, std::cerr);
}
