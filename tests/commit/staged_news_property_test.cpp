#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commit/staged_news.hpp"
#include "data/news_files.hpp"
#include "doubles/memory_file_system.hpp"
#include "platform/checked_file.hpp"
#include "platform/record_file.hpp"
#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"
#include "support/land_staged.hpp"
#include "wall/wall_record.hpp"

// The stage against the disk: the same steps, in the same order, go once straight to one game and
// once through a StagedNews over an identical game. Every answer must be the same on both, the
// stage's game must not change, and the stage's changes, landed as the night lands them, must
// leave the stage's game byte for byte as the steps left the other.

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

// The night's own files: personal news by full path, the raid's lines, the town news and the wall
// by bare names in the game directory.
const std::string kNews = "/game/data/robv3.dat";
const std::string kOtherNews = "/game/data/robv5.dat";
const std::string kRaid = "robv2.dat";
const std::string kTown = "bionews.dat";
const std::string kWall = "wall.dat";

// The night makes only the players' news files; the town news and the wall are the game's.
bool nightMayCreate(const std::string& path) {
  return path != kTown && path != kWall;
}

// How a file is when the night starts; a file not named is missing.
struct StartFile {
  enum class Kind { kBytes, kReadOnly, kDirectory };
  std::string path;
  Kind kind = Kind::kBytes;
  std::string bytes;
};
using Start = std::vector<StartFile>;

MemoryFileSystem gameOf(const Start& start) {
  MemoryFileSystem files("/game");
  files.addDirectory("/game/data");
  for (const StartFile& file : start) {
    if (file.kind == StartFile::Kind::kDirectory) {
      files.addDirectory(file.path);
      continue;
    }
    files.addFile(file.path, file.bytes);
    if (file.kind == StartFile::Kind::kReadOnly) files.setReadOnly(file.path);
  }
  return files;
}

std::map<std::string, std::string> filesOf(const MemoryFileSystem& memory) {
  std::map<std::string, std::string> files;
  for (const std::string& path : memory.filePaths()) files[path] = *memory.contents(path);
  return files;
}

// Bytes as a person can read them in a failure: control characters and the upper half escaped.
std::string shown(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      text += c;
    } else {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
  }
  return text;
}

// One step of a night. The helpers' steps are the night's own; the raw steps work on one of a few
// open files (slots) the way any caller of File may.
enum class Action {
  kEnsureNewsFile,  // ensureNewsFile(path, flag)
  kAppendNotice,    // appendNotice(path, lines)
  kOpenNotice,      // openNotice(path), kept open; one already open is closed first
  kNoticeLine,      // writeLine(text) on the open notice
  kCloseNotice,
  kAppendLine,      // appendLine(text, path)
  kTextAppend,      // TextWriter::openAppend, writeLine(text), close, each answer kept
  kWallEntry,       // a record of text's bytes after the last whole record, as the wall's entry
  kReadRecord,      // record number's bytes through a RecordFile
  kOpen,            // slot opened for reading and writing, or created when flag
  kRead,            // number bytes from the position
  kSeek,            // to number
  kSeekFromEnd,     // to number past the end, or before it when flag
  kWrite,           // text's bytes at the position
  kWriteBeforeEnd,  // text's bytes from number before the end, to end around the end
  kTruncate,        // to number, or to number before the end when flag
  kSize,
  kTell,
  kSync,
  kClose,
};

struct Step {
  Action action = Action::kSize;
  std::string path;
  std::size_t slot = 0;
  bool flag = false;
  std::uint64_t number = 0;
  std::string text;
  std::vector<std::string> lines;
};

std::string describe(const Step& step) {
  const std::string slot = "slot " + std::to_string(step.slot);
  const std::string number = std::to_string(step.number);
  const std::string text = "\"" + shown(step.text) + "\"";
  switch (step.action) {
    case Action::kEnsureNewsFile:
      return "ensureNewsFile(" + step.path + (step.flag ? ", with header)" : ", no header)");
    case Action::kAppendNotice: {
      std::string lines;
      for (const std::string& line : step.lines) {
        lines += (lines.empty() ? "\"" : ", \"") + shown(line) + "\"";
      }
      return "appendNotice(" + step.path + ", {" + lines + "})";
    }
    case Action::kOpenNotice:
      return "openNotice(" + step.path + ")";
    case Action::kNoticeLine:
      return "notice.writeLine(" + text + ")";
    case Action::kCloseNotice:
      return "notice.close()";
    case Action::kAppendLine:
      return "appendLine(" + text + ", " + step.path + ")";
    case Action::kTextAppend:
      return "TextWriter openAppend(" + step.path + "), writeLine(" + text + "), close";
    case Action::kWallEntry:
      return "RecordFile(" + step.path + ") record appended at its record count";
    case Action::kReadRecord:
      return "RecordFile(" + step.path + ") read record " + number;
    case Action::kOpen:
      return slot + " = open(" + step.path + (step.flag ? ", kCreateTruncate)" : ", kReadWrite)");
    case Action::kRead:
      return slot + " read " + number;
    case Action::kSeek:
      return slot + " seek " + number;
    case Action::kSeekFromEnd:
      return slot + " seek to end " + (step.flag ? "- " : "+ ") + number;
    case Action::kWrite:
      return slot + " write " + text;
    case Action::kWriteBeforeEnd:
      return slot + " write at end - " + number + " " + text;
    case Action::kTruncate:
      return slot + " truncate " + (step.flag ? "to end - " : "to ") + number;
    case Action::kSize:
      return slot + " size";
    case Action::kTell:
      return slot + " tell";
    case Action::kSync:
      return slot + " sync";
    case Action::kClose:
      return slot + " close";
  }
  return "?";
}

std::string described(const std::vector<Step>& steps, std::size_t through) {
  std::string text;
  for (std::size_t i = 0; i <= through && i < steps.size(); ++i) {
    text += "  " + std::to_string(i + 1) + ". " + describe(steps[i]) + "\n";
  }
  return text;
}

constexpr std::size_t kSlots = 3;

// One game as the steps see it, with what they hold open.
struct Side {
  explicit Side(FileSystem& files) : files(files) {}
  FileSystem& files;
  std::optional<CheckedTextWriter> notice;
  std::array<std::unique_ptr<File>, kSlots> slots;
};

std::string code(IoCode answer) {
  return std::to_string(answer);
}

// What a step answered, as text: the codes and everything it read, in order.
std::string act(Side& side, const Step& step) {
  FileSystem& files = side.files;
  switch (step.action) {
    case Action::kEnsureNewsFile:
      ensureNewsFile(files, step.path, step.flag);
      return "done";
    case Action::kAppendNotice: {
      // The helper takes its lines as written in its call; at most three are drawn.
      const auto& l = step.lines;
      switch (l.size()) {
        case 0:
          appendNotice(files, step.path, {});
          break;
        case 1:
          appendNotice(files, step.path, {l[0]});
          break;
        case 2:
          appendNotice(files, step.path, {l[0], l[1]});
          break;
        default:
          appendNotice(files, step.path, {l[0], l[1], l[2]});
          break;
      }
      return "done";
    }
    case Action::kOpenNotice: {
      std::string answer;
      if (side.notice) {
        side.notice->close();
        side.notice.reset();
        answer = "closed the open notice, ";
      }
      side.notice.emplace(openNotice(files, step.path));
      return answer + "opened";
    }
    case Action::kNoticeLine:
      if (!side.notice) return "no notice open";
      side.notice->writeLine(step.text);
      return "written";
    case Action::kCloseNotice:
      if (!side.notice) return "no notice open";
      side.notice->close();
      side.notice.reset();
      return "closed";
    case Action::kAppendLine:
      appendLine(files, step.text, step.path);
      return "done";
    case Action::kTextAppend: {
      TextWriter writer;
      std::string answer = "openAppend " + code(writer.openAppend(files, step.path));
      answer += " writeLine " + code(writer.writeLine(step.text));
      return answer + " close " + code(writer.close());
    }
    case Action::kWallEntry: {
      RecordFile wall(WallRecord::kSize);
      std::string answer = "open " + code(wall.open(files, step.path, OpenMode::kReadWrite));
      if (!wall.isOpen()) return answer;
      std::uint64_t count = 0;
      const IoCode counted = wall.recordCount(count);
      answer += " recordCount " + code(counted) + " " + std::to_string(count);
      answer += " seekRecord " + code(wall.seekRecord(count));
      std::string record = step.text;
      record.resize(WallRecord::kSize, '\0');
      answer += " writeNext " +
                code(wall.writeNext(reinterpret_cast<const std::uint8_t*>(record.data())));
      return answer + " close " + code(wall.close());
    }
    case Action::kReadRecord: {
      RecordFile file(WallRecord::kSize);
      std::string answer = "open " + code(file.open(files, step.path, OpenMode::kReadWrite));
      if (!file.isOpen()) return answer;
      std::string record(WallRecord::kSize, '\0');
      answer += " seekRecord " + code(file.seekRecord(step.number));
      const IoCode read = file.readNext(reinterpret_cast<std::uint8_t*>(record.data()));
      answer += " readNext " + code(read) + (read == 0 ? " [" + shown(record) + "]" : "");
      return answer + " close " + code(file.close());
    }
    case Action::kOpen: {
      std::unique_ptr<File>& slot = side.slots[step.slot];
      std::string answer;
      if (slot) answer = "closed the old one " + code(slot->close()) + ", ";
      const OpenMode mode = step.flag ? OpenMode::kCreateTruncate : OpenMode::kReadWrite;
      return answer + "open " + code(files.open(step.path, mode, slot));
    }
    default:
      break;
  }
  File* file = side.slots[step.slot].get();
  if (file == nullptr) return "no file";
  std::uint64_t value = 0;
  switch (step.action) {
    case Action::kRead: {
      std::string bytes(static_cast<std::size_t>(step.number), '\0');
      std::size_t got = 0;
      const IoCode read =
          file->read(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), got);
      bytes.resize(got);
      return "read " + code(read) + " [" + shown(bytes) + "]";
    }
    case Action::kSeek:
      return "seek " + code(file->seek(step.number));
    case Action::kSeekFromEnd: {
      const IoCode sized = file->size(value);
      const std::uint64_t to =
          step.flag ? value - std::min(value, step.number) : value + step.number;
      return "size " + code(sized) + " " + std::to_string(value) + " seek " + code(file->seek(to));
    }
    case Action::kWrite:
      return "write " + code(file->write(reinterpret_cast<const std::uint8_t*>(step.text.data()),
                                         step.text.size()));
    case Action::kWriteBeforeEnd: {
      const IoCode sized = file->size(value);
      std::string answer = "size " + code(sized) + " " + std::to_string(value);
      answer += " seek " + code(file->seek(value - std::min(value, step.number)));
      return answer + " write " +
             code(file->write(reinterpret_cast<const std::uint8_t*>(step.text.data()),
                              step.text.size()));
    }
    case Action::kTruncate: {
      std::string answer;
      std::uint64_t to = step.number;
      if (step.flag) {
        const IoCode sized = file->size(value);
        answer = "size " + code(sized) + " " + std::to_string(value) + " ";
        to = value - std::min(value, step.number);
      }
      return answer + "truncate " + code(file->truncate(to));
    }
    case Action::kSize: {
      const IoCode sized = file->size(value);
      return "size " + code(sized) + " " + std::to_string(value);
    }
    case Action::kTell: {
      const IoCode told = file->tell(value);
      return "tell " + code(told) + " " + std::to_string(value);
    }
    case Action::kSync:
      return "sync " + code(file->sync());
    case Action::kClose:
      return "close " + code(file->close());
    default:
      return "?";
  }
}

struct Answer {
  std::string text;
  bool stopped = false;  // a checked step stopped the night
};

template <typename Run>
Answer answerOf(Run run) {
  try {
    return {run(), false};
  } catch (const RuntimeError& error) {
    return {"stops with " + code(error.code()) + " at " + error.location(), true};
  }
}

// Closes what the steps left open, as the night does before it commits: the notice, then the
// slots, whose files stay to be released after the look at what is still open.
std::string closeAll(Side& side) {
  std::string answer;
  if (side.notice) {
    answer = answerOf([&] {
               side.notice->close();
               return std::string("notice closed");
             }).text;
    side.notice.reset();
  }
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    if (!side.slots[slot]) continue;
    answer += "; slot " + std::to_string(slot) + " close " + code(side.slots[slot]->close());
  }
  return answer;
}

// How much of the night's news the stage holds: all of it, or nothing but what is open (after
// every step every closed file goes into the journal, which writes each piece at once).
enum class Holding { kEverything, kNothing };

std::map<std::string, std::string> filesBut(const MemoryFileSystem& memory,
                                            const std::string& left) {
  std::map<std::string, std::string> files = filesOf(memory);
  files.erase(left);
  return files;
}

// Runs the night both ways and compares them; answers what the disk answered to the last step
// taken (the one that stopped the night, when one did).
std::string expectSameAsTheDisk(const Start& start, const std::vector<Step>& steps,
                                Holding holding) {
  MemoryFileSystem disk = gameOf(start);
  MemoryFileSystem beneath = gameOf(start);
  const auto found = filesOf(beneath);
  const bool holdsAll = holding == Holding::kEverything;
  testing::StagedNight night(beneath, holdsAll ? StagedNews::kBudget : 0, holdsAll ? 1 << 16 : 1);
  StagedNews& stage = night.news();
  const std::string journal = night.journal().path();
  Side direct(disk);
  Side staged(stage);

  std::string last;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Answer straight = answerOf([&] { return act(direct, steps[i]); });
    const Answer through = answerOf([&] { return act(staged, steps[i]); });
    if (straight.text != through.text || straight.stopped != through.stopped) {
      ADD_FAILURE() << "step " << i + 1 << " answered differently through the stage\n"
                    << "  disk:  " << straight.text << "\n  stage: " << through.text << "\nsteps:\n"
                    << described(steps, i);
      return straight.text;
    }
    last = straight.text;
    if (straight.stopped) break;
    stage.holdWithin();
  }
  const std::string closedStraight = closeAll(direct);
  const std::string closedThrough = closeAll(staged);
  EXPECT_EQ(closedStraight, closedThrough) << "closing what was left open\nsteps:\n"
                                           << described(steps, steps.size());

  // Closed, not only released: a file the stage opened on the disk is closed by the close of
  // the file it gave.
  EXPECT_EQ(disk.openFiles(), 0);
  EXPECT_EQ(beneath.openFiles(), beneath.fileExists(journal) ? 1 : 0)
      << "the stage left a file of the disk open";
  for (Side* side : {&direct, &staged}) {
    for (std::unique_ptr<File>& file : side->slots) file.reset();
  }
  EXPECT_EQ(filesBut(beneath, journal), found) << "the stage wrote to the disk\nsteps:\n"
                                               << described(steps, steps.size());
  try {
    const std::vector<std::string> notes = night.land();
    EXPECT_TRUE(notes.empty()) << "the landing dropped news: " << notes.front();
  } catch (const RuntimeError& error) {
    ADD_FAILURE() << "the landing stopped with " << error.code() << " at " << error.location();
  }
  EXPECT_EQ(filesOf(beneath), filesOf(disk)) << "the landed files differ from the disk's\nsteps:\n"
                                             << described(steps, steps.size());
  return last;
}

// Steps by name, for the nights written out below.
Step ensure(const std::string& path, bool withHeader) {
  return {Action::kEnsureNewsFile, path, 0, withHeader, 0, {}, {}};
}
Step notice(const std::string& path, std::vector<std::string> lines) {
  return {Action::kAppendNotice, path, 0, false, 0, {}, std::move(lines)};
}
Step openTheNotice(const std::string& path) {
  return {Action::kOpenNotice, path, 0, false, 0, {}, {}};
}
Step noticeLine(std::string text) {
  return {Action::kNoticeLine, {}, 0, false, 0, std::move(text), {}};
}
Step closeTheNotice() {
  return {Action::kCloseNotice, {}, 0, false, 0, {}, {}};
}
Step line(const std::string& path, std::string text) {
  return {Action::kAppendLine, path, 0, false, 0, std::move(text), {}};
}
Step wallEntry(std::string record) {
  return {Action::kWallEntry, kWall, 0, false, 0, std::move(record), {}};
}

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> steps;
  for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

// The steps' ways of writing a player's news: a notice block in one call, and one written line by
// line while it is open.
std::vector<Step> thiefNotice(const std::string& path) {
  return {ensure(path, false), notice(path, {"12/21/24:", "the thief brought 3 kills", "4 more"})};
}
std::vector<Step> prostituteNotice(const std::string& path) {
  return {ensure(path, true),       openTheNotice(path),         noticeLine("12/21/24:"),
          noticeLine("2 recruits"), noticeLine("5 more nights"), closeTheNotice()};
}
std::vector<Step> interestNotice(const std::string& path) {
  return {ensure(path, true),         openTheNotice(path),    noticeLine("Dec 21, 2024"),
          noticeLine("five percent"), noticeLine("credited"), closeTheNotice()};
}

// A file of size bytes of text with a character 26 at the offset, when there is one.
std::string markedFile(std::size_t size, std::optional<std::size_t> mark) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    bytes += i % 16 == 14 ? '\r' : i % 16 == 15 ? '\n' : static_cast<char>('a' + i % 26);
  }
  if (mark && *mark < size) bytes[*mark] = '\x1a';
  return bytes;
}

struct KnownNight {
  const char* name;
  Start start;
  std::vector<Step> steps;
  std::string lastAnswer;  // what the disk answers to the last step; empty: not looked at
};

void PrintTo(const KnownNight& night, std::ostream* out) {
  *out << night.name;
}

class StagedNewsPropertyKnownTest : public ::testing::TestWithParam<KnownNight> {};

const Holding kHoldings[] = {Holding::kEverything, Holding::kNothing};

std::string holdingName(Holding holding) {
  return holding == Holding::kEverything ? "holding everything" : "holding nothing";
}

TEST_P(StagedNewsPropertyKnownTest, AnswersAndLandsAsTheDisk) {
  const KnownNight& night = GetParam();
  for (const Holding holding : kHoldings) {
    SCOPED_TRACE(holdingName(holding));
    const std::string last = expectSameAsTheDisk(night.start, night.steps, holding);
    if (!night.lastAnswer.empty()) {
      EXPECT_EQ(last, night.lastAnswer);
    }
  }
}

const std::string kMarkedAt10 = markedFile(135, 10);

INSTANTIATE_TEST_SUITE_P(
    , StagedNewsPropertyKnownTest,
    ::testing::Values(
        // The second append reads the kept bytes before the first's mark and its own notice; it
        // once failed there with 100.
        KnownNight{"TwoNoticesAfterAMark",
                   {{kNews, StartFile::Kind::kBytes, kMarkedAt10}},
                   joined({thiefNotice(kNews), prostituteNotice(kNews)}),
                   "closed"},
        // The second raid line was once lost without a word.
        KnownNight{"TwoRaidLinesAfterAMark",
                   {{kRaid, StartFile::Kind::kBytes, kMarkedAt10}},
                   {line(kRaid, "raided"), line(kRaid, "evicted")},
                   "done"},
        // Two players with the same number write one news file, which neither found.
        KnownNight{"OneFileForTwoPlayersOfOneNumber",
                   {},
                   joined({interestNotice(kNews), thiefNotice(kNews), interestNotice(kNews),
                           prostituteNotice(kNews)}),
                   "closed"},
        KnownNight{"TwoWallEntries",
                   {{kWall, StartFile::Kind::kBytes, std::string(WallRecord::kSize + 7, 'w')}},
                   {wallEntry("first"), wallEntry("second")},
                   ""},
        KnownNight{"MissingTownNews",
                   {},
                   {notice(kTown, {"heading", "promoted", "rule"})},
                   "stops with 2 at append /game/bionews.dat"},
        KnownNight{"DirectoryInPlaceOfTheNews",
                   {{kNews, StartFile::Kind::kDirectory, ""}},
                   {line(kRaid, "raided"), ensure(kNews, true)},
                   "stops with 5 at create " + kNews},
        KnownNight{"ReadOnlyNews",
                   {{kNews, StartFile::Kind::kReadOnly, "old\r\n"}},
                   joined({{line(kRaid, "raided")}, thiefNotice(kNews)}),
                   "stops with 5 at append " + kNews}),
    [](const ::testing::TestParamInfo<KnownNight>& info) { return std::string(info.param.name); });

// Draws the nights: the files as they are found and the steps taken on them.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : random_(seed) {}

  std::uint64_t upTo(std::uint64_t most) {
    return std::uniform_int_distribution<std::uint64_t>(0, most)(random_);
  }
  bool oneIn(std::uint64_t n) { return upTo(n - 1) == 0; }
  // A distance or a length: most often a few bytes, so that writes and cuts end right at, just
  // before or just after the end of the file or of what the night kept of it.
  std::uint64_t reach() { return upTo(oneIn(2) ? 4 : oneIn(2) ? 140 : 450); }

  // Bytes of a DOS text file, with now and then a character the text files treat apart.
  std::string bytes(std::size_t size) {
    static constexpr char kCommon[] = "abc xyz`5\r\n";
    static constexpr char kRare[] = {'\x1a', '\0', '\xff', '\r'};
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
      bytes += oneIn(24) ? kRare[upTo(sizeof kRare - 1)] : kCommon[upTo(sizeof kCommon - 2)];
    }
    return bytes;
  }

  // A file as the night may find it: a directory in its place, read only, empty, or up to 400
  // bytes with a character 26 at one place or none.
  StartFile file(const std::string& path) {
    switch (upTo(9)) {
      case 0:
        return {path, StartFile::Kind::kDirectory, ""};
      case 1:
        return {path, StartFile::Kind::kReadOnly, bytes(upTo(40))};
      case 2:
        return {path, StartFile::Kind::kBytes, ""};
      default:
        break;
    }
    std::string found(upTo(400), 'x');
    for (char& c : found) c = oneIn(12) ? '\r' : static_cast<char>('a' + upTo(25));
    if (!found.empty() && !oneIn(3)) found[upTo(found.size() - 1)] = '\x1a';
    return {path, StartFile::Kind::kBytes, found};
  }

  std::vector<std::string> lines() {
    std::vector<std::string> lines(upTo(3));
    for (std::string& line : lines) line = bytes(upTo(20));
    return lines;
  }

  // Up to most steps on the night's paths, never one that creates a file the night does not
  // make. A notice to a player's news file mostly follows the ensureNewsFile the night's steps
  // make first, so that most nights go on past their first notice; the raw steps work mostly on a
  // slot that is open, and on one slot for a while, so that they build on each other.
  std::vector<Step> steps(const std::vector<std::string>& paths, std::size_t most) {
    std::vector<Step> steps;
    const std::size_t count = 1 + upTo(most - 1);
    open_ = {};
    while (steps.size() < count) {
      const Step step = oneIn(2) ? helperStep(paths) : rawStep(paths);
      const bool notice =
          step.action == Action::kAppendNotice || step.action == Action::kOpenNotice;
      if (notice && nightMayCreate(step.path) && !oneIn(4)) {
        steps.push_back({Action::kEnsureNewsFile, step.path, 0, oneIn(2), 0, {}, {}});
      }
      steps.push_back(step);
    }
    return steps;
  }

  // One or two of the night's files.
  std::vector<std::string> paths() {
    static const std::array<std::string, 5> kPaths = {kNews, kOtherNews, kRaid, kTown, kWall};
    std::vector<std::string> paths = {kPaths[upTo(kPaths.size() - 1)]};
    if (oneIn(3)) return paths;
    const std::string& other = kPaths[upTo(kPaths.size() - 1)];
    if (other != paths[0]) paths.push_back(other);
    return paths;
  }

 private:
  // A step of the night's own helpers.
  Step helperStep(const std::vector<std::string>& paths) {
    Step step;
    step.path = paths[upTo(paths.size() - 1)];
    step.flag = oneIn(2);
    const bool mayCreate = nightMayCreate(step.path);
    switch (upTo(10)) {
      case 0:
        step.action = mayCreate ? Action::kEnsureNewsFile : Action::kTextAppend;
        step.text = bytes(upTo(30));
        break;
      case 1:
      case 2:
        step.action = Action::kAppendNotice;
        step.lines = lines();
        break;
      case 3:
        step.action = Action::kOpenNotice;
        break;
      case 4:
      case 5:
        step.action = Action::kNoticeLine;
        step.text = bytes(upTo(20));
        break;
      case 6:
        step.action = Action::kCloseNotice;
        break;
      case 7:
        step.action = mayCreate ? Action::kAppendLine : Action::kTextAppend;
        step.text = bytes(upTo(30));
        break;
      case 8:
        step.action = Action::kTextAppend;
        step.text = bytes(upTo(30));
        break;
      case 9:
        step.action = Action::kWallEntry;
        step.text = bytes(upTo(WallRecord::kSize));
        break;
      default:
        step.action = Action::kReadRecord;
        step.number = upTo(2);
        break;
    }
    return step;
  }

  // A raw step on one of the slots.
  Step rawStep(const std::vector<std::string>& paths) {
    Step step;
    step.path = paths[upTo(paths.size() - 1)];
    step.flag = oneIn(2);
    if (oneIn(4)) slot_ = upTo(kSlots - 1);
    step.slot = slot_;
    // Now and then a step on a slot whatever it holds: nothing yet, or a file closed.
    const bool anySlot = oneIn(12);
    if (!open_[slot_] && !anySlot) {
      step.action = Action::kOpen;
      step.flag = nightMayCreate(step.path) && oneIn(4);
      open_[slot_] = true;
      return step;
    }
    switch (upTo(11)) {
      case 0:
        step.action = Action::kOpen;
        step.flag = nightMayCreate(step.path) && oneIn(4);
        open_[slot_] = true;
        break;
      case 1:
      case 2:
        step.action = Action::kRead;
        step.number = reach();
        break;
      case 3:
        step.action = Action::kSeek;
        step.number = reach();
        break;
      case 4:
        step.action = Action::kSeekFromEnd;
        step.number = reach();
        break;
      case 5:
      case 6:
        step.action = Action::kWrite;
        step.text = bytes(reach());
        break;
      case 7:
        // Writes over the last bytes that end a byte short of the end, at it or a byte past it.
        step.action = Action::kWriteBeforeEnd;
        step.number = 1 + upTo(oneIn(2) ? 4 : 140);
        step.text = bytes(step.number - 1 + upTo(2));
        break;
      case 8:
        step.action = Action::kTruncate;
        step.number = reach();
        break;
      case 9:
        step.action = oneIn(2) ? Action::kSize : oneIn(2) ? Action::kTell : Action::kSync;
        break;
      default:
        step.action = Action::kClose;
        open_[slot_] = false;
        break;
    }
    return step;
  }

  std::mt19937 random_;
  std::size_t slot_ = 0;
  std::array<bool, kSlots> open_ = {};  // the slots the steps drawn so far left open
};

// A file of 135 bytes with a character 26 at the offset (the last 128 bytes begin at offset 7; at
// 135, past the end, there is none), as each of the night's files, under the night's appends and
// then drawn steps.
class StagedNewsPropertyMarkTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StagedNewsPropertyMarkTest, AnswersAndLandsAsTheDisk) {
  const std::string found = markedFile(135, GetParam());
  const Start start = {{kNews, StartFile::Kind::kBytes, found},
                       {kRaid, StartFile::Kind::kBytes, found},
                       {kTown, StartFile::Kind::kBytes, found},
                       {kWall, StartFile::Kind::kBytes, found}};
  Draw draw(0x26000u + static_cast<std::uint32_t>(GetParam()));
  const std::vector<std::string> paths = {kNews, kRaid, kTown, kWall};
  const std::vector<Step> steps =
      joined({thiefNotice(kNews),
              {line(kRaid, "raided"), notice(kTown, {"promoted"}), wallEntry("entry")},
              draw.steps(paths, 30)});
  SCOPED_TRACE("mark at " + std::to_string(GetParam()));
  for (const Holding holding : kHoldings) {
    SCOPED_TRACE(holdingName(holding));
    expectSameAsTheDisk(start, steps, holding);
  }
}

INSTANTIATE_TEST_SUITE_P(, StagedNewsPropertyMarkTest, ::testing::Range<std::size_t>(0, 136));

// Drawn nights: one or two of the night's files, each missing, empty, a directory, read only or
// up to 400 bytes with a mark somewhere or none, under up to 60 drawn steps.
class StagedNewsPropertyDrawnTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(StagedNewsPropertyDrawnTest, AnswersAndLandsAsTheDisk) {
  Draw draw(GetParam());
  const std::vector<std::string> paths = draw.paths();
  Start start;
  for (const std::string& path : paths) {
    if (!draw.oneIn(6)) start.push_back(draw.file(path));
  }
  SCOPED_TRACE("seed " + std::to_string(GetParam()));
  const std::vector<Step> steps = draw.steps(paths, 60);
  for (const Holding holding : kHoldings) {
    SCOPED_TRACE(holdingName(holding));
    expectSameAsTheDisk(start, steps, holding);
  }
}

INSTANTIATE_TEST_SUITE_P(, StagedNewsPropertyDrawnTest, ::testing::Range<std::uint32_t>(0, 500));

}  // namespace
}  // namespace ghetto
