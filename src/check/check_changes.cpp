#include "check/check_changes.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/checked_file.hpp"

namespace ghetto {

namespace {

constexpr std::size_t kPiece = 64 * 1024;

// Counts the CR LF pairs of bytes read piece by piece, a pair across two pieces included.
struct LineEnds {
  long long count = 0;
  bool afterCarriageReturn = false;
  void add(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      count += afterCarriageReturn && bytes[i] == '\n';
      afterCarriageReturn = bytes[i] == '\r';
    }
  }
};

}  // namespace

FileChange changeOf(FileSystem& files, OverlayFileSystem& view, const std::string& path,
                    const OverlayFileSystem::Kept& kept) {
  FileChange change;
  std::unique_ptr<File> old;
  if (files.open(path, OpenMode::kRead, old) != 0) old.reset();
  if (old && old->size(change.oldSize) != 0) change.oldSize = 0;
  change.newSize = kept.exists ? kept.contents->size() : 0;
  // Bytes before the view's first change are the file's below, where they came from there; a
  // pair of them is in both files or in neither, so the count starts one byte before it.
  const bool fromHere = kept.exists && kept.contents->belowPath() == fullPath(files, path);
  const std::uint64_t unchanged =
      fromHere ? std::min({kept.contents->firstChange(), change.oldSize, change.newSize}) : 0;
  const std::uint64_t start = unchanged > 0 ? unchanged - 1 : 0;
  if (old && old->seek(start) != 0) change.oldSize = start;
  std::vector<std::uint8_t> oldPiece(kPiece), newPiece(kPiece);
  bool differs = false;
  change.same = start;
  std::uint64_t oldAt = start, newAt = start;
  while (oldAt < change.oldSize || newAt < change.newSize) {
    std::size_t oldGot = 0, newGot = 0;
    if (oldAt < change.oldSize) {
      const auto wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, change.oldSize - oldAt));
      if (readBytes(*old, oldPiece.data(), wanted, oldGot) != 0 || oldGot < wanted) {
        change.oldSize = oldAt + oldGot;  // a failed read ends the old bytes
      }
    }
    if (newAt < change.newSize) {
      const auto wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, change.newSize - newAt));
      if (view.readKept(kept, newAt, newPiece.data(), wanted, newGot) != 0) newGot = 0;
      if (newGot < wanted) change.newSize = newAt + newGot;
    }
    if (!differs) {
      // Both are read from the same offset while no byte differs.
      const std::size_t both = std::min(oldGot, newGot);
      const auto mismatch =
          std::mismatch(oldPiece.begin(), oldPiece.begin() + both, newPiece.begin());
      change.same += static_cast<std::uint64_t>(mismatch.first - oldPiece.begin());
      differs = mismatch.first != oldPiece.begin() + both || oldGot != newGot;
    }
    oldAt += oldGot;
    newAt += newGot;
  }
  if (old) (void)old->close();  // only read
  change.same = std::min({change.same, change.oldSize, change.newSize});
  // The new bytes from the first that differs on, with the one before it for a pair across.
  LineEnds written;
  for (std::uint64_t at = change.same > 0 ? change.same - 1 : 0; at < change.newSize;) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, change.newSize - at));
    std::size_t got = 0;
    if (view.readKept(kept, at, newPiece.data(), wanted, got) != 0 || got == 0) break;
    if (at + 1 == change.same) {
      written.afterCarriageReturn = newPiece[0] == '\r';
      written.add(newPiece.data() + 1, got - 1);
    } else {
      written.add(newPiece.data(), got);
    }
    at += got;
  }
  change.writtenLineEnds = written.count;
  return change;
}

}  // namespace ghetto
