#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "check/check_report.hpp"
#include "platform/clock.hpp"
#include "platform/file_system.hpp"
#include "platform/game_probe.hpp"

namespace ghetto {

// What tonight's records ask of the files around them, as the rules' table tells it.
struct RecordNeeds {
  std::set<std::int16_t> personalNews;  // players certain to get a notice in data/
  std::set<std::int16_t> raidNews;      // bosses who may be raided (game directory)
  bool promotionCertain = false;        // an NPC is promoted whatever the draws
  bool promotionPossible = false;       // an NPC may be, by the draws
};

// The records' own hazards: a partial record at the end, kinds and lengths no rule can make sense
// of, money no rule can use, shared player numbers; and what the records need tonight.
RecordNeeds findRecordHazards(const std::vector<std::uint8_t>& playerBytes, CheckReport& report);
// The same for the player file at path as it is on the disk, read a block at a time and walked
// again when the report is written (CheckReport::addWalk): however large the file, its findings
// are never held.
RecordNeeds findRecordHazards(FileSystem& files, const std::string& playerPath,
                              CheckReport& report);

// boss.dat: not readable, a mark the night cannot store, a mark that is no number.
void findBossHazards(FileSystem& files, HostProbe& probe, const std::string& dataDir,
                     CheckReport& report);

// The entries of the game and data directories: kinds, links, case twins, a leftover temporary
// file, access for this user and for the directory's owner, access lists, the lock, free space,
// the town news, the wall.
void findEntryHazards(FileSystem& files, HostProbe& probe, const std::string& dataDir,
                      const RecordNeeds& needs, CheckReport& report);

}  // namespace ghetto
