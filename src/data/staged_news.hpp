#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/forwarding_file_system.hpp"

namespace ghetto {

// The night's writes to the game's news files, the raid's lines and the wall, held in memory so
// that they land together with the new player file or not at all.
//
// The night's steps write through it as through the file system beneath, and every open, read,
// cut and write gives what it would have given on the disk. Every open that may write makes the
// same first call there that the step's own open makes, so a refusal (a missing town news file,
// a directory, a link, a file made read-only) answers as before, at the same moment: an existing
// file is opened for reading and writing (again at every open, as the step's own opens do), a
// missing one is only looked for (opened for reading and writing, so a link or a directory in its
// place is refused as a creation would be). What the steps read of the file comes from the file
// as it was, beneath what they wrote and cut, which stays here. Reads, and every other call, go
// straight on.
class StagedNews final : public ForwardingFileSystem {
 public:
  explicit StagedNews(FileSystem& files) : ForwardingFileSystem(files) {}

  // One file the night changed: its first keep bytes as they were, then created's bytes (what the
  // open that created it wrote), then bytes.
  struct Change {
    std::string path;
    std::uint64_t keep = 0;
    std::string bytes;
    bool created = false;         // the file was missing, and the night's first write made it
    std::string creation;         // what the creating open wrote (a news file's header)
    std::uint64_t foundSize = 0;  // the file's size when the night first opened it
    std::uint64_t foundTail = 0;  // check sum of its last 128 bytes then, when the night read them
    bool tailKnown = false;
    std::vector<std::uint64_t> blockEnds;  // where each open's writes end, within bytes
  };
  bool hasChanges() const;
  // The last file whose open for writing was refused because another program holds it (a sharing
  // violation: a lease, a sharing mode that only reads), as the step named it; none while no open
  // was refused so. The night gives way to that program as to one that writes the player file.
  const std::optional<std::string>& heldFile() const { return held_; }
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
    std::uint64_t foundSize = 0;
    std::uint64_t foundTail = 0;
    bool tailKnown = false;
    std::uint64_t creationEnd = 0;         // where the creating open's writes ended
    std::vector<std::uint64_t> blockEnds;  // file offsets where an open's writes ended
    // The last bytes the night read of the old file, for a later read of them again.
    std::uint64_t seenAt = 0;
    std::string seen;
  };

 private:
  Staged& stage(const std::string& path, std::uint64_t size, bool created);

  // The disk's open of a file the night may write; a sharing violation is noted in held_.
  IoCode openOnDisk(const std::string& path, std::unique_ptr<File>& file);

  std::deque<Staged> staged_;  // references stay valid as it grows
  std::optional<std::string> held_;
  std::map<std::string, std::size_t> byPath_;
};

}  // namespace ghetto
