#include "check/check_changes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "doubles/memory_file_system.hpp"
#include "doubles/memory_probe.hpp"
#include "platform/file_system.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;
using testing::MemoryProbe;

// Counts the bytes read through every file it opens.
class CountedReads final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  void after(const ForwardedCall& call, IoCode) override {
    if (call.name == "read" || call.name == "readAt") read += call.got;
  }
  std::uint64_t read = 0;
};

IoCode append(FileSystem& files, const std::string& path, OpenMode mode, const std::string& bytes,
              std::uint64_t cutTo = ~std::uint64_t{0}) {
  std::unique_ptr<File> file;
  if (IoCode code = files.open(path, mode, file)) return code;
  std::uint64_t size = 0;
  file->size(size);
  if (cutTo < size) {
    file->truncate(cutTo);
    size = cutTo;
  }
  file->seek(size);
  if (IoCode code = file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
    return code;
  return file->close();
}

struct Changed {
  const char* name;
  std::string old;  // "<none>": no file below
  std::string added;
  std::uint64_t cutTo;  // where the file is cut before the bytes are added
  std::uint64_t same;
  long long writtenLineEnds;
};

void PrintTo(const Changed& changed, std::ostream* out) {
  *out << changed.name;
}

class FileChangeTest : public ::testing::TestWithParam<Changed> {};

// What the view changed, told from the bytes it changed: however large the file, only its tail
// from the first change is read.
TEST_P(FileChangeTest, IsToldFromTheChangedTailAlone) {
  const Changed& c = GetParam();
  const std::string padding(4 << 20, 'p');  // no line ends: the counts are the tail's
  MemoryFileSystem disk;
  if (c.old != "<none>") disk.addFile("news.dat", padding + c.old);
  CountedReads counted(disk);
  MemoryProbe probe{disk};
  OverlayFileSystem view(counted, probe);
  const std::uint64_t cut = c.cutTo == ~std::uint64_t{0} ? c.cutTo : padding.size() + c.cutTo;
  ASSERT_EQ(append(view, "news.dat",
                   c.old == "<none>" ? OpenMode::kCreateNew : OpenMode::kReadWrite, c.added, cut),
            0);
  counted.read = 0;
  for (const std::string& path : {std::string("news.dat"), std::string("/game/news.dat")}) {
    const FileChange change = changeOf(counted, view, path, *view.keptAt(path));
    const std::uint64_t base = c.old == "<none>" ? 0 : padding.size();
    EXPECT_EQ(change.oldSize, c.old == "<none>" ? 0 : base + c.old.size()) << path;
    EXPECT_EQ(change.same, base + c.same) << path;
    EXPECT_EQ(change.writtenLineEnds, c.writtenLineEnds) << path;
    EXPECT_EQ(change.newSize, view.keptAt(path)->contents->size()) << path;
  }
  EXPECT_LT(counted.read, 2 * (c.old.size() + 1024)) << "read beyond the changed tail";
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileChangeTest,
    ::testing::Values(Changed{"Appended", "a\r\n", "b\r\nc\r\n", ~std::uint64_t{0}, 3, 2},
                      Changed{"CutAtAnEndMarkThenAppended", "a\r\n\x1a junk", "b\r\n", 3, 3, 1},
                      Changed{"ALineEndAcrossTheChange", "a\r", "\nb\r\n", ~std::uint64_t{0}, 2, 2},
                      Changed{"ALineEndCutAway", "a\r\nb\r\n", "x", 4, 4, 0},
                      // The lines the cut takes away are none of the night's: they count for
                      // nothing, neither way.
                      Changed{"CutAtAnEndMarkTakesOldLinesAway", "a\r\n\x1a\r\nold\r\n", "b\r\n", 3,
                              3, 1},
                      Changed{"WrittenOverWithTheSameBytes", "a\r\nb\r\n", "b\r\n", 3, 6, 0},
                      Changed{"Made", "<none>", "a\r\nb\r\n", ~std::uint64_t{0}, 0, 2}),
    [](const ::testing::TestParamInfo<Changed>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ghetto
