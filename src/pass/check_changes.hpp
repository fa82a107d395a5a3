#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.hpp"
#include "platform/overlay_file_system.hpp"

namespace ghetto {

// What the view changed in one file it kept, against the file below under the same path (none:
// empty). Only the bytes from the first one the view may have changed are read: a news file
// appended to costs its new tail, whatever its size.
struct FileChange {
  std::uint64_t oldSize = 0;
  std::uint64_t newSize = 0;
  std::uint64_t same = 0;       // the bytes both begin with
  long long addedLineEnds = 0;  // CR LF pairs of the new bytes less those of the old
};

// A followed file has no bytes to compare (kDiskRead); a failed read below, or a file below that
// cannot be opened, counts as its end.
FileChange changeOf(FileSystem& files, OverlayFileSystem& view, const std::string& path,
                    const OverlayFileSystem::Kept& kept);

}  // namespace ghetto
