#include <iostream>

#include "pass/command_line.hpp"
#include "pass/program.hpp"
#include "platform/extended_precision.hpp"
#include "platform/host.hpp"
#include "platform/random_source.hpp"

int main(int argc, char** argv) {
  if (const auto ended = ghetto::answerArguments(argc, argv, std::cout)) return *ended;
  ghetto::ensureExtendedPrecision();
  auto console = ghetto::makeHostConsole();
  auto clock = ghetto::makeHostClock();
  auto files = ghetto::makeHostFileSystem();
  ghetto::SeededRandom random;
  ghetto::Services services{*console, *clock, *files, random};
  return ghetto::runProgram(services, std::cerr);
}
