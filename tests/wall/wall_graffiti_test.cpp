#include "wall/wall_graffiti.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "data/extended_text.hpp"
#include "doubles/faulty_file_system.hpp"
#include "pass/maintenance_pass.hpp"
#include "platform/runtime_error.hpp"
#include "support/game_fixture.hpp"
#include "wall/wall_record.hpp"

namespace ghetto::testing {
namespace {

// The wall lies in the game directory itself, the other two files in the data directory;
// WallFileTest relies on that difference.
const std::string kWallPath = std::string(kGameDir) + "/wall.dat";
const std::string kOneLinerPath = std::string(kDataDir) + "/1line.dat";
const std::string kPlayerPath = std::string(kDataDir) + "/ghetto.dat";
// clockDateText of the fixture's clock, 21:07 on 5 March 2024.
const std::string kStamp = "`99`$:`907 PM ON 03`$-`905`$-`92024";

// "line 1" CR LF ... "line <count>" CR LF.
std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

std::vector<WallRecord> parseWall(const std::string& bytes) {
  // The division drops an incomplete tail: with entries of 184 bytes, 200 bytes give one entry.
  std::vector<WallRecord> entries(bytes.size() / WallRecord::kSize);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * WallRecord::kSize),
                WallRecord::kSize, entries[i].bytes.begin());
  }
  return entries;
}

std::string entryBytes(const WallRecord& entry) {
  return std::string(entry.bytes.begin(), entry.bytes.end());
}

// The author is passed complete with its color codes and colon. The stamp is fixed, so the result
// fits only runs under the fixture's unchanged clock.
WallRecord expectedEntry(const std::string& author, const std::string& oneLiner) {
  WallRecord entry;
  entry.setFlag(1);
  entry.setAuthor(author);
  entry.setStamp(kStamp);
  entry.setOneLiner(oneLiner);
  return entry;
}

// One draw of 1 to 5 decides, without a reseed of its own: 4 and 5 put up an entry.
TEST(WallEntryDrawn, TwoStartRollsInFivePutUpAnEntry) {
  // Draws 0 to 4 stand for rolls 1 to 5, so 3 is the first draw that puts up an entry.
  for (int draw = 0; draw < 5; ++draw) {
    SCOPED_TRACE(draw);
    ScriptedRandom random({draw});
    EXPECT_EQ(wallEntryDrawn(random), draw >= 3);
    EXPECT_EQ(random.log, (std::vector<std::string>{"random 5"}));
  }
}

class WallGraffitiTest : public GameFixture {
 protected:
  // Two players, only the second signs; six one-liners; an empty wall.
  void setUpGame() {
    writePlayers({human("Al", 1), npc("Vinnie", -3)});
    files.addFile(kOneLinerPath, numberedLines(6));
    files.addFile(kWallPath, "");
  }
  // Runs the step and checks what holds in every case that uses it: no exception, nothing on the
  // console and no file left open.
  void run() {
    EXPECT_NO_THROW(writeWallGraffiti(services));
    EXPECT_EQ(console.transcript(), "");
    EXPECT_EQ(files.openFiles(), 0);
  }
  std::string wall() const { return fileText(kWallPath); }
};

TEST_F(WallGraffitiTest, AppendsOneEntrySignedByThePickedPlayer) {
  setUpGame();
  random.draws = {1, 4};  // record 2, line 5
  run();

  EXPECT_EQ(wall(), entryBytes(expectedEntry("`0Vinnie`9:", "line 5")));
  // Each draw has a reseed before it. The first range is the number of player records; the second
  // is 217 even though the stock has six lines.
  EXPECT_EQ(random.log, (std::vector<std::string>{"reseed", "random 2", "reseed", "random 217"}));
  EXPECT_FALSE(random.outOfRange);
  // Every file it opened is closed again; the player file is opened for reading only.
  const auto& log = files.log();
  for (const std::string& path : {kPlayerPath, kOneLinerPath, kWallPath}) {
    EXPECT_EQ(std::count(log.begin(), log.end(), "open " + path), 1) << path;
    EXPECT_EQ(std::count(log.begin(), log.end(), "close " + path), 1) << path;
  }
  // The search at position 0 is a prefix test. A single write means the entry reaches the wall in
  // one piece.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& e) { return e.rfind("write ", 0) == 0; }),
            1);
  EXPECT_EQ(fileText(kPlayerPath), recordBytes({human("Al", 1), npc("Vinnie", -3)}));
}

struct PickCase {
  const char* label;
  // One record is made for each number, named P0, P1 and so on; how many there are is the range of
  // the pick draws.
  std::vector<std::int16_t> playerNumbers;
  std::deque<int> draws;  // the picks' draws, then the line's
  int chosen;             // index of the signing record, -1 for none
  // Player draws made before the step stops, from 1 to 3.
  int picks;
};

// Failure messages show the label instead of a dump of the struct's bytes.
void PrintTo(const PickCase& c, std::ostream* os) {
  *os << c.label;
}

class WallPickTest : public WallGraffitiTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(WallPickTest, StopsAtTheFirstNegativePlayerNumberWithinThreePicks) {
  const PickCase& c = GetParam();
  std::vector<PlayerRecord> players;
  for (std::size_t i = 0; i < c.playerNumbers.size(); ++i) {
    players.push_back(human("P" + std::to_string(i), c.playerNumbers[i]));
  }
  writePlayers(players);
  files.addFile(kOneLinerPath, numberedLines(6));
  files.addFile(kWallPath, "");
  random.draws = c.draws;
  run();

  std::vector<std::string> expectedLog;
  const std::string range = "random " + std::to_string(c.playerNumbers.size());
  // ThirdPick draws 0, 2 and 1, which hit the numbers 5, 7 and -1. That logs three pairs of
  // "reseed" and "random 3", then the pair for the line, and P1 signs.
  for (int i = 0; i < c.picks; ++i) {
    expectedLog.push_back("reseed");
    expectedLog.push_back(range);
  }
  // Without a signer the line is not drawn, so the last value of such a script stays unused.
  if (c.chosen >= 0) {
    expectedLog.push_back("reseed");
    expectedLog.push_back("random 217");
    EXPECT_EQ(wall(),
              entryBytes(expectedEntry("`0P" + std::to_string(c.chosen) + "`9:", "line 1")));
  } else {
    EXPECT_EQ(wall(), "");
  }
  EXPECT_EQ(random.log, expectedLog);
}

// In NegativeNotDrawn the picks 0, 0 and 2 hit 5, 5 and 7: a repeated record uses up a pick like
// any other. SingleNegativeRecord has the lowest 16-bit number and stops after one pick, while a
// number of zero does not sign.
INSTANTIATE_TEST_SUITE_P(
    Picks, WallPickTest,
    ::testing::Values(PickCase{"FirstPick", {5, -1, 7}, {1, 0}, 1, 1},
                      PickCase{"ThirdPick", {5, -1, 7}, {0, 2, 1, 0}, 1, 3},
                      PickCase{"NoNegativeNumber", {5, 0, 7}, {0, 1, 2, 0}, -1, 3},
                      PickCase{"NegativeNotDrawn", {5, -1, 7}, {0, 0, 2, 0}, -1, 3},
                      PickCase{"SingleNegativeRecord", {-32768}, {0, 0}, 0, 1},
                      PickCase{"ZeroIsNotNegative", {0}, {0, 0, 0}, -1, 3}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WallGraffitiTest, PlayerFileWithoutAWholeRecordGivesNoEntryAndNoDraw) {
  // The 633 bytes are less than a whole record. Their bits are all ones, so a fragment wrongly
  // taken for a record would have a negative number and could sign.
  for (const std::string& bytes : {std::string(), std::string(633, '\xFF')}) {
    SCOPED_TRACE(bytes.size());
    files.addFile(kPlayerPath, bytes);
    files.addFile(kOneLinerPath, numberedLines(6));
    files.addFile(kWallPath, "");
    // Both rounds share one fixture, so the log has to start empty for each.
    random.log.clear();
    run();
    EXPECT_EQ(wall(), "");
    EXPECT_TRUE(random.log.empty());
  }
}

TEST_F(WallGraffitiTest, PicksReachRecordsBeyond32767) {
  // The last record has index 32769, above 32767, the largest signed 16-bit value. It is the only
  // one with a negative number, so an index that wrapped or was cut short could not produce the
  // expected entry.
  constexpr std::size_t kCount = 32770;
  const PlayerRecord positive = human("Nobody", 4);
  std::string bytes;
  bytes.reserve(kCount * PlayerRecord::kSize);
  for (std::size_t i = 0; i + 1 < kCount; ++i) {
    bytes.append(positive.bytes.begin(), positive.bytes.end());
  }
  const PlayerRecord last = npc("Far Out", -9);
  bytes.append(last.bytes.begin(), last.bytes.end());
  files.addFile(kPlayerPath, bytes);
  files.addFile(kOneLinerPath, numberedLines(6));
  files.addFile(kWallPath, "");
  random.draws = {32769, 0};
  run();

  EXPECT_EQ(random.ranges.front(), 32770);
  EXPECT_FALSE(random.outOfRange);
  EXPECT_EQ(wall(), entryBytes(expectedEntry("`0Far Out`9:", "line 1")));
}

TEST_F(WallGraffitiTest, AuthorIsCutAtSixtyCharacters) {
  struct Case {
    std::size_t nameLength;
    std::string tail;  // what follows the name's characters that survive
    std::size_t nameKept;
  };
  // The color code before the name takes 2 characters and the tail 3, so a name of 55 just fits: 2
  // + 55 + 3 = 60. At 56 the colon is lost, at 57 the digit too, and at 58 the whole tail; longer
  // names lose their own end.
  const Case cases[] = {{55, "`9:", 55}, {56, "`9", 56}, {57, "`", 57},
                        {58, "", 58},    {59, "", 58},   {62, "", 58}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameLength);
    std::string name;
    for (std::size_t i = 0; i < c.nameLength; ++i) name += static_cast<char>('a' + i % 26);
    writePlayers({human(name, -1)});
    files.addFile(kOneLinerPath, numberedLines(1));
    files.addFile(kWallPath, "");
    // One record and one line leave 0 as the only draw of each kind that can give an entry.
    run();
    const std::vector<WallRecord> entries = parseWall(wall());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].author(), "`0" + name.substr(0, c.nameKept) + c.tail);
    // The byte after the flag holds the author's length, which must be the cut one: 57 + 5 = 62 is
    // stored as 60.
    EXPECT_EQ(entries[0].bytes[1], std::min<std::size_t>(c.nameLength + 5, 60));
  }
}

struct OneLinerCase {
  const char* label;
  std::string contents;  // "<missing>" for no file
  // Counts from 1; the test queues one less, after a 0 that picks the only player.
  int drawnLine;         // j
  bool written;
  std::string oneLiner;
};

void PrintTo(const OneLinerCase& c, std::ostream* os) {
  *os << c.label;
}

class WallOneLinerTest : public WallGraffitiTest,
                         public ::testing::WithParamInterface<OneLinerCase> {};

TEST_P(WallOneLinerTest, TakesLineJAsItStandsOrWritesNothing) {
  const OneLinerCase& c = GetParam();
  writePlayers({npc("Vinnie", -3)});
  if (c.contents != "<missing>") files.addFile(kOneLinerPath, c.contents);
  files.addFile(kWallPath, "");
  random.draws = {0, c.drawnLine - 1};
  run();

  if (c.written) {
    EXPECT_EQ(wall(), entryBytes(expectedEntry("`0Vinnie`9:", c.oneLiner)));
  } else {
    EXPECT_EQ(wall(), "");
  }
}

// The x part is longer than the 70 characters kept, so no y may show up on the wall, neither in
// the cut line nor as a line of its own.
const std::string kLong = std::string(75, 'x') + std::string(125, 'y');

// A line ends at CR or CR LF, a lone LF is part of the text, and character 26 ends the stock. An
// empty line still gives an entry, whereas a line past the end gives none. For the MiB limit of
// 1,048,576 bytes, the first long line with its CR LF takes 1,048,570, and "next" with its own
// fills the last 6. In the other case the long line and its CR LF fill the limit exactly, so
// "next" starts just beyond it.
INSTANTIATE_TEST_SUITE_P(
    Lines, WallOneLinerTest,
    ::testing::Values(
        OneLinerCase{"Missing", "<missing>", 1, false, ""}, OneLinerCase{"Empty", "", 1, false, ""},
        OneLinerCase{"ShorterThanTheDraw", numberedLines(3), 4, false, ""},
        OneLinerCase{"LastLineOfAShortFile", numberedLines(3), 3, true, "line 3"},
        OneLinerCase{"EmptyLineIsALine", "a\r\n\r\nc\r\n", 2, true, ""},
        OneLinerCase{"LastLineWithoutLineEnd", "a\r\nb", 2, true, "b"},
        OneLinerCase{"LongLineCutToSeventy", kLong + "\r\nnext\r\n", 1, true, std::string(70, 'x')},
        OneLinerCase{"RestOfALongLineIsSkipped", kLong + "\r\nnext\r\n", 2, true, "next"},
        // The stock is read as far as its first MiB: a line that ends there is read, one after
        // it is not.
        OneLinerCase{"ALineEndingAtTheFirstMebibyte",
                     std::string((1 << 20) - 8, 'x') + "\r\nnext\r\n", 2, true, "next"},
        OneLinerCase{"ALineBeyondTheFirstMebibyte",
                     std::string((1 << 20) - 2, 'x') + "\r\nnext\r\n", 2, false, ""},
        OneLinerCase{"CarriageReturnAloneEndsALine", "a\rb\rc", 2, true, "b"},
        OneLinerCase{"LineFeedAloneEndsNothing", "a\nb\nc\r\nd\r\n", 1, true, "a\nb\nc"},
        OneLinerCase{"LineFeedOnlyFileIsOneLine", "a\nb\nc\n", 2, false, ""},
        OneLinerCase{"TextEndsAtCharacter26",
                     "a\r\nb\r\n\x1A"
                     "c\r\n",
                     3, false, ""},
        OneLinerCase{"LineBeforeCharacter26",
                     "a\r\nb\x1A"
                     "c\r\n",
                     2, true, "b"},
        OneLinerCase{"Line217OfMany", numberedLines(300), 217, true, "line 217"},
        OneLinerCase{"ColorCodesAndHighBytesUnchanged", "`%Hi \xB0\xFF`9!\r\n", 1, true,
                     "`%Hi \xB0\xFF`9!"}),
    [](const auto& info) { return std::string(info.param.label); });

struct WallFileCase {
  const char* label;
  std::string before;  // "<missing>" for none, "<dir>" for a directory of that name
  bool readOnly;
  std::size_t entryOffset;  // where the new entry lands, npos for none
};

void PrintTo(const WallFileCase& c, std::ostream* os) {
  *os << c.label;
}

class WallFileTest : public WallGraffitiTest, public ::testing::WithParamInterface<WallFileCase> {};

TEST_P(WallFileTest, AppendsAfterTheLastWholeEntryOfAnExistingWall) {
  const WallFileCase& c = GetParam();
  writePlayers({npc("Vinnie", -3)});
  files.addFile(kOneLinerPath, numberedLines(2));
  // The two marker strings are not contents: one makes a directory, the other leaves the path
  // without a file.
  if (c.before == "<dir>") {
    files.addDirectory(kWallPath);
  } else if (c.before != "<missing>") {
    files.addFile(kWallPath, c.before);
    if (c.readOnly) files.setReadOnly(kWallPath);
  }
  // A wall in the data directory is not the wall.
  files.addFile(std::string(kDataDir) + "/wall.dat", "");
  random.draws = {0, 1};
  run();

  EXPECT_EQ(fileText(std::string(kDataDir) + "/wall.dat"), "");
  // Where no entry is due, what stood at the path must be as it was, and a missing wall must not
  // have been created.
  if (c.entryOffset == std::string::npos) {
    if (c.before == "<dir>") {
      EXPECT_TRUE(files.isDirectory(kWallPath));
    } else {
      EXPECT_EQ(fileText(kWallPath), c.before);  // "<missing>" stays missing: never created
    }
    return;
  }
  const std::string after = wall();
  // With 200 bytes before, the entry lands at 184 and the wall ends at 368: the first entry
  // survives and the 16 odd bytes are gone.
  EXPECT_EQ(after.size(), c.entryOffset + WallRecord::kSize);
  EXPECT_EQ(after.substr(0, c.entryOffset), c.before.substr(0, c.entryOffset));
  EXPECT_EQ(after.substr(c.entryOffset), entryBytes(expectedEntry("`0Vinnie`9:", "line 2")));
}

// One entry is 184 bytes, so 368 is two whole ones. The filler is no valid entry, which shows that
// the old bytes are kept without regard to their meaning.
INSTANTIATE_TEST_SUITE_P(
    Walls, WallFileTest,
    ::testing::Values(WallFileCase{"Missing", "<missing>", false, std::string::npos},
                      WallFileCase{"Directory", "<dir>", false, std::string::npos},
                      WallFileCase{"ReadOnly", std::string(184, 'w'), true, std::string::npos},
                      WallFileCase{"Empty", "", false, 0},
                      WallFileCase{"IncompleteTailIsOverwritten", std::string(200, 'w'), false,
                                   184},
                      WallFileCase{"TwoEntries", std::string(368, 'w'), false, 368}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WallGraffitiTest, ReadOnlyPlayerFileStillSignsTheWall) {
  setUpGame();
  // The step needs no write access to the players, so this flag must not stop it.
  files.setReadOnly(kPlayerPath);
  random.draws = {1, 0};
  run();
  EXPECT_EQ(wall(), entryBytes(expectedEntry("`0Vinnie`9:", "line 1")));
}

TEST_F(WallGraffitiTest, MissingPlayerFileMeansNothingIsOpened) {
  files.addFile(kOneLinerPath, numberedLines(2));
  files.addFile(kWallPath, "");
  run();
  // An empty log shows that the one-liners and the wall are left unopened too.
  EXPECT_TRUE(files.log().empty());
  EXPECT_TRUE(random.log.empty());
}

struct FaultCase {
  const char* label;
  std::string path;
  const char* failing;
  // Whether the entry is on the wall despite the failure.
  bool written;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.label;
}

class WallFaultTest : public WallGraffitiTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WallFaultTest, FailuresAreDroppedQuietlyAndLeaveNothingOpen) {
  const FaultCase& c = GetParam();
  setUpGame();
  FaultyFileSystem failing(files);
  const std::string operation = c.failing;
  // The error fits the operation: access denied for an open, a write error for a write or close,
  // and a read error for size, seek and read.
  failing.failOn(c.path, operation,
                 operation == "open"                            ? error_code::kAccessDenied
                 : operation == "write" || operation == "close" ? error_code::kDiskWrite
                                                                : error_code::kDiskRead);
  // Only the file system is replaced. The wrapper works on the fixture's files, so their contents
  // and the count of open ones can still be checked there.
  Services failingServices{console, clock, failing, random};
  random.draws = {1, 0};

  EXPECT_NO_THROW(writeWallGraffiti(failingServices));

  EXPECT_EQ(console.transcript(), "");
  EXPECT_EQ(files.openFiles(), 0);
  EXPECT_EQ(wall(), c.written ? entryBytes(expectedEntry("`0Vinnie`9:", "line 1")) : "");
  EXPECT_EQ(fileText(kPlayerPath), recordBytes({human("Al", 1), npc("Vinnie", -3)}));
}

// A failure before the write has finished costs the entry. A failed close of the players or the
// one-liners does not, because what was needed from them has been read by then.
INSTANTIATE_TEST_SUITE_P(Faults, WallFaultTest,
                         ::testing::Values(FaultCase{"PlayerOpen", kPlayerPath, "open", false},
                                           FaultCase{"PlayerSize", kPlayerPath, "size", false},
                                           FaultCase{"PlayerSeek", kPlayerPath, "seek", false},
                                           FaultCase{"PlayerRead", kPlayerPath, "read", false},
                                           FaultCase{"PlayerClose", kPlayerPath, "close", true},
                                           FaultCase{"OneLinerOpen", kOneLinerPath, "open", false},
                                           FaultCase{"OneLinerRead", kOneLinerPath, "read", false},
                                           FaultCase{"OneLinerClose", kOneLinerPath, "close", true},
                                           FaultCase{"WallOpen", "wall.dat", "open", false},
                                           FaultCase{"WallSize", "wall.dat", "size", false},
                                           FaultCase{"WallSeek", "wall.dat", "seek", false},
                                           FaultCase{"WallWrite", "wall.dat", "write", false},
                                           // The bytes reached the file before the close failed.
                                           FaultCase{"WallClose", "wall.dat", "close", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(WallGraffitiTest, OneLinerFileFailingPartWayGivesNoEntry) {
  writePlayers({npc("Vinnie", -3)});
  std::string stock;  // 218 lines that take more than one buffer of reading
  // Each line takes 62 bytes, so the stock has 218 * 62 = 13,516.
  for (int i = 0; i < 218; ++i) stock += std::string(60, 'z') + "\r\n";
  files.addFile(kOneLinerPath, stock);
  files.addFile(kWallPath, "");
  FaultyFileSystem failing(files);
  // The last argument lets one read succeed before the failure. The drawn line is in that first
  // part, yet the entry must be dropped: a stock that cannot be read to its end counts as
  // unreadable.
  failing.failOn(kOneLinerPath, "read", error_code::kDiskRead, 1);
  Services failingServices{console, clock, failing, random};
  random.draws = {0, 0};  // line 1 was read before the failure

  EXPECT_NO_THROW(writeWallGraffiti(failingServices));

  EXPECT_EQ(wall(), "");
  EXPECT_EQ(files.openFiles(), 0);
  EXPECT_EQ(console.transcript(), "");
}

// The real generator, with every draw recorded.
class RecordingRandom final : public RandomSource {
 public:
  void reseed(const TimeOfDay& time) override {
    inner_.reseed(time);
    // Draws are not negative, so -1 cannot be mistaken for one.
    draws.push_back(-1);  // marks a reseed
  }
  int random(int n) override {
    const int value = inner_.random(n);
    draws.push_back(value);
    return value;
  }
  std::vector<int> draws;

 private:
  SeededRandom inner_;
};

TEST_F(WallGraffitiTest, WithTheRealGeneratorEntriesAreAlwaysWellFormed) {
  // Every third player signs; the stock holds more lines than are ever drawn.
  std::vector<PlayerRecord> players;
  std::set<std::string> signers;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "P" + std::to_string(i);
    // Players 0, 3, 6 and 9 get the numbers -1, -4, -7 and -10 and can sign; the others keep 1, 2,
    // 4, 5, 7 and 8.
    players.push_back(human(name, static_cast<std::int16_t>(i % 3 == 0 ? -1 - i : i)));
    if (i % 3 == 0) signers.insert("`0" + name + "`9:");
  }
  writePlayers(players);
  // With 230 lines, each draw from the range of 217 finds a line, so a run without an entry can
  // only be due to the picks.
  files.addFile(kOneLinerPath, numberedLines(230));
  files.addFile(kWallPath, "");
  RecordingRandom seeded;
  Services seededServices{console, clock, files, seeded};

  std::set<int> lines;
  std::size_t entries = 0;
  constexpr int kRuns = 600;
  for (int run = 0; run < kRuns; ++run) {
    // The time seeds the generator, so it has to change from run to run. Run 25, for example, has
    // hour 1, minute 175 % 60 = 55, second 325 % 60 = 25 and hundredth 775 % 100 = 75.
    clock.time = {run % 24, (run * 7) % 60, (run * 13) % 60, (run * 31) % 100};
    seeded.draws.clear();
    // The loop variable hides the fixture's run(), so the step is called directly. The wall is not
    // emptied between runs and grows by at most one entry each time.
    writeWallGraffiti(seededServices);

    // Picks within one clock reading repeat: the same record every time.
    std::vector<int> picks;
    // Draws come in pairs of a -1 and a value, and the values are at the odd places. In a run that
    // wrote an entry the last value is the line, not a pick.
    for (std::size_t i = 0; i + 1 < seeded.draws.size(); i += 2)
      picks.push_back(seeded.draws[i + 1]);
    const std::vector<WallRecord> wallNow = parseWall(wall());
    // An unchanged wall means three picks without a signer. They must be equal, since each reseed
    // used the same clock reading.
    if (wallNow.size() == entries) {
      ASSERT_EQ(picks.size(), 3u);
      EXPECT_TRUE(picks[0] == picks[1] && picks[1] == picks[2]);
      continue;
    }
    ASSERT_EQ(wallNow.size(), entries + 1);
    entries = wallNow.size();
    const WallRecord& entry = wallNow.back();
    EXPECT_EQ(entry.flag(), 1);
    EXPECT_EQ(signers.count(entry.author()), 1u) << entry.author();
    // A repeated pick cannot reach another record, so the first one must be the signer.
    EXPECT_EQ(entry.author(), "`0" + players[static_cast<std::size_t>(picks[0])].name() + "`9:");
    ASSERT_EQ(entry.oneLiner().rfind("line ", 0), 0u);
    const int line = std::stoi(entry.oneLiner().substr(5));
    EXPECT_GE(line, 1);
    EXPECT_LE(line, 217);
    lines.insert(line);
  }
  EXPECT_EQ(console.transcript(), "");
  // With three signers in ten, some nights have no entry and many have one, over many lines.
  EXPECT_GT(entries, static_cast<std::size_t>(kRuns / 5));
  // Repeated picks do not raise the odds, so four signers among ten players suggest about 600 * 4
  // / 10 = 240 entries. The bounds of 120 and 300 leave room on both sides.
  EXPECT_LT(entries, static_cast<std::size_t>(kRuns / 2));
  EXPECT_GT(lines.size(), 100u);
}

// The pass with and without the wall step.
struct PassOutcome {
  std::map<std::string, std::string> files;  // every file but the wall
  std::string transcript;
  std::vector<std::string> randomLog;
};

// Vinnie stands at index 1, where the pass test's pick lands. The four records make that pick log
// "random 4".
std::vector<PlayerRecord> passPlayers() {
  PlayerRecord rich = human("Rich", 2);
  rich.setSafeGold(real6FromText("1000"));
  return {human("Al", 1), npc("Vinnie", -3), rich, npc("Tony", -4)};
}

void setUpPassGame(MemoryFileSystem& files) {
  files.addFile(kPlayerPath, recordBytes(passPlayers()));
  files.addFile(kOneLinerPath, numberedLines(10));
  // The wall starts with one whole entry's worth of filler, so a new entry has to follow at byte
  // 184.
  files.addFile(kWallPath, std::string(184, 'w'));
}

PassOutcome outcomeOf(const MemoryFileSystem& files, const RecordingConsole& console,
                      const ScriptedRandom& random) {
  PassOutcome outcome;
  for (const std::string& path : files.filePaths()) {
    // The wall is the one file that may differ between the two passes, so it is left out of the
    // comparison.
    if (path != kWallPath) outcome.files[path] = files.contents(path).value_or("");
  }
  outcome.transcript = console.transcript();
  outcome.randomLog = random.log;
  return outcome;
}

// The same game, run without the wall step (start roll 1).
PassOutcome passWithoutWall() {
  // The pass changes its files, so the baseline needs a fresh game and its own doubles rather than
  // the fixture's.
  MemoryFileSystem files;
  files.addDirectory(kDataDir);
  setUpPassGame(files);
  RecordingConsole console;
  FixedClock clock;
  ScriptedRandom random({0});
  Services services{console, clock, files, random};
  runMaintenancePass(services);
  // An untouched wall confirms that this pass really ran without the step.
  EXPECT_EQ(files.contents(kWallPath), std::string(184, 'w'));
  return outcomeOf(files, console, random);
}

class WallInPassTest : public GameFixture, public ::testing::WithParamInterface<int> {};

// Runs the pass with the step, takes the step's own draws out of the random log and expects the
// rest to equal a pass without it.
TEST_P(WallInPassTest, StartRollFourOrFiveAddsTheEntryAndChangesNothingElse) {
  setUpPassGame(files);
  random.draws = {GetParam(), 1, 6};  // start roll, Vinnie, line 7
  EXPECT_NO_THROW(runMaintenancePass(services));

  EXPECT_EQ(fileText(kWallPath),
            std::string(184, 'w') + entryBytes(expectedEntry("`0Vinnie`9:", "line 7")));
  EXPECT_EQ(files.openFiles(), 0);

  PassOutcome with = outcomeOf(files, console, random);
  const std::vector<std::string> wallDraws = {"reseed", "random 4", "reseed", "random 217"};
  // The first two log entries come before the wall step, and its four follow at places 2 to 5.
  // They are checked first and then erased, which lets the later draws line up with the
  // baseline's.
  ASSERT_TRUE(std::equal(wallDraws.begin(), wallDraws.end(), with.randomLog.begin() + 2));
  with.randomLog.erase(with.randomLog.begin() + 2, with.randomLog.begin() + 6);

  const PassOutcome without = passWithoutWall();
  EXPECT_EQ(with.files, without.files);
  EXPECT_EQ(with.transcript, without.transcript);
  EXPECT_EQ(with.randomLog, without.randomLog);
  // Guards the comparison above, which two silent passes would also satisfy.
  EXPECT_NE(with.transcript, "");
}

// Draws 3 and 4 are the start rolls 4 and 5.
INSTANTIATE_TEST_SUITE_P(StartRolls, WallInPassTest, ::testing::Values(3, 4));

class WallSkippedInPassTest : public GameFixture, public ::testing::WithParamInterface<int> {};

TEST_P(WallSkippedInPassTest, StartRollOneToThreeLeavesTheWallAlone) {
  setUpPassGame(files);
  random.draws = {GetParam()};
  runMaintenancePass(services);

  EXPECT_EQ(fileText(kWallPath), std::string(184, 'w'));
  const auto& log = files.log();
  // Neither the wall nor the one-liners may even be opened when the roll leaves the step out.
  EXPECT_EQ(std::count(log.begin(), log.end(), "open " + kWallPath), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "open " + kOneLinerPath), 0);
  // The line draw has the range 217, so its absence shows that no line was drawn.
  EXPECT_EQ(std::count(random.log.begin(), random.log.end(), "random 217"), 0);
  // Stops the test before the next check could index past the end of a short log.
  ASSERT_GE(random.log.size(), 3u);
  EXPECT_EQ(random.log[2], "reseed");  // the pass's own, before the first record
}

// Draws 0, 1 and 2 are the start rolls 1, 2 and 3, which together with WallInPassTest covers all
// five.
INSTANTIATE_TEST_SUITE_P(StartRolls, WallSkippedInPassTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace ghetto::testing
