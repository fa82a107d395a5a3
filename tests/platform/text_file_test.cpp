/*
 * Checks the text reader and writer on files held in memory: how bytes split into lines, where the
 * data ends, and what appending does to an old end mark. Reader cases go through readAll, which
 * opens a file, takes lines until the reader reports the end, and closes it. Append cases fill a
 * file, add one line and compare the whole contents afterwards. The remaining tests look at error
 * codes and at the number of reads.
 */
#include "platform/text_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/memory_file_system.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

// Asks atEnd before every readLine, so a file without lines gives an empty list and not one empty
// line. The checks are EXPECT because ASSERT needs a function that returns void.
std::vector<std::string> readAll(const std::string& bytes, std::size_t capacity,
                                 std::uint64_t limit = TextReader::kWholeFile) {
  MemoryFileSystem files;
  files.addFile("in.txt", bytes);
  TextReader reader;
  EXPECT_EQ(reader.open(files, "in.txt", limit), 0);
  std::vector<std::string> lines;
  for (;;) {
    bool end = false;
    EXPECT_EQ(reader.atEnd(end), 0);
    if (end) break;
    std::string line;
    EXPECT_EQ(reader.readLine(capacity, line), 0);
    lines.push_back(line);
  }
  EXPECT_EQ(reader.close(), 0);
  return lines;
}

struct ReadCase {
  const char* what;
  std::string bytes;
  // The most characters kept of one line; the rest is skipped and does not come back as a further
  // line. With 3, "abcdefgh" gives "abc" and the next line is "ij".
  std::size_t capacity;
  std::vector<std::string> lines;
};

class TextReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextReaderTest, SplitsLinesTheDosWay) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(readAll(c.bytes, c.capacity), c.lines) << c.what;
}

// The split case puts CR at byte 4096 and LF at byte 4097. If the LF were not matched with a CR
// from the buffer before, it would count as text and the second line would start with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReaderTest,
    ::testing::Values(
        ReadCase{"empty file", "", 80, {}}, ReadCase{"CR LF", "one\r\ntwo\r\n", 80, {"one", "two"}},
        ReadCase{"last line without end", "one\r\ntwo", 80, {"one", "two"}},
        ReadCase{"CR alone ends a line", "one\rtwo\r", 80, {"one", "two"}},
        ReadCase{"LF alone ends nothing", "one\ntwo\r\n", 80, {"one\ntwo"}},
        ReadCase{"LF after LF belongs to the text", "a\r\n\nb\r\n", 80, {"a", "\nb"}},
        ReadCase{"empty lines", "\r\n\r\nx\r\n", 80, {"", "", "x"}},
        ReadCase{"character 26 ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", 80, {"one", "tw"}},
        ReadCase{"character 26 first", "\x1Aone\r\n", 80, {}},
        ReadCase{"long line keeps its first characters", "abcdefgh\r\nij\r\n", 3, {"abc", "ij"}},
        ReadCase{"CR LF split over the buffer",
                 std::string(4095, 'x') + "\r\ny\r\n",
                 5000,
                 {std::string(4095, 'x'), "y"}}));

// A limit is where the data ends for the reader: a line it cuts ends there, and nothing after it
// is ever read.
TEST(TextReaderTest, ALimitEndsTheData) {
  EXPECT_EQ(readAll("one\r\ntwo\r\nthree\r\n", 80, 7), (std::vector<std::string>{"one", "tw"}));
  // The limit falls right behind the first CR LF, which must not produce an empty last line.
  EXPECT_EQ(readAll("one\r\ntwo\r\n", 80, 5), (std::vector<std::string>{"one"}));
  EXPECT_EQ(readAll("one\r\n", 80, 0), std::vector<std::string>{});
  // 4100 lies past the first 4096 bytes, so the limit has to hold across a refill. The capacity of
  // 5000 leaves the cut to the limit alone.
  EXPECT_EQ(readAll(std::string(5000, 'x') + "\r\ny\r\n", 5000, 4100),
            std::vector<std::string>{std::string(4100, 'x')});

  // Without a line end in the file, readLine has to run through all 4096 bytes although it keeps
  // only 80 of them.
  MemoryFileSystem files;
  files.addFile("in.txt", std::string(10000, 'x'));
  TextReader reader;
  ASSERT_EQ(reader.open(files, "in.txt", 4096), 0);
  std::string line;
  EXPECT_EQ(reader.readLine(80, line), 0);
  EXPECT_EQ(reader.reads(), 1u) << "the end of the limit needs no read to be seen";
  bool end = false;
  EXPECT_EQ(reader.atEnd(end), 0);
  EXPECT_TRUE(end);
}

TEST(TextReaderTest, MissingFileReportsNotFound) {
  MemoryFileSystem files;
  TextReader reader;
  EXPECT_EQ(reader.open(files, "none.txt"), error_code::kFileNotFound);
  // A missing directory on the way has its own code, apart from that of a missing file.
  EXPECT_EQ(reader.open(files, "nodir/none.txt"), error_code::kPathNotFound);
}

struct AppendCase {
  const char* what;
  std::string before;
  std::string after;
};

class TextAppendTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(TextAppendTest, CutsAtTheFirstEndMarkWithinTheLast128Bytes) {
  const AppendCase& c = GetParam();
  MemoryFileSystem files;
  files.addFile("news.dat", c.before);
  TextWriter writer;
  ASSERT_EQ(writer.openAppend(files, "news.dat"), 0);
  ASSERT_EQ(writer.writeLine("new"), 0);
  ASSERT_EQ(writer.close(), 0);
  EXPECT_EQ(files.contents("news.dat"), c.after) << c.what;
}

// Longer than the 128 bytes searched: with the mark and "tail" the file has 205 bytes, so the
// search covers offsets 77 to 204 and finds the mark at 200.
const std::string kOld(200, 'o');

// A mark followed by 127 bytes is the first of the last 128 and counts; followed by 128 it lies
// just outside and stays as text. The literals are split after the mark because a following "b" or
// "c" would be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextAppendTest,
    ::testing::Values(AppendCase{"empty file", "", "new\r\n"},
                      AppendCase{"no mark", "old\r\n", "old\r\nnew\r\n"},
                      AppendCase{"no line end joins the last line", "old", "oldnew\r\n"},
                      AppendCase{"mark at the end replaced", "old\r\n\x1A", "old\r\nnew\r\n"},
                      AppendCase{"first of two marks",
                                 "a\x1A"
                                 "b\x1A"
                                 "c",
                                 "anew\r\n"},
                      AppendCase{"mark 128 bytes from the end counts",
                                 "\x1A" + std::string(127, 'o'), "new\r\n"},
                      AppendCase{"mark further back is kept", "\x1A" + std::string(128, 'o'),
                                 "\x1A" + std::string(128, 'o') + "new\r\n"},
                      AppendCase{"long file, mark near the end",
                                 kOld + "\x1A"
                                        "tail",
                                 kOld + "new\r\n"}));

TEST(TextWriterTest, AppendNeedsAnExistingWritableFile) {
  MemoryFileSystem files;
  TextWriter writer;
  EXPECT_EQ(writer.openAppend(files, "missing.dat"), error_code::kFileNotFound);
  files.addFile("locked.dat", "x");
  files.setReadOnly("locked.dat");
  EXPECT_EQ(writer.openAppend(files, "locked.dat"), error_code::kAccessDenied);
  files.addDirectory("dir.dat");
  EXPECT_EQ(writer.create(files, "dir.dat"), error_code::kAccessDenied);
  // None of the opens above succeeded, so the writer holds no file to write to.
  EXPECT_EQ(writer.write("x"), error_code::kFileNotOpen);
}

}  // namespace
}  // namespace ghetto
