#include "platform/record_file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "doubles/memory_file_system.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;
using Record = std::array<std::uint8_t, 4>;

TEST(RecordFileTest, CountsWholeRecordsOnly) {
  MemoryFileSystem files;
  files.addFile("r.dat", "aaaabbbbcc");
  RecordFile file(4);
  ASSERT_EQ(file.open(files, "r.dat", OpenMode::kRead), 0);
  std::uint64_t count = 0;
  ASSERT_EQ(file.recordCount(count), 0);
  EXPECT_EQ(count, 2u);
  Record record{};
  ASSERT_EQ(file.readNext(record.data()), 0);
  ASSERT_EQ(file.readNext(record.data()), 0);
  EXPECT_EQ(std::string(record.begin(), record.end()), "bbbb");
  EXPECT_EQ(file.readNext(record.data()), error_code::kDiskRead) << "a partial record";
}

TEST(RecordFileTest, SequentialWritesArriveInOrderWhenClosed) {
  MemoryFileSystem files;
  RecordFile file(4);
  ASSERT_EQ(file.open(files, "w.dat", OpenMode::kCreateTruncate), 0);
  std::string expected;
  for (int i = 0; i < 40000; ++i) {  // more than one buffer
    Record record{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 1, 2};
    expected.append(record.begin(), record.end());
    ASSERT_EQ(file.writeNext(record.data()), 0);
  }
  ASSERT_EQ(file.sync(), 0);
  ASSERT_EQ(file.close(), 0);
  EXPECT_EQ(files.contents("w.dat"), expected);
}

TEST(RecordFileTest, PositionsOnARecordForReadAndWrite) {
  MemoryFileSystem files;
  files.addFile("r.dat", "aaaabbbbccccdd");
  RecordFile file(4);
  ASSERT_EQ(file.open(files, "r.dat", OpenMode::kReadWrite), 0);
  Record record{};
  ASSERT_EQ(file.seekRecord(1), 0);
  ASSERT_EQ(file.readNext(record.data()), 0);
  EXPECT_EQ(std::string(record.begin(), record.end()), "bbbb");
  // Writing right after a read goes to the record after the one read.
  const Record x{'x', 'x', 'x', 'x'};
  ASSERT_EQ(file.writeNext(x.data()), 0);
  std::uint64_t count = 0;
  ASSERT_EQ(file.recordCount(count), 0);
  ASSERT_EQ(file.seekRecord(count), 0);
  ASSERT_EQ(file.writeNext(x.data()), 0);
  ASSERT_EQ(file.close(), 0);
  EXPECT_EQ(files.contents("r.dat"), "aaaabbbbxxxxxxxx");
}

TEST(RecordFileTest, ClosedFileRefusesEverything) {
  RecordFile file(4);
  Record record{};
  std::uint64_t count = 0;
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.readNext(record.data()), error_code::kFileNotOpen);
  EXPECT_EQ(file.writeNext(record.data()), error_code::kFileNotOpen);
  EXPECT_EQ(file.recordCount(count), error_code::kFileNotOpen);
  EXPECT_EQ(file.close(), error_code::kFileNotOpen);
}

}  // namespace
}  // namespace ghetto
