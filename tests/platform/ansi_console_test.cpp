#include "platform/ansi_console.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/extended_text.hpp"
#include "pass/pass_screen.hpp"
#include "rules/boss_reign.hpp"
#include "rules/npc_upkeep.hpp"
#include "rules/rule_night.hpp"
#include "rules/safe_interest.hpp"
#include "support/game_fixture.hpp"
#include "text/color_writer.hpp"

namespace ghetto {
namespace {

// The ANSI console over an output that keeps each send apart, and a timeline of the bytes and
// the waits as the terminal would see them. Sends what it holds when it goes, as a host console
// does.
class SentOutput : public AnsiConsole {
 public:
  ~SentOutput() override { flush(); }

  std::vector<std::string> sends;
  std::string timeline;
  // Runs inside every send, as a stop that interrupts the write would.
  std::function<void()> duringSend;

 private:
  void emit(std::string_view bytes) override {
    sends.emplace_back(bytes);
    timeline += bytes;
    if (duringSend) duringSend();
  }
  void wait(int milliseconds) override {
    timeline += "{wait " + std::to_string(milliseconds) + "}";
  }
};

// What the terminal got when every call went out at once: the timeline every held line must
// match.
class EveryCallAtOnce final : public SentOutput {
 public:
  void clearScreen() override {
    SentOutput::clearScreen();
    flush();
  }
  void setColor(int value) override {
    SentOutput::setColor(value);
    flush();
  }
  void write(std::string_view text) override {
    SentOutput::write(text);
    flush();
  }
  void bell() override {
    SentOutput::bell();
    flush();
  }
};

// A part of the night's screen, shown through the real rules and screens on a game in memory.
struct Scene {
  const char* label;
  std::function<void(Services&)> show;
  std::size_t sends;  // one a line
  friend void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.label; }
};

PlayerRecord withGold(PlayerRecord record, const char* gold) {
  record.setSafeGold(real6FromText(gold));
  return record;
}

const Scene kScenes[] = {
    {"TreasuryNotice",
     [](Services& services) {
       PlayerRecord record = withGold(testing::human("Vito", 12), "1000");
       testing::applyRule(applySafeInterest, record, services);
     },
     2},
    // Announced, its interest, then four promotions: six lines.
    {"NpcPromotedFourTimes",
     [](Services& services) {
       PlayerRecord record = withGold(testing::npc("Ace", 9), "5000");
       record.setScore(5000);
       testing::applyRule(applyNpcUpkeep, record, services);
       EXPECT_EQ(record.level(), 5);
     },
     6},
    {"BossOnTop",
     [](Services& services) {
       PlayerRecord record = testing::human("Vito", 7);
       record.setIsBoss(1);
       testing::applyRule(applyBossReign, record, services);
     },
     3},
    {"StartScreen", [](Services& services) { showStartScreen(services.console, services.clock); },
     6},
    // The cleared screen and the three bells go with the line.
    {"OpenErrorScreen", [](Services& services) { showOpenError(services.console); }, 1},
    {"ClosingLines", [](Services& services) { showClosingLines(services.console); }, 2},
};

class HeldLineTest : public ::testing::TestWithParam<Scene> {
 protected:
  // The scene on a fresh game in memory, shown on the console given.
  void show(Console& shown) const {
    testing::MemoryFileSystem files;
    files.addDirectory(testing::kDataDir);
    files.addFile(std::string(testing::kGameDir) + "/bionews.dat", "");
    testing::FixedClock clock;
    testing::ScriptedRandom random;
    Services services{shown, clock, files, random};
    GetParam().show(services);
  }
};

TEST_P(HeldLineTest, EachLineIsOneSendWithTheBytesAndWaitsOfEveryCallAtOnce) {
  EveryCallAtOnce before;
  show(before);
  SentOutput held;
  show(held);

  EXPECT_EQ(held.timeline, before.timeline);
  EXPECT_GT(before.sends.size(), held.sends.size());
  ASSERT_EQ(held.sends.size(), GetParam().sends) << held.timeline;
  for (const std::string& sent : held.sends) {
    EXPECT_EQ(sent.find('\n'), sent.size() - 1) << "one whole line: " << sent;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, HeldLineTest, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(AnsiConsoleTest, NothingIsSentBeforeTheLineEndsAPauseComesOrItIsFlushed) {
  SentOutput console;
  console.clearScreen();
  console.setColor(20);
  console.write("Hi");
  console.bell();
  EXPECT_TRUE(console.sends.empty());

  console.pause(5);  // mid-line: what is held goes first
  console.write("there");
  console.flush();
  console.flush();  // nothing held: no call at all
  console.pause(1);
  console.setColor(3);
  console.endLine();
  EXPECT_EQ(console.sends, (std::vector<std::string>{"\x1b[2J\x1b[H\x1b[5m\x1b[31mHi\x07", "there",
                                                     "\x1b[25m\x1b[36m\n"}));
  EXPECT_EQ(console.timeline,
            "\x1b[2J\x1b[H\x1b[5m\x1b[31mHi\x07{wait 5}there{wait 1}\x1b[25m\x1b[36m\n");
}

// Game text may be longer than the room the line is held in: what was held goes first, then the
// text, then the rest of the line, in their order.
TEST(AnsiConsoleTest, TextLongerThanTheHeldRoomKeepsItsOrder) {
  const std::string longText(10000, 'x');
  const std::string nearlyFull(4000, 'y');
  SentOutput console;
  console.write("ab");
  console.write(longText);
  console.write(nearlyFull);
  console.write(std::string(200, 'z'));  // no room beside the 4,000
  console.endLine();
  EXPECT_EQ(console.sends,
            (std::vector<std::string>{"ab", longText, nearlyFull, std::string(200, 'z') + "\n"}));
}

TEST(AnsiConsoleTest, AStopSendsWhatIsHeldOnceAndCutsASendUnderWayShort) {
  SentOutput console;
  console.setColor(2);
  console.write("held");
  console.sendHeldOnStop();
  console.sendHeldOnStop();
  EXPECT_EQ(console.sends, (std::vector<std::string>{"\x1b[32mheld"}));

  console.write("line");
  console.duringSend = [&] { console.sendHeldOnStop(); };
  console.endLine();
  EXPECT_EQ(console.sends, (std::vector<std::string>{"\x1b[32mheld", "line\n"}))
      << "a stop during a send adds nothing of its own";
}

}  // namespace
}  // namespace ghetto
