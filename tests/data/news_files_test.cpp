/*
 * Exercises the life of a player's news file: creating it with or without a header, appending
 * notices, and adding single lines. The tests run against the fixture's in-memory files, and the
 * failure tests wrap those same files in a layer that injects errors, so what really reached the
 * file can still be read afterwards. Two error policies are held apart: ensuring a file and
 * appending a notice stop with a RuntimeError whose location is the operation followed by the
 * path, while appendLine swallows the failure. A notice needs an existing file, so ensureNewsFile
 * comes before it.
 */
#include "data/news_files.hpp"

#include <gtest/gtest.h>

#include <string>

#include "doubles/faulty_file_system.hpp"
#include "platform/runtime_error.hpp"
#include "support/game_fixture.hpp"
#include "support/thrown_by.hpp"

namespace ghetto {
namespace {

using testing::kDataDir;

// The header is a title line plus an empty line, written as two separate writes; the failed-write
// test below relies on that split.
const std::string kHeader = "`5[`oPersonal News`5]\r\n\r\n";

using testing::thrownBy;

class NewsFiles : public testing::GameFixture {
 protected:
  const std::string path = std::string(kDataDir) + "/robv12.dat";
};

TEST_F(NewsFiles, EnsureCreatesAMissingFileWithOrWithoutTheHeader) {
  ensureNewsFile(files, path, true);
  EXPECT_EQ(fileText(path), kHeader);
  const std::string bare = std::string(kDataDir) + "/robv13.dat";
  ensureNewsFile(files, bare, false);
  EXPECT_EQ(fileText(bare), "");
  EXPECT_EQ(files.openFiles(), 0);
}

TEST_F(NewsFiles, EnsureLeavesAnExistingFileUntouched) {
  // Even an empty file counts as existing, so asking for the header does not add one to it.
  for (const std::string& contents : {std::string(), std::string("no line end"),
                                      std::string("old\r\n\x1A"), std::string("\x1A\x1A")}) {
    for (bool withHeader : {true, false}) {
      SCOPED_TRACE(contents + (withHeader ? " header" : " bare"));
      files.addFile(path, contents);
      files.setReadOnly(path);
      // Clearing the log after the setup means that any entry found later comes from
      // ensureNewsFile itself.
      files.clearLog();
      ensureNewsFile(files, path, withHeader);
      EXPECT_EQ(fileText(path), contents);
      EXPECT_TRUE(files.log().empty());
    }
  }
}

TEST_F(NewsFiles, EnsureStopsWhenTheFileCannotBeCreated) {
  const std::string inMissingDir = "/game/nowhere/robv12.dat";
  RuntimeError missingDir = thrownBy([&] { ensureNewsFile(files, inMissingDir, true); });
  EXPECT_EQ(missingDir.code(), 3);
  EXPECT_EQ(missingDir.location(), "create /game/nowhere/robv12.dat");

  // A directory now occupies the file's own name, which gives code 5 instead of the 3 for a
  // missing parent directory.
  files.addDirectory(path);
  RuntimeError directory = thrownBy([&] { ensureNewsFile(files, path, false); });
  EXPECT_EQ(directory.code(), 5);
  EXPECT_EQ(directory.location(), "create /game/data/robv12.dat");
}

TEST_F(NewsFiles, EnsureStopsOnAFailedWriteOrClose) {
  // The number is how many calls succeed before the fault: with write and 1, the title line lands
  // and the empty line fails. A null text stands for the complete header, since a failing close
  // comes after both writes.
  const struct {
    const char* operation;
    int after;
    const char* left;
  } cases[] = {{"write", 0, ""}, {"write", 1, "`5[`oPersonal News`5]\r\n"}, {"close", 0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.after));
    // The previous round left a file behind, and an existing file is not written to, so without
    // this removal the injected fault would not be reached.
    files.remove(path);
    testing::FaultyFileSystem failing(files);
    failing.failOn(path, c.operation, 101, c.after);
    RuntimeError error = thrownBy([&] { ensureNewsFile(failing, path, true); });
    EXPECT_EQ(error.code(), 101);
    EXPECT_EQ(error.location(), std::string(c.operation) + " " + path);
    EXPECT_EQ(fileText(path), c.left ? c.left : kHeader);
    EXPECT_EQ(files.openFiles(), 0);
  }
}

TEST_F(NewsFiles, AppendNoticeAddsTheLinesAfterWhatTheFileHolds) {
  // Appending first cuts the file at the earliest end mark (0x1A) within its last 128 bytes,
  // dropping whatever follows it. A mark followed by 127 bytes sits exactly at the edge, so the
  // whole file is cut away; with 128 bytes after it, the mark is out of reach and stays.
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"empty", "", "one\r\ntwo\r\n"},
      {"after a header", kHeader, kHeader + "one\r\ntwo\r\n"},
      // A last line without its line end is joined by the first new line.
      {"no line end", "old", "oldone\r\ntwo\r\n"},
      {"end mark", "old\r\n\x1A", "old\r\none\r\ntwo\r\n"},
      {"end mark and more", "old\r\n\x1Agarbage\x1A", "old\r\none\r\ntwo\r\n"},
      // An end mark further back than the last 128 bytes is text like any other.
      {"old end mark", "\x1A" + std::string(128, 'x'),
       "\x1A" + std::string(128, 'x') + "one\r\ntwo\r\n"},
      {"end mark 128 bytes back", "\x1A" + std::string(127, 'x'), "one\r\ntwo\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.addFile(path, c.before);
    appendNotice(files, path, {"one", "two"});
    EXPECT_EQ(fileText(path), c.after);
    EXPECT_EQ(files.openFiles(), 0);
  }
}

TEST_F(NewsFiles, AnOpenNoticeKeepsTheFileOpenBetweenItsLines) {
  files.addFile(path, kHeader);
  CheckedTextWriter notice = openNotice(files, path);
  notice.writeLine("first");
  EXPECT_EQ(files.openFiles(), 1);
  // The line can be read back while the notice is still open, so a stop midway keeps the lines
  // already written.
  EXPECT_EQ(fileText(path), kHeader + "first\r\n");
  notice.writeLine("`2ACCOUNT TOTAL [`%1,050`2] .");
  notice.close();
  EXPECT_EQ(files.openFiles(), 0);
  EXPECT_EQ(fileText(path), kHeader + "first\r\n`2ACCOUNT TOTAL [`%1,050`2] .\r\n");
}

TEST_F(NewsFiles, AppendNoticeStopsOnEveryFailureAndKeepsWhatWasWritten) {
  // Unlike appendLine, a notice does not create its file: a missing one stops with code 2 and
  // stays missing.
  RuntimeError missing = thrownBy([&] { appendNotice(files, path, {"one"}); });
  EXPECT_EQ(missing.code(), 2);
  EXPECT_EQ(missing.location(), "append " + path);
  EXPECT_EQ(fileText(path), "<missing>");

  files.addFile(path, "old\r\n");
  files.setReadOnly(path);
  RuntimeError readOnly = thrownBy([&] { appendNotice(files, path, {"one"}); });
  EXPECT_EQ(readOnly.code(), 5);
  EXPECT_EQ(readOnly.location(), "append " + path);
  // Write access is restored so that the next failure can only come from the injected fault.
  files.setReadOnly(path, false);

  testing::FaultyFileSystem failing(files);
  // One write succeeds first, so "one" stays in the file while "two" fails and "three" does not
  // get there either.
  failing.failOn(path, "write", 101, 1);
  RuntimeError write = thrownBy([&] { appendNotice(failing, path, {"one", "two", "three"}); });
  EXPECT_EQ(write.code(), 101);
  EXPECT_EQ(write.location(), "write " + path);
  EXPECT_EQ(fileText(path), "old\r\none\r\n");
  EXPECT_EQ(files.openFiles(), 0);

  // Code 0 switches the write fault off again, which lets "four" reach the file before the close
  // fails.
  failing.failOn(path, "write", 0);
  failing.failOn(path, "close", 101);
  RuntimeError close = thrownBy([&] { appendNotice(failing, path, {"four"}); });
  EXPECT_EQ(close.code(), 101);
  EXPECT_EQ(close.location(), "close " + path);
  EXPECT_EQ(fileText(path), "old\r\none\r\nfour\r\n");
}

TEST_F(NewsFiles, BlocksOfOneNightFollowTheRuleOrderWithOneHeaderAtMost) {
  // A thief block first: no header, and the prostitute block after it adds none.
  ensureNewsFile(files, path, false);
  appendNotice(files, path, {"`903/05/2024`5:`2", "thief"});
  // The header is asked for here, but the thief block already made the file, so the call changes
  // nothing.
  ensureNewsFile(files, path, true);
  appendNotice(files, path, {"`303/05/2024`!:`2", "hooker"});
  EXPECT_EQ(fileText(path), "`903/05/2024`5:`2\r\nthief\r\n`303/05/2024`!:`2\r\nhooker\r\n");

  // In the opposite order the header comes first and stays the only one, because the later call
  // without a header finds the file in place.
  const std::string other = std::string(kDataDir) + "/robv-3.dat";
  ensureNewsFile(files, other, true);
  appendNotice(files, other, {"`99`$:`907 PM ON 03`$-`905`$-`92024", "interest"});
  ensureNewsFile(files, other, false);
  appendNotice(files, other, {"`903/05/2024`5:`2", "thief"});
  EXPECT_EQ(fileText(other), kHeader + "`99`$:`907 PM ON 03`$-`905`$-`92024\r\ninterest\r\n" +
                                 "`903/05/2024`5:`2\r\nthief\r\n");
}

TEST_F(NewsFiles, AppendLineCreatesOrExtendsTheNamedFile) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no such file
    std::string after;
  } cases[] = {
      {"missing", nullptr, "raid\r\n"},
      {"empty", "", "raid\r\n"},
      {"no line end", "old", "oldraid\r\n"},
      {"end mark", "old\r\n\x1A", "old\r\nraid\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts without the file, so a null entry really tests creation and the others
    // start from exactly their own text.
    files.remove("/game/robv7.dat");
    if (c.before) files.addFile("/game/robv7.dat", c.before);
    // A bare name is the file of that name in the current directory.
    appendLine(files, "raid", "robv7.dat");
    EXPECT_EQ(fileText("/game/robv7.dat"), c.after);
    EXPECT_EQ(fileText(std::string(kDataDir) + "/robv7.dat"), "<missing>");
    EXPECT_EQ(files.openFiles(), 0);
  }
  // A name with a directory is used as given, and the missing file is created there without a
  // header.
  appendLine(files, "full", path);
  EXPECT_EQ(fileText(path), "full\r\n");
}

TEST_F(NewsFiles, AppendLineDropsEveryFailureSilently) {
  // Read-only file, a directory of that name, a missing directory: nothing written, no stop.
  files.addFile("/game/robv1.dat", "old\r\n");
  files.setReadOnly("/game/robv1.dat");
  appendLine(files, "raid", "robv1.dat");
  EXPECT_EQ(fileText("/game/robv1.dat"), "old\r\n");
  files.addDirectory("/game/robv2.dat");
  appendLine(files, "raid", "robv2.dat");
  EXPECT_TRUE(files.isDirectory("/game/robv2.dat"));
  appendLine(files, "raid", "/game/nowhere/robv3.dat");
  EXPECT_EQ(fileText("/game/nowhere/robv3.dat"), "<missing>");

  // The texts left behind show the order of the steps. A fault in open, size or truncate leaves
  // the end mark in place; a failed write comes after the cut, so the mark is gone but nothing is
  // added; a failed close finds the line already written.
  const struct {
    const char* operation;
    const char* left;
  } failures[] = {{"open", "old\x1A"},
                  {"size", "old\x1A"},
                  {"truncate", "old\x1A"},
                  {"write", "old"},
                  {"close", "oldraid\r\n"}};
  for (const auto& c : failures) {
    SCOPED_TRACE(c.operation);
    files.addFile("/game/robv4.dat", "old\x1A");
    testing::FaultyFileSystem failing(files);
    // The fault is registered under the bare name, the same spelling that appendLine is given
    // below.
    failing.failOn("robv4.dat", c.operation, 101);
    appendLine(failing, "raid", "robv4.dat");
    EXPECT_EQ(fileText("/game/robv4.dat"), c.left);
    EXPECT_EQ(files.openFiles(), 0);
  }
  // The file is reset with its end mark, so the plain call has to go through the cut as well as
  // the write.
  files.addFile("/game/robv4.dat", "old\x1A");
  // A later call on the same file works as if nothing had happened.
  appendLine(files, "raid", "robv4.dat");
  EXPECT_EQ(fileText("/game/robv4.dat"), "oldraid\r\n");
}

}  // namespace
}  // namespace ghetto
