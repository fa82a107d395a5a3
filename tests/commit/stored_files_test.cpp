#include "commit/stored_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace ghetto {
namespace {

// The offsets stored under the key, in the order the table offers them.
std::vector<std::uint64_t> offsetsOf(const StoredFiles& files, std::uint64_t key) {
  std::vector<std::uint64_t> found;
  files.find(key, [&](std::uint64_t at) {
    found.push_back(at);
    return false;
  });
  return found;
}

// Files by the thousand, grown through, moved on and taken out: every file's last piece is found
// under its key, whatever else shares its slots.
TEST(StoredFilesTest, EveryFileIsFoundByItsKeyThroughGrowthMovesAndRemovals) {
  std::mt19937_64 random(30);
  std::map<std::uint64_t, std::uint64_t> stored;  // key to offset
  StoredFiles files;
  std::uint64_t next = 16;
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t key = random();
    ASSERT_TRUE(files.makeRoom());
    files.add(key, next);
    stored[key] = next;
    next += 40;
  }
  int moved = 0;
  for (auto& [key, at] : stored) {
    if (++moved % 3 == 0) {
      files.replace(key, at, next);
      at = next;
      next += 40;
    }
  }
  int removed = 0;
  for (auto known = stored.begin(); known != stored.end();) {
    if (++removed % 5 == 0) {
      files.remove(known->first, known->second);
      EXPECT_TRUE(offsetsOf(files, known->first).empty() ||
                  offsetsOf(files, known->first).front() != known->second);
      known = stored.erase(known);
    } else {
      ++known;
    }
  }
  EXPECT_EQ(files.files(), stored.size());
  std::size_t offered = 0;
  for (const auto& [key, at] : stored) {
    const std::vector<std::uint64_t> found = offsetsOf(files, key);
    offered += found.size();
    EXPECT_NE(std::find(found.begin(), found.end(), at), found.end()) << key;
  }
  // 24 bits of tag among 80,000 files: a look now and then reads another file's piece first.
  EXPECT_LT(offered, stored.size() + stored.size() / 100) << "a tag seldom offers another file";
}

// Two paths whose check sums agree in the tag's bits: both pieces are offered, and the one the
// caller takes ends the search.
TEST(StoredFilesTest, FilesThatShareATagAreBothOffered) {
  StoredFiles files;
  const std::uint64_t key = 0x0123456789abcdefu;
  const std::uint64_t twin = key ^ (std::uint64_t{1} << 63) ^ (std::uint64_t{1} << 39);
  ASSERT_TRUE(files.makeRoom());
  files.add(key, 16);
  ASSERT_TRUE(files.makeRoom());
  files.add(twin, 56);
  EXPECT_EQ(offsetsOf(files, key), (std::vector<std::uint64_t>{16, 56}));
  EXPECT_EQ(offsetsOf(files, twin), (std::vector<std::uint64_t>{16, 56}));
  std::uint64_t taken = 0;
  EXPECT_TRUE(files.find(twin, [&](std::uint64_t at) {
    taken = at;
    return at == 56;
  }));
  EXPECT_EQ(taken, 56u);
  files.remove(key, 16);
  EXPECT_EQ(offsetsOf(files, twin), (std::vector<std::uint64_t>{56}));
}

}  // namespace
}  // namespace ghetto
