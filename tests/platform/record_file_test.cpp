#include "platform/record_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doubles/memory_file_system.hpp"
#include "platform/forwarding_file_system.hpp"
#include "platform/memory_file.hpp"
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

// One file in memory whose writes are noted as (offset, size).
class NotedWrites final : public MemoryFile {
 public:
  NotedWrites(std::shared_ptr<std::vector<std::uint8_t>> bytes,
              std::vector<std::pair<std::uint64_t, std::size_t>>& writes)
      : MemoryFile(std::move(bytes), std::make_shared<FileAccess>()), writes_(writes) {}
  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    writes_.emplace_back(position(), size);
    return MemoryFile::write(buffer, size);
  }
  IoCode identity(FileIdentity&) override { return 0; }

 private:
  std::vector<std::pair<std::uint64_t, std::size_t>>& writes_;
};

class OneFile final : public ForwardingFileSystem {
 public:
  explicit OneFile(FileSystem& unused) : ForwardingFileSystem(unused) {}
  IoCode open(const std::string&, OpenMode, std::unique_ptr<File>& file) override {
    file = std::make_unique<NotedWrites>(bytes_, writes_);
    return 0;
  }
  const std::vector<std::uint8_t>& bytes() const { return *bytes_; }
  const std::vector<std::pair<std::uint64_t, std::size_t>>& writes() const { return writes_; }

 private:
  std::shared_ptr<std::vector<std::uint8_t>> bytes_ = std::make_shared<std::vector<std::uint8_t>>();
  std::vector<std::pair<std::uint64_t, std::size_t>> writes_;
};

// Records that do not divide the 64 KiB block, and one larger than a block: each is cut across
// blocks, and every write but the last is one whole block at a block's offset.
class RecordAcrossBlocksTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RecordAcrossBlocksTest, WritesWholeBlocksAndReadsEveryRecordBack) {
  constexpr std::size_t kBlock = 64 * 1024;
  const std::size_t size = GetParam();
  const std::size_t count = 3 * kBlock / size + 2;
  MemoryFileSystem unused;
  OneFile files(unused);
  RecordFile out(size);
  ASSERT_EQ(out.open(files, "w.dat", OpenMode::kCreateTruncate), 0);
  std::vector<std::uint8_t> expected;
  std::vector<std::uint8_t> record(size);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t b = 0; b < size; ++b) record[b] = static_cast<std::uint8_t>(i * 31 + b);
    expected.insert(expected.end(), record.begin(), record.end());
    ASSERT_EQ(out.writeNext(record.data()), 0);
  }
  ASSERT_EQ(out.close(), 0);
  ASSERT_EQ(files.bytes(), expected);
  const auto& writes = files.writes();
  ASSERT_GE(writes.size(), 4u);
  for (std::size_t w = 0; w + 1 < writes.size(); ++w) {
    EXPECT_EQ(writes[w].first, w * kBlock) << "write " << w;
    EXPECT_EQ(writes[w].second, kBlock) << "write " << w;
  }
  EXPECT_EQ(writes.back().first + writes.back().second, expected.size());

  RecordFile in(size);
  ASSERT_EQ(in.open(files, "w.dat", OpenMode::kRead), 0);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(in.readNext(record.data()), 0) << "record " << i;
    ASSERT_TRUE(std::equal(record.begin(), record.end(), expected.begin() + i * size))
        << "record " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordAcrossBlocksTest,
                         ::testing::Values(std::size_t{634}, std::size_t{7}, std::size_t{65537}));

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
