#include "rules/nightly_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/extended_text.hpp"
#include "data/night_files.hpp"
#include "data/real6.hpp"
#include "rules/rule_night.hpp"
#include "rules/rule_writes.hpp"
#include "rules/safe_interest.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::human;
using testing::npc;

constexpr std::int16_t kUnsetLevelCode = -7;

// A console and a clock that let the test look at the night just before each call reaches the
// recording double behind them.
class WatchedConsole final : public Console {
 public:
  WatchedConsole(Console& inner, std::function<void()> look)
      : inner_(inner), look_(std::move(look)) {}
  void clearScreen() override {
    look_();
    inner_.clearScreen();
  }
  void setColor(int value) override {
    look_();
    inner_.setColor(value);
  }
  void write(std::string_view text) override {
    look_();
    inner_.write(text);
  }
  void endLine() override {
    look_();
    inner_.endLine();
  }
  void bell() override {
    look_();
    inner_.bell();
  }
  void pause(int milliseconds) override {
    look_();
    inner_.pause(milliseconds);
  }

 private:
  Console& inner_;
  std::function<void()> look_;
};

class WatchedClock final : public Clock {
 public:
  WatchedClock(Clock& inner, std::function<void()> look) : inner_(inner), look_(std::move(look)) {}
  CalendarDate today() override {
    look_();
    return inner_.today();
  }
  TimeOfDay timeOfDay() override {
    look_();
    return inner_.timeOfDay();
  }

 private:
  Clock& inner_;
  std::function<void()> look_;
};

// Runs the table on one record and notes, each time the night touches the console, the clock or
// the generator, which rules have left their mark by then: a line or a draw of their own, or a
// field that only they set. A rule whose mark shows up first at a later look than another's ran
// after it.
class NightlyRulesTable : public testing::GameFixture {
 protected:
  // The marks the rows leave, by the row's name, as far as the night has come. A row this test has
  // no mark for (a rule added since, which its own test holds) is left out of the order it checks.
  std::map<std::string, bool> marks() const {
    const std::string& shown = console.plain();
    const auto drew = [this](const std::string& entry) {
      return std::find(random.log.begin(), random.log.end(), entry) != random.log.end();
    };
    return {
        {"lounge raid", shown.find("The Cops raided") != std::string::npos},
        {"upkeep A", record_.dailyFlag491() == 0},
        {"boss reign", shown.find("Paying Roveda Boss") != std::string::npos},
        {"safe interest", shown.find("collected [") != std::string::npos},
        {"level code", record_.levelCode() != kUnsetLevelCode},
        {"thief", drew("random 50")},
        {"prostitute", drew("random 6")},
        {"upkeep B", record_.dailyValue488() == -100},
        {"NPC upkeep", shown.find("Updating [") != std::string::npos},
    };
  }

  void look() {
    const std::map<std::string, bool> now = marks();
    std::vector<std::string> fresh;
    for (const NightlyRuleRow& row : nightlyRules()) {
      const std::string name(row.name);
      const auto mark = now.find(name);
      if (!seen_.count(name) && mark != now.end() && mark->second) fresh.push_back(name);
    }
    for (const std::string& name : fresh) seen_.insert(name);
    if (!fresh.empty()) looks_.push_back(fresh);
  }

  // The rules as their marks showed up, one list for each look that saw a new one.
  std::vector<std::vector<std::string>> runTable(const PlayerRecord& record, int roll) {
    record_ = record;
    record_.setDailyFlag491(1);
    record_.setDailyValue488(77);
    record_.setLevelCode(kUnsetLevelCode);
    random.onDraw = [this] { look(); };
    random.onReseed = [this] { look(); };
    WatchedConsole watchedConsole(console, [this] { look(); });
    WatchedClock watchedClock(clock, [this] { look(); });
    Services watched{watchedConsole, watchedClock, files, random};
    testing::RuleNight(watched).run(applyNightlyRules, record_, roll);
    look();
    return looks_;
  }

  std::vector<std::vector<std::string>> tableNames(const std::set<std::string>& leftOut) const {
    const std::map<std::string, bool> known = marks();
    std::vector<std::vector<std::string>> names;
    for (const NightlyRuleRow& row : nightlyRules()) {
      const std::string name(row.name);
      if (!leftOut.count(name) && known.count(name)) names.push_back({name});
    }
    return names;
  }

 private:
  PlayerRecord record_;
  std::set<std::string> seen_;
  std::vector<std::vector<std::string>> looks_;
};

// Every mark is a row's: a renamed or dropped row is not left out unseen.
TEST_F(NightlyRulesTable, EveryMarkNamesARowOfTheTable) {
  for (const auto& [name, mark] : marks()) {
    EXPECT_TRUE(std::any_of(nightlyRules().begin(), nightlyRules().end(),
                            [&](const NightlyRuleRow& row) { return row.name == name; }))
        << name;
  }
}

// The rows' order itself is the night's, byte for byte: the golden nights and the pass's own test
// of every rule hold it. Here: the rules run exactly as the rows list them, each once.
TEST_F(NightlyRulesTable, TheRulesMeetAHumanBossInTheOrderOfTheRows) {
  // A boss on a 5 with gold, a thief and a prostitute: every rule but the NPC step acts.
  PlayerRecord vito = human("Vito", 7);
  vito.setIsBoss(1);
  vito.setSafeGold(narrow(1000));
  vito.setLevel(3);
  vito.setThiefDaysLeft(5);
  vito.setHasProstitute(1);
  vito.setProstituteNightsLeft(5);

  EXPECT_EQ(runTable(vito, 5), tableNames({"NPC upkeep"}));
}

TEST_F(NightlyRulesTable, TheNpcStepComesAfterEveryOtherRuleOfItsRecord) {
  PlayerRecord ace = npc("Ace", -9);
  ace.setLevel(1);
  const std::vector<std::vector<std::string>> looks = runTable(ace, 1);
  // Upkeep A, the level code and upkeep B leave their fields before the NPC's first line.
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_EQ(looks[0], (std::vector<std::string>{"upkeep A", "level code", "upkeep B"}));
  EXPECT_EQ(looks[1], (std::vector<std::string>{"NPC upkeep"}));
}

// The raid, the interest and the NPC step each test their own conditions when the table runs
// them all; every other record passes through them untouched.
TEST_F(NightlyRulesTable, EachRuleKeepsToItsOwnConditions) {
  const struct {
    const char* label;
    const char* kind;
    bool boss;
    int roll;
    bool raided;
    bool paid;
    bool npcStep;
  } cases[] = {
      {"human boss on a 4", "HUMAN", true, 4, true, true, false},
      {"human boss on a 3", "HUMAN", true, 3, false, true, false},
      {"human on a 5", "HUMAN", false, 5, false, true, false},
      {"NPC boss on a 5", "NPC", true, 5, true, false, true},
      {"NPC on a 1", "NPC", false, 1, false, false, true},
      {"small letters on a 5", "npc", true, 5, true, false, false},
      {"empty kind", "", false, 2, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    console.clear();
    PlayerRecord record = human("Vito", 7);
    record.setKind(c.kind);
    record.setIsBoss(c.boss);
    record.setSafeGold(narrow(1000));
    record.setLevel(5);  // no promotion, so the town news is not needed
    record.setHumanRoll(0);
    testing::applyRule(applyNightlyRules, record, services, c.roll);

    const std::string& shown = console.plain();
    EXPECT_EQ(shown.find("The Cops raided") != std::string::npos, c.raided);
    EXPECT_EQ(shown.find("collected [") != std::string::npos, c.paid);
    EXPECT_EQ(shown.find("Updating [") != std::string::npos, c.npcStep);
    // The upkeep's human values go to every record that is not exactly an NPC.
    EXPECT_EQ(record.humanRoll(), c.npcStep ? 0 : c.roll);
  }
}

// Records that meet each rule's guard, or just miss it.
std::vector<PlayerRecord> recordsForEveryGuard() {
  std::vector<PlayerRecord> records;
  const auto add = [&](PlayerRecord record, const std::function<void(PlayerRecord&)>& set) {
    record.setKills(0);
    record.setScore(0);
    record.setLevel(1);
    set(record);
    records.push_back(record);
  };
  const auto plain = [](PlayerRecord&) {};
  add(testing::human("Plain", 1), plain);
  add(testing::npc("Plain", 2), plain);
  PlayerRecord odd = testing::human("Odd", 3);
  odd.setKind("npc");
  add(odd, [](PlayerRecord& r) {
    r.setIsBoss(1);
    r.setSafeGold(narrow(1000));
  });
  add(testing::human("Saver", 4), [](PlayerRecord& r) { r.setSafeGold(narrow(1000)); });
  add(testing::human("Dust", 5), [](PlayerRecord& r) { r.setSafeGold(real6FromText("1E-30")); });
  add(testing::human("Capped", 6), [](PlayerRecord& r) { r.setSafeGold(kGoldCap); });
  add(testing::human("Owing", 7), [](PlayerRecord& r) { r.setSafeGold(narrow(-1000)); });
  add(testing::npc("Saver", 8), [](PlayerRecord& r) { r.setSafeGold(narrow(1000)); });
  add(testing::human("Boss", 9), [](PlayerRecord& r) { r.setIsBoss(1); });
  add(testing::npc("Boss", 10), [](PlayerRecord& r) { r.setIsBoss(1); });
  for (const std::uint8_t days : {0, 1, 5}) {
    add(testing::human("Thief", 11), [&](PlayerRecord& r) { r.setThiefDaysLeft(days); });
    add(testing::human("Flag", 12), [&](PlayerRecord& r) {
      r.setThiefDaysLeft(days);
      r.setHasThief(1);
    });
  }
  for (const std::uint8_t nights : {0, 1, 5}) {
    for (const std::uint8_t hired : {0, 1}) {
      add(testing::human("Hooker", 13), [&](PlayerRecord& r) {
        r.setHasProstitute(hired);
        r.setProstituteNightsLeft(nights);
      });
    }
  }
  for (const std::int32_t score : {70, 80, 90, 98, 99, 300, 5000}) {
    for (const std::uint8_t level : {0, 1, 3, 4, 5}) {
      add(testing::npc("Climber", 14), [&](PlayerRecord& r) {
        r.setScore(score);
        r.setLevel(level);
      });
    }
  }
  // An NPC's thief adds kills before the NPC step: one that cannot be promoted at all.
  add(testing::npc("Topped", 16), [](PlayerRecord& r) {
    r.setLevel(5);
    r.setThiefDaysLeft(5);
  });
  add(testing::human("Everything", 17), [](PlayerRecord& r) {
    r.setIsBoss(1);
    r.setSafeGold(narrow(1000));
    r.setThiefDaysLeft(1);
    r.setHasProstitute(1);
    r.setProstituteNightsLeft(1);
  });
  return records;
}

// What each row tells the check before the night is what it then writes, on records that meet or
// just miss every guard.
TEST(NightlyRuleWritesTest, EachRowWritesWhatItTellsTheCheck) {
  testing::expectRowsWriteAsTheyTell(recordsForEveryGuard());
}

// The table's answer for a file is the surest of its rows' for that file.
TEST(NightlyRuleWritesTest, TheNightWritesTheSurestOfItsRows) {
  PlayerRecord everything = testing::human("Vito", 7);
  everything.setIsBoss(1);
  everything.setSafeGold(narrow(1000));
  everything.setThiefDaysLeft(1);
  EXPECT_EQ(nightWrites(NightFile::kPersonalNews, everything), WriteChance::kCertain);
  EXPECT_EQ(nightWrites(NightFile::kRaidLines, everything), WriteChance::kByTheDraws);
  EXPECT_EQ(nightWrites(NightFile::kTownNews, everything), WriteChance::kNever);
  EXPECT_EQ(nightWrites(NightFile::kWall, everything), WriteChance::kNever);

  PlayerRecord near = testing::npc("Near", 3);
  near.setScore(90);
  near.setKills(0);
  near.setLevel(1);
  EXPECT_EQ(nightWrites(NightFile::kPersonalNews, near), WriteChance::kNever);
  EXPECT_EQ(nightWrites(NightFile::kTownNews, near), WriteChance::kByTheDraws);
  near.setScore(99);
  EXPECT_EQ(nightWrites(NightFile::kTownNews, near), WriteChance::kCertain);
}

}  // namespace
}  // namespace ghetto
