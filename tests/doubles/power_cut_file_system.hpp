#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doubles/memory_file_system.hpp"
#include "platform/file_system.hpp"

namespace ghetto::testing {

// What a power cut keeps of the changes that were not yet synced.
enum class PowerCut {
  kAllLost,      // every unsynced write, creation, rename and erase is lost
  kAllKept,      // nothing is lost, as when the program is only killed
  kEntriesKept,  // creations, renames and erases stay; unsynced data is lost
  kDataKept,     // unsynced data stays; entries not synced by their directory are undone
};

// The disk right after one operation. Each path names a file; each file keeps the contents it
// held since its last sync, oldest first: the first is durable, the last is what was written.
struct DiskMoment {
  std::string operation;                             // "write /game/data/ghetto.$$$"
  std::map<std::string, int> durableEntries;         // path -> file
  std::map<std::string, int> writtenEntries;         // path -> file
  std::map<int, std::vector<std::string>> versions;  // file -> contents since its last sync
};

// Files as they stand after a cut: full path -> contents. Beside them, the model's number of the
// file each path names, so that a disk restored from them tells its files apart as the cut one did;
// comparing two of them compares the contents only.
struct DiskFiles : std::map<std::string, std::string> {
  std::map<std::string, int> identities;
};

// Passes every call on to a memory file system and keeps, for every file and every directory
// entry, what is durable and what is only written: a file's data is durable once the file is
// synced, a creation, rename or erase once its directory is synced. After every operation that
// changes either it keeps a moment, so a test can cut the power after any operation of a run and
// look at what the disk may hold then. Directories are taken as they were at the start.
class PowerCutFileSystem final : public ForwardingFileSystem {
 public:
  // Everything the memory file system holds now counts as durable.
  explicit PowerCutFileSystem(MemoryFileSystem& target);

  // After each change of an entry that went through: a creation by a lock, an erase, a rename,
  // a directory's sync.
  void after(const ForwardedCall& call, IoCode code) override;
  // Syncs nothing before its finish(), as a host that batches syncs may.
  std::unique_ptr<SyncBatch> syncBatch() override;

  // moments()[0] is the start; moments()[n] follows the nth changing operation.
  const std::vector<DiskMoment>& moments() const { return moments_; }

  // What the cut leaves of the moment.
  static DiskFiles remains(const DiskMoment& moment, PowerCut cut);
  // Every state a cut at the moment may leave for the given full paths: each of their entries not
  // synced by its directory kept or undone, each file they may name at each of its contents since
  // its last sync. The rest of the disk is as the given cut leaves it.
  static std::vector<DiskFiles> everyRemainder(const DiskMoment& moment, PowerCut rest,
                                               const std::vector<std::string>& paths);

  // Used by the wrapped files.
  void changed(int file, std::string contents, const std::string& operation);
  void synced(int file, const std::string& operation);
  const std::string& written(int file) const { return now_.versions.at(file).back(); }

 protected:
  // A file opened: a creation makes its entry, and it mirrors every change into the model.
  std::unique_ptr<File> fileFor(std::unique_ptr<File> opened, ForwardingFile::Route route) override;

 private:
  // The file a creation names: the existing one, or a new one with empty contents.
  int created(const std::string& full);
  void keep(const std::string& operation);

  MemoryFileSystem& memory_;
  DiskMoment now_;
  int nextFile_ = 1;
  std::vector<DiskMoment> moments_;
};

// Puts the files into a memory file system, to start the program again after a cut, each with the
// identity it had there.
void restoreFiles(const DiskFiles& files, MemoryFileSystem& into);

}  // namespace ghetto::testing
