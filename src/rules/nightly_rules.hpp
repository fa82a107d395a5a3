#pragma once

#include <span>
#include <string_view>

#include "rules/night.hpp"

namespace ghetto {

// Every nightly rule has this one signature: it tests its own conditions, changes the working
// record and writes what it tells.
using NightlyRule = void (*)(Night&);

struct NightlyRuleRow {
  std::string_view name;
  NightlyRule apply;
};

// The rules in the order they meet every record. Each one sees the record as the rules before it
// left it.
std::span<const NightlyRuleRow> nightlyRules();

// Runs every rule of the table, in its order, on the night's record.
void applyNightlyRules(Night& night);

}  // namespace ghetto
