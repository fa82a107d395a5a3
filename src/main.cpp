#include <iostream>

#include "pass/program.hpp"
#include "platform/extended_precision.hpp"
#include "platform/host.hpp"
#include "platform/random_source.hpp"

int main() {
  ghetto::ensureExtendedPrecision();
  auto console = ghetto::makeHostConsole();
  auto clock = ghetto::makeHostClock();
  auto files = ghetto::makeHostFileSystem();
  ghetto::SeededRandom random;
  ghetto::Services services{*console, *clock, *files, random};
  return ghetto::runProgram(services, std::cerr);
}
