#pragma once

// What the comparisons under wine share: where the Windows build is, a clock that stands still,
// and two copies of one game, one for each host's program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

// The clock stands still at the moment, so both programs draw the same numbers; the waits stay
// real, and wine's own prefix check sees the files' true times. A limit such as "timeout 120 "
// goes before the clock's command.
inline std::string frozenAt(const std::string& moment, const std::string& limit = "") {
  return "NO_FAKE_STAT=1 DONT_FAKE_MONOTONIC=1 TZ=UTC " + limit + "faketime -f " +
         shellQuoted("@" + moment + " i0,0") + " ";
}

// Two copies of a game directory written by one callback.
class TwoHostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(windowsBuild() / "ghetto-nightly.exe"))
        << "GHETTO_WINDOWS_BUILD names no Windows build (scripts/test-windows sets it)";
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
