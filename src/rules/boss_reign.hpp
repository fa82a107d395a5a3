#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/player_record.hpp"
#include "data/real6.hpp"
#include "platform/checked_file.hpp"
#include "platform/console.hpp"
#include "platform/file_system.hpp"
#include "rules/night.hpp"

namespace ghetto {

// boss.dat in DataDir, read afresh for every record, so that a mark changed during the night takes
// effect and a failing file is noticed. The pass keeps one for the whole night: the path and the
// mark's name in a report are built once, the file system may keep the file open while it stays
// the same file (RereadFile), and a line read before is not converted again.
class BossMarkFile {
 public:
  BossMarkFile(FileSystem& files, const std::string& dataDir);

  // The mark on the second line. A missing file, or one that will not open, is no error and gives
  // no mark at all; once it is open, a failed read or close stops the program, and so does a mark
  // too large for a money value.
  std::optional<Real6> read();

 private:
  FileSystem& files_;
  std::string path_;
  std::unique_ptr<RereadFile> file_;
  TextReader reader_;
  std::string markName_;  // "mark of <full path>", the name a too large mark is reported by
  std::string lastLine_;
  Real6 lastMark_;
  bool converted_ = false;
  // The bytes of the file's first read when the mark was last taken, and whether both lines were
  // in them: the same bytes again give the same mark without reading the lines.
  std::vector<std::uint8_t> lastBytes_;
  bool linesInFirstRead_ = false;
};

// A boss whose standing has fallen below the mark in boss.dat loses the title; a boss who keeps it
// has one more day on top counted and shown. Runs for every record: the mark is read for each.
void applyBossReign(Night& night);

}  // namespace ghetto
