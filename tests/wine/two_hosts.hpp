#pragma once

// What the comparisons under wine share: where the Windows build is and which word size it has,
// how its programs are started under wine, a clock that stands still, and two copies of one game,
// one for each host's program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto::testing {

// The Windows build's directory, as scripts/test-windows names it.
inline std::filesystem::path windowsBuild() {
  const char* dir = std::getenv("GHETTO_WINDOWS_BUILD");
  return dir == nullptr ? std::filesystem::path() : std::filesystem::path(dir);
}

inline std::string windowsProgram() {
  return (windowsBuild() / "ghetto-nightly.exe").string();
}

// Whether the Windows build is the 32-bit one, by the machine field of its program's PE header
// (i386 0x14c, x86-64 0x8664).
inline bool windowsBuildIs32Bit() {
  std::ifstream program(windowsProgram(), std::ios::binary);
  unsigned char dosHeader[0x40] = {};
  program.read(reinterpret_cast<char*>(dosHeader), sizeof dosHeader);
  const std::uint32_t peHeader = dosHeader[0x3C] | dosHeader[0x3D] << 8 | dosHeader[0x3E] << 16 |
                                 static_cast<std::uint32_t>(dosHeader[0x3F]) << 24;
  unsigned char machine[2] = {};
  program.seekg(peHeader + 4);
  program.read(reinterpret_cast<char*>(machine), sizeof machine);
  return (machine[0] | machine[1] << 8) == 0x14C;
}

// Every wine start ends within its limit, so a start that hangs fails its test instead of the
// run; ten seconds after the polite signal, the start is killed.
inline std::string wineLimit(int seconds = 120) {
  return "timeout -k 10 " + std::to_string(seconds) + " ";
}

// The loader of the build's word size. The 64-bit one is named itself: once the 32-bit wine is
// installed, `wine` starts every program through the 32-bit loader, into which faketime's 64-bit
// library cannot be preloaded.
inline std::string wineLoader() {
  return windowsBuildIs32Bit() ? "wine" : "/usr/lib/wine/wine64";
}

// The clock stands still at the moment, so both programs draw the same numbers; the waits stay
// real, and wine's own prefix check sees the files' true times. The clock library is preloaded
// by its environment alone (see clockSetTo); a limit such as "timeout 120 " goes before it.
inline std::string frozenAt(const std::string& moment, const std::string& limit = "") {
  return "NO_FAKE_STAT=1 DONT_FAKE_MONOTONIC=1 TZ=UTC " + limit +
         clockSetTo("@" + moment + " i0,0");
}

// The directory of the library that stops the 32-bit wine's clock (see
// tests/wine/frozen_clock_preload.cpp), as the build made it.
inline std::string frozenClockDir() {
  return GHETTO_FROZEN_CLOCK_DIR;
}

// The start of the Windows program's command line at the frozen moment, with its limit, up to
// and with the wine loader. faketime stops the 64-bit wine's clock; the 32-bit wine reads the
// time through entries faketime does not take over (and its shared state does not cross word
// sizes), so there the library of clockDir stops it.
inline std::string windowsAt(const std::string& moment,
                             const std::string& clockDir = frozenClockDir()) {
  if (!windowsBuildIs32Bit()) return frozenAt(moment, wineLimit()) + wineLoader() + " ";
  return "TZ=UTC GHETTO_FROZEN_CLOCK=" + shellQuoted(moment) +
         " LD_PRELOAD=" + shellQuoted(clockDir + "/$LIB/libghetto_frozen_clock.so") + " " +
         wineLimit() + wineLoader() + " ";
}

// Two copies of a game directory written by one callback.
class TwoHostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(windowsBuild() / "ghetto-nightly.exe"))
        << "GHETTO_WINDOWS_BUILD names no Windows build (scripts/test-windows sets it)";
    if (windowsBuildIs32Bit()) {
      ASSERT_TRUE(std::filesystem::exists(frozenClockDir() +
                                          "/lib/i386-linux-gnu/libghetto_frozen_clock.so"))
          << "no 32-bit library to stop the clock: this build found no i686-linux-gnu-g++";
    }
  }
  void writeGames(const std::function<void(const std::filesystem::path&)>& write) {
    write(linuxGame.path());
    std::filesystem::copy(linuxGame.path(), windowsGame.path(),
                          std::filesystem::copy_options::recursive);
  }
  TempDir linuxGame;
  TempDir windowsGame;
};

}  // namespace ghetto::testing
