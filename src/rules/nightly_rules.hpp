#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "data/night_files.hpp"
#include "data/player_record.hpp"
#include "rules/night.hpp"

namespace ghetto {

// Every nightly rule has this one signature: it tests its own conditions, changes the working
// record and writes what it tells.
using NightlyRule = void (*)(Night&);

// A question a rule answers about a record before the night.
using RecordTest = bool (*)(const PlayerRecord&);

// How sure the night is, before it runs, to write one of its files for a record.
enum class WriteChance : std::uint8_t { kNever, kByTheDraws, kCertain };

// Which of the night's files a rule writes for a record, and when, as the check asks it before
// the night: the personal news and the raid's lines are those of the record's player number. The
// tests are asked of the record as the player file holds it, so they are the rule's own guard as
// far as the rules before it leave what the guard looks at alone (a test of the table holds them
// to what the rule then writes: tests/rules/rule_writes.hpp).
struct RuleWrites {
  NightFile file = NightFile::kNone;  // kNone: the rule writes none of the night's files
  RecordTest certainFor = nullptr;    // the rule writes the file for the record whatever the draws
  RecordTest possibleFor = nullptr;   // it may, by the draws (none: only where it is certain)

  WriteChance chanceFor(const PlayerRecord& record) const;
};

struct NightlyRuleRow {
  std::string_view name;
  NightlyRule apply;
  RuleWrites writes = {};
};

// The rules in the order they meet every record. Each one sees the record as the rules before it
// left it.
std::span<const NightlyRuleRow> nightlyRules();

// Runs every rule of the table, in its order, on the night's record.
void applyNightlyRules(Night& night);

// The surest of the rows that write a file of that kind for the record: what the check grades the
// file by, without naming a rule.
WriteChance nightWrites(NightFile file, const PlayerRecord& record);

}  // namespace ghetto
