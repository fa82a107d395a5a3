#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/forwarding_file_system.hpp"

namespace ghetto {

// The night's writes to the game's news files, the raid's lines and the wall, held in memory so
// that they land together with the new player file or not at all.
//
// The night's steps write through it as through the file system beneath. Every open that may
// write makes the same first call there that the step's own open makes, so a refusal (a missing
// town news file, a directory, a link) answers as before, at the same moment: an existing file is
// opened for reading and writing and its size taken, a missing one is only looked for (opened for
// reading and writing, so a link or a directory in its place is refused as a creation would be).
// What the steps then read of the file comes from the file as it was, what they write and cut
// stays here. Reads, and every other call, go straight on.
class StagedNews final : public ForwardingFileSystem {
 public:
  explicit StagedNews(FileSystem& files) : ForwardingFileSystem(files) {}

  // One file the night changed: its first keep bytes as they were, then bytes. created: the file
  // was missing, and the night's first write made it.
  struct Change {
    std::string path;
    std::uint64_t keep = 0;
    std::string bytes;
    bool created = false;
  };
  bool hasChanges() const;
  // Hands over the files changed, in the order the night first opened them, and forgets every
  // file staged: the stage is empty afterwards, as at its start. The bytes move out rather than
  // being copied, so that the night's news is not held twice before the journal is made. No
  // staged file may be open then.
  std::vector<Change> takeChanges();

  // Every other call goes straight on; reports name the files as the disk spells them, staged or
  // not.
  bool fileExists(const std::string& path) override;
  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override;

  // A file as the night sees it: kept bytes of the old file, then the night's own.
  struct Staged {
    std::string path;
    std::uint64_t keep = 0;
    std::string added;
    bool created = false;
    bool changed = false;
    // The last bytes the night read of the old file, for a later open that reads them again.
    std::uint64_t seenAt = 0;
    std::string seen;
  };

 private:
  Staged& stage(const std::string& path, std::uint64_t size, bool created);

  std::deque<Staged> staged_;  // references stay valid as it grows
  std::map<std::string, std::size_t> byPath_;
};

}  // namespace ghetto
