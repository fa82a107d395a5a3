#include "doubles/faulty_file_system.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "doubles/memory_file_system.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

using testing::FaultyFileSystem;
using testing::MemoryFileSystem;

IoCode write(File& file, const std::string& text) {
  return file.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The Nth operation fails, a part-way write lands its first bytes, a failed close still releases
// the file.
TEST(FaultyFileSystemTest, FailsTheChosenOperationOnly) {
  MemoryFileSystem memory("/game");
  FaultyFileSystem files(memory);
  // The open is operation 1, so this hits the first write and lets 3 of its 8 bytes land.
  files.failOperation(2, error_code::kDiskWrite, 3);
  std::unique_ptr<File> file;
  ASSERT_EQ(files.open("notes.txt", OpenMode::kCreateTruncate, file), 0);
  EXPECT_EQ(write(*file, "abcdefgh"), error_code::kDiskWrite);
  EXPECT_EQ(memory.contents("/game/notes.txt"), "abc");
  // Operation 3 no longer matches the chosen number; it continues after the three bytes that
  // landed.
  EXPECT_EQ(write(*file, "ab"), 0);
  EXPECT_EQ(memory.contents("/game/notes.txt"), "abcab");

  files.failOperation(4, error_code::kDiskWrite);
  EXPECT_EQ(file->close(), error_code::kDiskWrite);
  // Zero here shows that the close was passed on to the memory although it reported failure.
  EXPECT_EQ(memory.openFiles(), 0);
  EXPECT_EQ(files.openFiles(), 0);
  file.reset();

  files.failOperation(5, error_code::kAccessDenied);
  EXPECT_EQ(files.rename("notes.txt", "kept.txt"), error_code::kAccessDenied);
  EXPECT_TRUE(memory.contents("/game/notes.txt").has_value());
  ASSERT_EQ(files.operationCount(), 5u);
  EXPECT_EQ(files.operations()[4].path, "/game/notes.txt -> /game/kept.txt");
  EXPECT_EQ(files.log(),
            "1 open /game/notes.txt (create)\n"
            "2 write /game/notes.txt (8 bytes) FAILED\n"
            "3 write /game/notes.txt (2 bytes)\n"
            "4 close /game/notes.txt FAILED\n"
            "5 rename /game/notes.txt -> /game/kept.txt FAILED\n");
}

// An operation on a path fails from its (after + 1)th call on, whichever name the path is given
// by; other operations and other paths pass, and a rule with code 0 lifts the fault.
TEST(FaultyFileSystemTest, FailsAnOperationOnAPathAfterItsFirstCalls) {
  MemoryFileSystem memory("/game");
  memory.addFile("/game/notes.txt", "");
  memory.addFile("/game/other.txt", "");
  FaultyFileSystem files(memory);
  // One write may pass; the bare name becomes /game/notes.txt in the rule's key.
  files.failOn("notes.txt", "write", error_code::kDiskWrite, 1);
  std::unique_ptr<File> notes;
  std::unique_ptr<File> other;
  ASSERT_EQ(files.open("/game/notes.txt", OpenMode::kReadWrite, notes), 0);
  ASSERT_EQ(files.open("other.txt", OpenMode::kReadWrite, other), 0);
  EXPECT_EQ(write(*notes, "a"), 0);
  EXPECT_EQ(write(*other, "b"), 0);
  EXPECT_EQ(write(*notes, "c"), error_code::kDiskWrite);
  EXPECT_EQ(write(*notes, "d"), error_code::kDiskWrite);
  EXPECT_EQ(write(*other, "e"), 0);
  // The full name gives the same key, so this replaces the rule above.
  files.failOn("/game/notes.txt", "write", 0);
  EXPECT_EQ(write(*notes, "f"), 0);
  EXPECT_EQ(notes->close(), 0);
  // The failed writes of c and d left nothing behind, since a fault from a rule lands no bytes.
  EXPECT_EQ(memory.contents("/game/notes.txt"), "af");
  EXPECT_EQ(memory.contents("/game/other.txt"), "be");
  // No operation was chosen by number, so there is none to return, despite the two failures.
  EXPECT_EQ(files.failedOperation(), nullptr);
  EXPECT_EQ(files.log(),
            "1 open /game/notes.txt (read-write)\n"
            "2 open /game/other.txt (read-write)\n"
            "3 write /game/notes.txt (1 bytes)\n"
            "4 write /game/other.txt (1 bytes)\n"
            "5 write /game/notes.txt (1 bytes) FAILED\n"
            "6 write /game/notes.txt (1 bytes) FAILED\n"
            "7 write /game/other.txt (1 bytes)\n"
            "8 write /game/notes.txt (1 bytes)\n"
            "9 close /game/notes.txt\n");
}

// A positioned read or write counts as the seek and the read or write it stands for, and either
// can be the one that fails; a part-way positioned write lands its first bytes where it writes.
TEST(FaultyFileSystemTest, APositionedCallIsItsSeekAndItsReadOrWrite) {
  MemoryFileSystem memory("/game");
  memory.addFile("/game/notes.txt", "abcdef");
  FaultyFileSystem files(memory);
  std::unique_ptr<File> notes;
  ASSERT_EQ(files.open("notes.txt", OpenMode::kReadWrite, notes), 0);
  std::uint8_t bytes[3] = {};
  std::size_t got = 0;
  ASSERT_EQ(notes->readAt(2, bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, bytes + got), "cde");
  files.failOperation(4, error_code::kDiskRead);
  EXPECT_EQ(notes->readAt(0, bytes, sizeof bytes, got), error_code::kDiskRead);
  EXPECT_EQ(got, 0u);
  files.failOperation(6, error_code::kDiskWrite, 1);
  EXPECT_EQ(notes->writeAt(4, reinterpret_cast<const std::uint8_t*>("XY"), 2),
            error_code::kDiskWrite);
  EXPECT_EQ(memory.contents("/game/notes.txt"), "abcdXf");
  EXPECT_EQ(files.log(),
            "1 open /game/notes.txt (read-write)\n"
            "2 seek /game/notes.txt\n"
            "3 read /game/notes.txt\n"
            "4 seek /game/notes.txt FAILED\n"
            "5 seek /game/notes.txt\n"
            "6 write /game/notes.txt (2 bytes) FAILED\n");
}

}  // namespace
}  // namespace ghetto
