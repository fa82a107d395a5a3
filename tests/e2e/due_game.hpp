#pragma once

// A game directory on disk for the real executable, with a night due, and the records whose
// outcome does not hang on the night's draws.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/player_record.hpp"
#include "platform/unique_fd_posix.hpp"
#include "support/game_fixture.hpp"

namespace ghetto::testing {

// A thief always writes a notice to data/robv7.dat.
inline PlayerRecord thiefEmployer() {
  PlayerRecord record = human("Sly", 7);
  record.setThiefDaysLeft(5);
  record.setHasThief(1);
  return record;
}

// An NPC at level 1 with a standing of 5000 is always promoted, so it appends to bionews.dat.
inline PlayerRecord risingNpc() {
  PlayerRecord record = npc("Climber", 8);
  record.setScore(5000);
  return record;
}

inline void putFile(const std::filesystem::path& dir, const std::string& name,
                    const std::string& bytes) {
  std::filesystem::create_directories((dir / name).parent_path());
  const UniqueFd fd(::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ASSERT_TRUE(fd) << name;
  ASSERT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()))
      << name;
}

// A due night over the player file; no wall.dat, so the wall step never writes.
inline void writeGame(const std::filesystem::path& game, const std::string& playerBytes) {
  putFile(game, "ghettime.dat", "0\r\n");
  putFile(game, "data/ghetto.dat", playerBytes);
  putFile(game, "bionews.dat", "");
}

// The file's bytes, "<missing>" when it cannot be opened. Never waits on a FIFO.
inline std::string readFile(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
  if (!fd) return "<missing>";
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

}  // namespace ghetto::testing
