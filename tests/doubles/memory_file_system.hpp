#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.hpp"

namespace ghetto::testing {

// A file system in memory with the rules of the host one (it passes the contract every file
// system passes): names are found whatever their ASCII case, missing directories give 3, missing
// files 2, directories and read-only files refuse to open for writing with 5. It records every
// operation so a test can see what the program touched.
//
// The set-up and inspection calls below take paths as spelt: a test may make two entries whose
// names differ only in case, as another program may on a POSIX disk. The file system's own calls
// find each component of a path as the POSIX host does: its exact spelling where there is one,
// otherwise the first in byte order that differs from it only in case; a new entry takes the name
// as written.
class MemoryFileSystem final : public FileSystem {
 public:
  explicit MemoryFileSystem(std::string currentDirectory = "/game");

  std::string currentDirectory() override { return cwd_; }
  char separator() const override { return '/'; }
  bool fileExists(const std::string& path) override;
  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override;
  IoCode erase(const std::string& path) override;
  IoCode rename(const std::string& from, const std::string& to) override;
  IoCode syncDirectory(const std::string& path) override;
  // Locks exclude each other like those of separate processes; the lock file is created as the
  // host creates it.
  IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) override;

  // Other programs that write a file (the game), at moments the test picks. A look is a
  // checkWriters or a File's watchWriters on the file.
  WriterCheck checkWriters(const std::string& path) override;
  WriterCheck watchWriters(const std::string& path, std::unique_ptr<WriterWatch>& watch);
  // Another program has the file open for writing for the next looks looks, then closes it.
  void holdForWriting(const std::string& path, int looks);
  // Once the log holds logEntries entries, another program opens the file for writing, writes
  // bytes at its start and keeps it open for the next looks looks. A watch of the file sees it.
  void openForWritingAt(const std::string& path, std::size_t logEntries, const std::string& bytes,
                        int looks);
  // The host cannot tell whether the file is written.
  void cannotTellWriters(const std::string& path);
  // The host sees only the writers that reach the file the way this program does (a user-space or
  // network file system, which others reach through another view or from other machines): a look
  // that sees no writer cannot tell, and a watch is set all the same, seeing those writers.
  void seeOnlyThisView(const std::string& path);
  bool isWatched(const std::string& path) const { return watches_->count(absolute(path)) > 0; }
  // The host's files exclude a writer's: an open for writing of a file another program writes is
  // refused as a sharing violation (32), as Windows does.
  void excludeOtherWriters() { excludeWriters_ = true; }
  // Another program that only reads the file holds it against writers (a read lease, a sharing
  // mode that lets others only read): the next opens opens that may write it are refused as a
  // sharing violation (32), then it lets the file go. Looks see no writer.
  void holdAgainstWriting(const std::string& path, int opens);

  // Another process holds the lock at path for the next attempts tries, then lets it go.
  void holdLock(const std::string& path, int attempts);
  bool isLocked(const std::string& path) const { return locks_->count(absolute(path)) > 0; }

  // Set-up and inspection; relative paths are taken inside the current directory.
  void addDirectory(const std::string& path);
  void addFile(const std::string& path, const std::string& bytes);
  void setReadOnly(const std::string& path, bool readOnly = true);
  bool isReadOnly(const std::string& path) const;
  // A new file has permission bits 0644, owner 0 and group 0.
  void setAccess(const std::string& path, const FileAccess& access);
  FileAccess accessOf(const std::string& path) const;
  // Who made what, as a file's origin tells it (see File::origin): the user the program runs as
  // (0 unless set), each directory's owner and group (0 and 0 unless set), and the bits the double
  // gives a file of the program's own that it makes (kCreateOwn; such a file takes its directory's
  // owner and group), none unless set: such a file is then made with 0644, and any bits are
  // taken as the program's.
  void setProcessUser(std::int64_t user) { processUser_ = user; }
  void setDirectoryOwner(const std::string& path, std::int64_t owner, std::int64_t group);
  void setOwnFileBits(std::optional<std::uint32_t> bits) { ownFileBits_ = bits; }
  // Every file gets a number of its own when it is made, which a rename keeps; its identity is
  // {0, that number}. A restored file may take back the number it had.
  void setIdentity(const std::string& path, std::uint64_t identity);
  void remove(const std::string& path);
  std::optional<std::string> contents(const std::string& path) const;
  bool isDirectory(const std::string& path) const;
  std::vector<std::string> filePaths() const;
  std::vector<std::string> directoryPaths() const;
  // One line per operation: "open /game/data/ghetto.dat", "write /game/ghettime.dat", ...
  const std::vector<std::string>& log() const { return log_; }
  void clearLog() { log_.clear(); }
  int openFiles() const { return *openCount_; }

  std::string absolute(const std::string& path) const;
  // The full path of the entry the file system's calls find for path, whatever its case; the
  // path as written (made absolute) where none matches.
  std::string entryPath(const std::string& path) const { return onDisk(absolute(path)); }
  void record(const std::string& entry);
  void record(std::string_view operation, const std::string& path) {
    if (!logging_) return;
    std::string entry(operation);
    entry += ' ';
    entry += path;
    record(entry);
  }
  // A caller that never reads the log (the fuzz targets) spares its cost. Without the log there
  // are no writers either: they count its entries.
  void setLogging(bool logging) { logging_ = logging; }

 private:
  struct Entry {
    std::shared_ptr<std::vector<std::uint8_t>> data = std::make_shared<std::vector<std::uint8_t>>();
    std::shared_ptr<FileAccess> access = std::make_shared<FileAccess>(FileAccess{0644, 0, 0});
    std::uint64_t identity = 0;
    bool readOnly = false;
  };
  Entry newEntry();
  bool parentExists(const std::string& path) const;
  std::pair<std::int64_t, std::int64_t> directoryOwnerOf(const std::string& full) const;
  // The entry a full path names, as the file system's calls find it.
  std::string onDisk(const std::string& full) const;
  // Keeps the index of spellings up to date with the entries.
  void spelt(const std::string& full);
  void unspelt(const std::string& full);

  struct Writer {
    int holdingLooks = 0;
    std::optional<std::size_t> opensAt;
    std::string bytes;
    int looksOnceOpen = 0;
    bool cannotTell = false;
    bool thisViewOnly = false;
  };
  bool takeLook(const std::string& full);
  void writerOpens(const std::string& full, Writer& writer);

  std::map<std::string, Writer> writers_;
  // Live watches by path, each with whether a writer came since it began.
  std::shared_ptr<std::map<std::string, std::shared_ptr<bool>>> watches_ =
      std::make_shared<std::map<std::string, std::shared_ptr<bool>>>();
  bool excludeWriters_ = false;
  // The opens for writing still refused by a program that holds the file, by path.
  std::map<std::string, int> heldAgainstWriting_;
  std::string cwd_;
  std::set<std::string> directories_;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> directoryOwners_;
  std::int64_t processUser_ = 0;
  std::optional<std::uint32_t> ownFileBits_;
  std::map<std::string, Entry> files_;
  // Every entry's full path by its path in lower case.
  std::map<std::string, std::set<std::string>> spellings_;
  std::vector<std::string> log_;
  bool logging_ = true;
  // Well above the numbers a restored file takes back.
  std::uint64_t nextIdentity_ = 1'000'000;
  std::shared_ptr<int> openCount_ = std::make_shared<int>(0);
  // Held locks by path: the tries still refused for another process, or kHeldHere.
  std::shared_ptr<std::map<std::string, int>> locks_ =
      std::make_shared<std::map<std::string, int>>();
};

}  // namespace ghetto::testing
