#include "platform/record_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doubles/memory_file_system.hpp"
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

// One file in memory whose reads and writes are noted as (offset, size): the size a read asked
// for, the size a write wrote. Reads give at most readPiece bytes at once.
class NotedFile final : public MemoryFile {
 public:
  using Noted = std::vector<std::pair<std::uint64_t, std::size_t>>;
  NotedFile(std::shared_ptr<std::vector<std::uint8_t>> bytes, Noted& reads, Noted& writes,
            std::size_t readPiece)
      : MemoryFile(std::move(bytes), std::make_shared<FileAccess>(), readPiece),
        reads_(reads),
        writes_(writes) {}
  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    reads_.emplace_back(position(), size);
    return MemoryFile::read(buffer, size, got);
  }
  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    writes_.emplace_back(position(), size);
    return MemoryFile::write(buffer, size);
  }
  IoCode identity(FileIdentity&) override { return 0; }

 private:
  Noted& reads_;
  Noted& writes_;
};

class OneFile final : public ForwardingFileSystem {
 public:
  explicit OneFile(FileSystem& unused, std::size_t readPiece = SIZE_MAX)
      : ForwardingFileSystem(unused), readPiece_(readPiece) {}
  IoCode open(const std::string&, OpenMode, std::unique_ptr<File>& file) override {
    file = std::make_unique<NotedFile>(bytes_, reads_, writes_, readPiece_);
    return 0;
  }
  std::vector<std::uint8_t>& bytes() { return *bytes_; }
  const NotedFile::Noted& reads() const { return reads_; }
  const NotedFile::Noted& writes() const { return writes_; }

 private:
  std::size_t readPiece_;
  std::shared_ptr<std::vector<std::uint8_t>> bytes_ = std::make_shared<std::vector<std::uint8_t>>();
  NotedFile::Noted reads_;
  NotedFile::Noted writes_;
};

constexpr std::size_t kBlock = 64 * 1024;

std::vector<std::uint8_t> numberedRecords(std::size_t size, std::size_t count) {
  std::vector<std::uint8_t> bytes(size * count);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i / size * 31 + i % size);
  }
  return bytes;
}

// Every write but the last is one whole block at a block's offset, and they cover the file.
void expectWholeBlocks(const OneFile& files, std::size_t total) {
  const auto& writes = files.writes();
  ASSERT_FALSE(writes.empty());
  std::uint64_t at = 0;
  for (std::size_t w = 0; w < writes.size(); ++w) {
    EXPECT_EQ(writes[w].first, at) << "write " << w;
    EXPECT_EQ(writes[w].first % kBlock, 0u) << "write " << w;
    if (w + 1 < writes.size()) {
      EXPECT_EQ(writes[w].second % kBlock, 0u) << "write " << w;
    }
    at += writes[w].second;
  }
  EXPECT_EQ(at, total);
}

// Records that do not divide the 64 KiB block, and one larger than a block: each is cut across
// blocks.
class RecordAcrossBlocksTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  // Writes count numbered records with write(out, records) and checks the file: the same bytes,
  // in whole blocks at block offsets.
  template <typename Write>
  void writeFile(std::size_t count, Write write) {
    expected_ = numberedRecords(size_, count);
    RecordFile out(size_);
    ASSERT_EQ(out.open(files_, "w.dat", OpenMode::kCreateTruncate), 0);
    write(out, expected_.data());
    ASSERT_EQ(out.close(), 0);
    ASSERT_EQ(files_.bytes(), expected_);
    expectWholeBlocks(files_, expected_.size());
  }

  const std::size_t size_ = GetParam();
  MemoryFileSystem unused_;
  OneFile files_{unused_};
  std::vector<std::uint8_t> expected_;
};

TEST_P(RecordAcrossBlocksTest, WritesWholeBlocksAndReadsEveryRecordBack) {
  const std::size_t count = 3 * kBlock / size_ + 2;
  ASSERT_NO_FATAL_FAILURE(writeFile(count, [&](RecordFile& out, const std::uint8_t* records) {
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(out.writeNext(&records[i * size_]), 0);
  }));
  EXPECT_GE(files_.writes().size(), 4u);

  RecordFile in(size_);
  ASSERT_EQ(in.open(files_, "w.dat", OpenMode::kRead), 0);
  std::vector<std::uint8_t> record(size_);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(in.readNext(record.data()), 0) << "record " << i;
    ASSERT_TRUE(std::equal(record.begin(), record.end(), expected_.begin() + i * size_))
        << "record " << i;
  }
}

// Runs of records handed over at once, some shorter than a block and some longer, make the same
// file as one record at a time, and the same whole-block writes.
TEST_P(RecordAcrossBlocksTest, RunsOfRecordsAreWrittenAsOneAtATimeWouldBe) {
  const std::size_t count = 5 * kBlock / size_ + 7;
  ASSERT_NO_FATAL_FAILURE(writeFile(count, [&](RecordFile& out, const std::uint8_t* records) {
    const std::size_t runs[] = {1, 2 * kBlock / size_ + 1, 3, kBlock / size_};
    std::size_t done = 0;
    for (std::size_t r = 0; done < count; ++r) {
      const std::size_t run = std::min(runs[r % std::size(runs)], count - done);
      ASSERT_EQ(out.writeRecords(&records[done * size_], run), 0);
      done += run;
    }
  }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordAcrossBlocksTest,
                         ::testing::Values(std::size_t{634}, std::size_t{7}, std::size_t{65537}));

// The pass reads each record when it comes to it: read on demand into the caller's room, never
// past it, the bytes a record read ahead first.
TEST(RecordFileReadUpToTest, ReadsOnlyAsFarAsTheRecordNeededAndNeverPastTheRoom) {
  constexpr std::size_t kRecord = 634;
  MemoryFileSystem unused;
  OneFile files(unused, 100);  // the file gives 100 bytes a read
  files.bytes() = numberedRecords(kRecord, 10);
  RecordFile in(kRecord);
  ASSERT_EQ(in.open(files, "r.dat", OpenMode::kRead), 0);
  std::vector<std::uint8_t> room(5 * kRecord);
  std::size_t filled = 0;
  ASSERT_EQ(in.readUpTo(room.data(), filled, kRecord, room.size()), 0);
  EXPECT_GE(filled, kRecord);
  EXPECT_LT(filled, kRecord + 100);
  ASSERT_EQ(in.readUpTo(room.data(), filled, room.size(), room.size()), 0);
  EXPECT_EQ(filled, room.size());
  EXPECT_TRUE(std::equal(room.begin(), room.end(), files.bytes().begin()));
  for (const auto& [at, size] : files.reads())
    EXPECT_LE(at + std::min<std::size_t>(size, 100), room.size());

  // What is left comes after them, the record a readNext read ahead first.
  std::vector<std::uint8_t> record(kRecord);
  ASSERT_EQ(in.readNext(record.data()), 0);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), files.bytes().begin() + 5 * kRecord));
  std::vector<std::uint8_t> rest(4 * kRecord);
  filled = 0;
  ASSERT_EQ(in.readUpTo(rest.data(), filled, rest.size(), rest.size()), 0);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), files.bytes().begin() + 6 * kRecord));
  filled = 0;
  EXPECT_EQ(in.readUpTo(rest.data(), filled, kRecord, rest.size()), error_code::kDiskRead)
      << "the data ended";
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

// A borrowed file's records are written through the owner's open, which outlives the record
// file's close: the close writes out the buffer and lets the file go, open.
TEST(RecordFileTest, ABorrowedFileIsWrittenOutAndLeftOpenToItsOwner) {
  MemoryFileSystem files;
  std::unique_ptr<File> owned;
  ASSERT_EQ(files.open("b.dat", OpenMode::kCreateNew, owned), 0);
  RecordFile file(4);
  file.borrow(*owned);
  ASSERT_TRUE(file.isOpen());
  const Record x{'x', 'y', 'z', 'w'};
  ASSERT_EQ(file.writeNext(x.data()), 0);
  EXPECT_EQ(files.contents("b.dat"), "") << "buffered";
  files.clearLog();
  ASSERT_EQ(file.close(), 0);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(files.contents("b.dat"), "xyzw");
  EXPECT_EQ(files.log(), std::vector<std::string>{"write /game/b.dat"}) << "not closed";
  EXPECT_EQ(files.openFiles(), 1);
  ASSERT_EQ(owned->close(), 0);
  EXPECT_EQ(files.openFiles(), 0);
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
