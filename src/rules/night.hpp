#pragma once

#include "data/player_record.hpp"
#include "platform/services.hpp"
#include "rules/pass_values.hpp"

namespace ghetto {

class BossMarkFile;

// One record's night: what every nightly rule works on. The rules take it whole, each using what
// it needs, so that a rule's guards and constants stay in the rule.
struct Night {
  PlayerRecord& record;  // the working record, changed in place and written out after the last rule
  int roll;              // the record's roll of 1 to 5, drawn right after the record was read
  const PassValues& values;
  BossMarkFile& bossFile;  // boss.dat, kept by the pass for the whole night
  Services& services;
};

}  // namespace ghetto
