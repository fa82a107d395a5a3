#include "platform/kept_contents.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

// The contents' bytes as a reader sees them, the bytes below taken from below.
std::string bytesOf(const KeptContents& contents, const std::string& below) {
  std::string bytes;
  for (std::uint64_t at = 0; at < contents.size();) {
    const KeptContents::Run run = contents.runAt(at);
    EXPECT_GT(run.length, 0u);
    switch (run.from) {
      case KeptContents::From::kHeld:
        bytes.append(reinterpret_cast<const char*>(run.held), run.length);
        break;
      case KeptContents::From::kZeros:
        bytes.append(run.length, '\0');
        break;
      case KeptContents::From::kBelow:
        bytes.append(below.substr(at, run.length));
        break;
    }
    at += run.length;
  }
  return bytes;
}

IoCode write(KeptContents& contents, std::uint64_t at, const std::string& bytes) {
  return contents.write(at, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Writes and cuts anywhere, checked against a plain copy of the file: the bytes read, where they
// may first differ from below, and that only the written bytes are held.
TEST(KeptContentsTest, ReadsAsACopyWouldAfterAnyWritesAndCuts) {
  std::mt19937 random(28);
  for (int round = 0; round < 300; ++round) {
    std::string below(random() % 3000, 'b');
    for (char& c : below) c = static_cast<char>('a' + random() % 26);
    KeptContents contents("below", below.size());
    std::string copy = below;
    std::uint64_t firstChange = below.size();
    std::uint64_t written = 0;
    for (int step = 0; step < 20; ++step) {
      const std::uint64_t at = random() % (copy.size() + 200);
      if (random() % 4 == 0) {
        ASSERT_EQ(contents.truncate(at), 0);
        copy.resize(at, '\0');
        firstChange = std::min(firstChange, at);
      } else {
        const std::string bytes(random() % 300 + 1, static_cast<char>('0' + step % 10));
        ASSERT_EQ(write(contents, at, bytes), 0);
        if (copy.size() < at + bytes.size()) copy.resize(at + bytes.size(), '\0');
        copy.replace(at, bytes.size(), bytes);
        firstChange = std::min(firstChange, at);
        written += bytes.size();
      }
      ASSERT_EQ(contents.size(), copy.size());
      ASSERT_EQ(bytesOf(contents, below), copy) << "round " << round << " step " << step;
      EXPECT_LE(contents.firstChange(), std::min<std::uint64_t>(firstChange, copy.size()));
      EXPECT_EQ(below.substr(0, contents.firstChange()), copy.substr(0, contents.firstChange()));
      EXPECT_LE(contents.heldBytes(), written);
    }
  }
}

// A file appended to holds what was appended, whatever its size below.
TEST(KeptContentsTest, AnAppendHoldsOnlyTheAppendedBytes) {
  KeptContents contents("news.dat", 1 << 30);
  ASSERT_EQ(contents.truncate((1 << 30) - 100), 0);  // a cut at an end mark
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(write(contents, contents.size(), "line\r\n"), 0);
  EXPECT_EQ(contents.heldBytes(), 6000u);
  EXPECT_EQ(contents.firstChange(), (1u << 30) - 100);
  EXPECT_EQ(contents.runAt(0).from, KeptContents::From::kBelow);
  EXPECT_EQ(contents.runAt(0).length, (1u << 30) - 100);
}

class Recorder final : public WriteFollower {
 public:
  void restart() override { taken += "|"; }
  void take(const std::uint8_t* bytes, std::size_t size) override {
    taken.append(reinterpret_cast<const char*>(bytes), size);
  }
  std::string taken;
};

// A followed file hands its writes on in order and holds none; anything but a write at its end or
// an emptying is refused, so what the follower saw is the file.
TEST(KeptContentsTest, AFollowedFileHandsItsWritesOnAndHoldsNone) {
  const auto recorder = std::make_shared<Recorder>();
  KeptContents contents(recorder);
  EXPECT_TRUE(contents.followed());
  ASSERT_EQ(write(contents, 0, "abc"), 0);
  ASSERT_EQ(write(contents, 3, "def"), 0);
  EXPECT_EQ(write(contents, 1, "x"), error_code::kDiskWrite);
  EXPECT_EQ(write(contents, 9, "x"), error_code::kDiskWrite);
  EXPECT_EQ(contents.truncate(2), error_code::kDiskWrite);
  EXPECT_EQ(contents.truncate(6), 0);
  EXPECT_EQ(contents.size(), 6u);
  EXPECT_EQ(contents.heldBytes(), 0u);
  ASSERT_EQ(contents.truncate(0), 0);
  ASSERT_EQ(write(contents, 0, "new"), 0);
  EXPECT_EQ(recorder->taken, "abcdef|new");
}

}  // namespace
}  // namespace ghetto
