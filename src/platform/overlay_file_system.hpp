#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/file_system.hpp"
#include "platform/game_probe.hpp"
#include "platform/kept_contents.hpp"

namespace ghetto {

// A copy-on-write view of a file system: reads come from the file system below, and every change
// (creating, writing, truncating, renaming, erasing, locking, syncing) is kept in memory, so a
// night run on it leaves the disk as it was. Only changed bytes are held (KeptContents): a file
// the night only reads, or appends to, costs what it changed, whatever its size. A change the host
// would refuse is refused here with the host's code, as far as the probe can tell beforehand: a
// link or anything but a regular file where a file is written, a missing directory, a file or
// directory this user may not write. A path finds its entry whatever its case, as the hosts find
// names: a file the view made or changed under one spelling is that file under every other (of
// entries that differ only in case, which a POSIX disk may hold, the view's under the spelling
// given, otherwise the first it kept in byte order).
//
// Every call that only reads is passed on as it stands, so a call added to FileSystem is added
// here by passing it on, or by keeping its change in memory.
class OverlayFileSystem final : public FileSystem {
 public:
  // A file as this view holds it; an entry erased here does not exist.
  struct Kept {
    bool exists = false;
    std::shared_ptr<KeptContents> contents;
    std::shared_ptr<FileAccess> access;
    std::uint64_t readUpTo = 0;  // the furthest byte read through the file's last open
    FileIdentity identity;  // the file's below, kept by the view; one of its own when made here
  };

  // Reads of kept files are served in pieces of at most readPiece bytes, so that how far a reader
  // got can be told to within a piece.
  OverlayFileSystem(FileSystem& below, HostProbe& probe, std::size_t readPiece = 1 << 16);

  std::string currentDirectory() override { return below_.currentDirectory(); }
  char separator() const override { return below_.separator(); }
  bool fileExists(const std::string& path) override;
  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override;
  IoCode erase(const std::string& path) override;
  IoCode rename(const std::string& from, const std::string& to) override;
  IoCode syncDirectory(const std::string& path) override;
  IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) override;
  // Looking for the game's writers would take a read lease, which holds a writer up for a
  // moment: this view changes nothing, so it answers as a host where nobody writes the file.
  WriterCheck checkWriters(const std::string&) override { return WriterCheck::kNoWriter; }
  // Files made here are made in memory: how the host would give them away does not matter.
  void followAccessOf(const std::string&) override {}
  std::string spelledOnDisk(const std::string& path) override { return below_.spelledOnDisk(path); }

  // Every file made at path from now on (created, or emptied by a create) is followed: its writes
  // go to follower instead of memory (see KeptContents). The night's new player file is seen so.
  void follow(const std::string& path, std::shared_ptr<WriteFollower> follower);

  // What this view changed, by full path (spelt as first kept).
  const std::map<std::string, Kept>& kept() const { return kept_; }
  // The entry kept for a path, or nullptr when the path reads from below.
  const Kept* keptAt(const std::string& path) const;
  // Reads a kept file's bytes from offset as an open of it reads them, without counting as a
  // read of it (readUpTo); a followed file's cannot be read (kDiskRead).
  IoCode readKept(const Kept& kept, std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                  std::size_t& got);

 private:
  using Entries = std::map<std::string, Kept>;
  std::string key(const std::string& path);
  // The entry kept for a full path, found whatever its case; end() when there is none.
  Entries::iterator find(const std::string& at);
  Entries::const_iterator find(const std::string& at) const;
  // The entry for a full path, made (as one that does not exist) when there is none.
  Kept& entryAt(const std::string& at);
  // The code the host would refuse a write-mode open of a file below with, 0 when it would not.
  IoCode writeRefusal(const std::string& path, OpenMode mode);
  // The code the host would refuse a new entry in the path's directory with.
  IoCode directoryRefusal(const std::string& path);
  // Takes a file from below into the view, with its access; none of its bytes is read yet.
  IoCode copyUp(const std::string& path, Kept& into);
  // An empty file made at the full path at: followed when that path is.
  Kept madeAt(const std::string& at);
  // What the host answers a change of a path that can name no file (empty, with a NUL): the
  // code of its refused read; 0 for every other path.
  IoCode unnamedRefusal(const std::string& path);

  FileSystem& below_;
  HostProbe& probe_;
  std::size_t readPiece_;
  Entries kept_;
  // The spellings kept, by the path in lower case: the first in byte order of those of one name.
  std::map<std::string, std::string> spellings_;
  std::shared_ptr<std::set<std::string>> locked_ = std::make_shared<std::set<std::string>>();
  std::uint64_t made_ = 0;  // files made in the view
  std::string followed_;    // a full path, empty when none is followed
  std::shared_ptr<WriteFollower> follower_;
};

}  // namespace ghetto
