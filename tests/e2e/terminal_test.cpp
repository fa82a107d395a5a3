// Runs the real executable in a real terminal of 80 by 25 (a tmux pane) and reads the screen back
// with its colors, the way a person at the board's console sees it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "data/player_record.hpp"
#include "support/game_fixture.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What a shell command printed on standard output.
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

bool tmuxInstalled() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// The foreground of a stretch of screen, as the SGR code the terminal was given: 30-37 and
// 90-97, 39 for the terminal's own color; "5;" in front when it blinks.
struct Attributes {
  int foreground = 39;
  bool blink = false;
  std::string text() const { return (blink ? "5;" : "") + std::to_string(foreground); }
};

void applySgr(const std::string& parameters, Attributes& attributes) {
  std::vector<int> codes;
  std::stringstream in(parameters);
  std::string item;
  while (std::getline(in, item, ';')) codes.push_back(item.empty() ? 0 : std::stoi(item));
  if (codes.empty()) codes.push_back(0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) {
      attributes = Attributes{};
    } else if (code == 5) {
      attributes.blink = true;
    } else if (code == 25) {
      attributes.blink = false;
    } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97) || code == 39) {
      attributes.foreground = code;
    } else if (code == 38 && i + 2 < codes.size() && codes[i + 1] == 5) {
      // An indexed color: the first sixteen are the same colors as 30-37 and 90-97.
      const int index = codes[i + 2];
      if (index < 8) attributes.foreground = 30 + index;
      if (index >= 8 && index < 16) attributes.foreground = 90 + index - 8;
      i += 2;
    } else if ((code == 38 || code == 48) && i + 1 < codes.size()) {
      i += codes[i + 1] == 5 ? 2 : 4;  // indexed or direct color: the values are skipped
    }
  }
}

// The captured screen, one string per row, each stretch of text preceded by its attributes in
// braces: "{95}Running maintenance on{97} VREKs ". The color carries from row to row, as the
// terminal keeps it; a row starts with its color whenever it holds text.
std::vector<std::string> colorRuns(const std::string& capture) {
  std::vector<std::string> rows;
  Attributes current;
  std::string row;
  std::string shownAs;  // the attributes of the last stretch written into this row
  for (std::size_t i = 0; i < capture.size(); ++i) {
    const char c = capture[i];
    if (c == '\n') {
      rows.push_back(row);
      row.clear();
      shownAs.clear();
    } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) ++end;
      if (end < capture.size() && capture[end] == 'm') {
        applySgr(capture.substr(i + 2, end - i - 2), current);
      }
      i = end;
    } else {
      if (shownAs != current.text()) {
        shownAs = current.text();
        row += "{" + shownAs + "}";
      }
      row += c;
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

std::string withoutEscapes(const std::string& capture) {
  std::string plain;
  for (std::size_t i = 0; i < capture.size(); ++i) {
    if (capture[i] == '\x1b') {
      while (i < capture.size() && !(capture[i] >= 0x40 && capture[i] <= 0x7e && capture[i] != '['))
        ++i;
      continue;
    }
    plain += capture[i];
  }
  return plain;
}

struct TerminalRun {
  int exitCode = -1;
  bool finished = false;
  std::string capture;  // the pane with its SGR escapes, as tmux renders it
};

// A tmux server of its own on a private socket, so that nothing the test does reaches a person's
// tmux sessions, and nothing of theirs affects the test.
class Terminal {
 public:
  Terminal() : socket_("ghetto-terminal-" + std::to_string(::getpid())) {}
  ~Terminal() { std::system((tmux() + " kill-server >/dev/null 2>&1").c_str()); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Runs the program in the game directory in an 80 by 25 pane and captures the pane once the
  // program has ended. The pane stays open after the program so that it can still be read.
  TerminalRun run(const std::string& directory, const std::string& program) {
    TempDir scratch;
    const std::string exitFile = (scratch / "exit").string();
    const std::string inPane = "cd " + quoted(directory) +
                               " && env TERM=xterm-256color LC_ALL=C.UTF-8 LANG=C.UTF-8 " +
                               quoted(program) + "; echo $? >" + quoted(exitFile) + "; " + tmux() +
                               " wait-for -S done; sleep 600";
    TerminalRun result;
    const std::string start =
        tmux() + " new-session -d -x 80 -y 25 -c " + quoted(directory) + " " + quoted(inPane);
    if (std::system(start.c_str()) != 0) return result;
    // Signalling before anyone waits is remembered, so the wait cannot miss the end.
    result.finished = std::system(("timeout 60 " + tmux() + " wait-for done").c_str()) == 0;
    result.capture = commandOutput(tmux() + " capture-pane -p -e");
    const std::string code = scratch.read("exit");
    if (code != "<missing>") result.exitCode = std::stoi(code);
    return result;
  }

 private:
  std::string tmux() const {
    return "env LC_ALL=C.UTF-8 TERM=xterm-256color tmux -u -f /dev/null -L " + socket_;
  }
  std::string socket_;
};

// A boss whose name holds bytes that are pictures in the PC character set, among them an escape
// that must show as a picture and leave the terminal alone.
const std::string kBossName = "\x01\xB0\xDB Ace\x1B[2J\x1B[31m\x07";
const std::string kBossNameShown = "☺░█ Ace←[2J←[31m•";

TEST(TerminalTest, APassLooksRightOnAnEightyByTwentyFiveTerminal) {
  if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed; the terminal test needs it";

  TempDir game;
  PlayerRecord boss = testing::human(kBossName, 7);
  boss.setIsBoss(1);
  boss.setBossDays(41);
  // No boss.dat: the boss keeps the title, so the days-on-top line always shows. The other
  // records have no gold, no thief and no prostitute, so they show nothing.
  game.write("data/ghetto.dat", testing::recordBytes({testing::human("Quiet One", 1), boss,
                                                      testing::human("Quiet Two", 2)}));
  game.write("ghettime.dat", "0\r\n");

  Terminal terminal;
  const TerminalRun run = terminal.run(game.path().string(), GHETTO_EXECUTABLE);
  std::cout << "The screen as captured:\n" << withoutEscapes(run.capture) << std::flush;
  ASSERT_TRUE(run.finished) << "the program did not end within 60 seconds";
  EXPECT_EQ(run.exitCode, 0);

  // tmux leaves out the blanks at the end of a row, so the banner's closing blank is not there.
  std::vector<std::string> expected = {
      "{95}Running maintenance on{97} VREKs {95}on [{94}" + testing::todaySlashDate() + "{95}]",
      "",
      "{93}Scrubbing the alley and sidewalks...",
      "",
      "{91}Collecting {96}taxes {91}for the boSS..",
      "{92}calculating [{97}five{32}] percent interest {92}on gold..",
  };
  const std::vector<std::string> rows = colorRuns(run.capture);
  // The police raid the boss's lounge on two nights in five; either night is right.
  const std::string raid =
      "{92}The Cops raided the lounge and evicted boss [{97}" + kBossNameShown + "{92}].";
  if (rows.size() > expected.size() && rows[expected.size()] == raid) expected.push_back(raid);
  for (const std::string& row : std::vector<std::string>{
           "",
           "{94}Paying Roveda Boss [{93}" + kBossNameShown +
               "{94}] {32}[{95}42{32}] {94}days on top.",
           "",
           "{96}Done!",
           "{97}The ROVEDA is ready for Bussiness.",
       }) {
    expected.push_back(row);
  }
  while (expected.size() < 25) expected.push_back("");

  ASSERT_EQ(rows.size(), expected.size()) << run.capture;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], expected[i]) << "row " << i;
  }
}

}  // namespace
}  // namespace ghetto
