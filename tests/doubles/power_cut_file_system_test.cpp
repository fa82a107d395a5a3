/*
 * Checks the power-cut model on the usual replace of a file: write a temporary one, then rename it
 * over the old. The steps build on each other, since each replace starts from the durable state
 * the last directory sync left. Each check cuts at the latest moment only and compares the whole
 * disk, so a leftover b.tmp would fail it too.
 */
#include "doubles/power_cut_file_system.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "doubles/memory_file_system.hpp"

namespace ghetto {
namespace {

using testing::DiskFiles;
using Contents = std::map<std::string, std::string>;
using testing::MemoryFileSystem;
using testing::PowerCut;
using testing::PowerCutFileSystem;

// A replace without syncs, then the same with them.
TEST(PowerCutFileSystemTest, KeepsWhatIsDurableApartFromWhatIsWritten) {
  MemoryFileSystem memory("/game");
  memory.addFile("a.dat", "old");
  PowerCutFileSystem files(memory);
  // An ASSERT in here leaves only the lambda, not the test. Closing the file does not make its
  // data durable; only sync() does.
  auto replace = [&](bool sync) {
    std::unique_ptr<File> file;
    ASSERT_EQ(files.open("b.tmp", OpenMode::kCreateTruncate, file), 0);
    const std::string text = "new";
    ASSERT_EQ(file->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0);
    if (sync) {
      ASSERT_EQ(file->sync(), 0);
    }
    ASSERT_EQ(file->close(), 0);
    ASSERT_EQ(files.rename("b.tmp", "a.dat"), 0);
  };
  auto cut = [&](PowerCut how) { return PowerCutFileSystem::remains(files.moments().back(), how); };

  replace(false);
  EXPECT_EQ(cut(PowerCut::kAllLost), (Contents{{"/game/a.dat", "old"}}));
  EXPECT_EQ(cut(PowerCut::kAllKept), (Contents{{"/game/a.dat", "new"}}));
  // The name now leads to the new file, whose durable version is the empty one from its creation.
  EXPECT_EQ(cut(PowerCut::kEntriesKept), (Contents{{"/game/a.dat", ""}})) << "the rename alone";
  EXPECT_EQ(cut(PowerCut::kDataKept), (Contents{{"/game/a.dat", "old"}}));
  EXPECT_EQ(PowerCutFileSystem::everyRemainder(files.moments().back(), PowerCut::kAllLost,
                                               {"/game/a.dat"})
                .size(),
            4u)
      << "the rename kept or undone, times the new file empty or written";

  ASSERT_EQ(files.syncDirectory("/game"), 0);
  // This b.tmp is a third file. Its sync leaves "new" as its single version, while the durable
  // a.dat still names the second file, with versions "" and "new".
  replace(true);
  EXPECT_EQ(cut(PowerCut::kEntriesKept), (Contents{{"/game/a.dat", "new"}}));
  EXPECT_EQ(cut(PowerCut::kAllLost), (Contents{{"/game/a.dat", ""}}))
      << "the earlier rename is durable, its data never was";
  ASSERT_EQ(files.syncDirectory("/game"), 0);
  for (const PowerCut how :
       {PowerCut::kAllLost, PowerCut::kAllKept, PowerCut::kEntriesKept, PowerCut::kDataKept})
    EXPECT_EQ(cut(how), (Contents{{"/game/a.dat", "new"}}));
}

}  // namespace
}  // namespace ghetto
