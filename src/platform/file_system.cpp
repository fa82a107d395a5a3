/*
 * Supplies the host-independent part of the file layer: path helpers, the judgement of a file's
 * origin, and default rereading and syncing that a host may override. The defaults reach files
 * only through the virtual calls of FileSystem and File, so a derived class that intercepts those
 * sees this work too. A reread file is opened by start() and released by finish(), while the
 * default batch keeps no file between calls.
 */
#include "platform/file_system.hpp"

#include "platform/runtime_error.hpp"

namespace ghetto {

std::string joinPath(const FileSystem& files, std::string_view dir, std::string_view name) {
  std::string path(dir);
  // An empty dir also gets the separator, so the result then starts with it.
  if (path.empty() || path.back() != files.separator()) path += files.separator();
  path += name;
  return path;
}

bool nameable(std::string_view path) {
  // The explicit length 3 keeps the NUL in the set; without it the set would end at the question
  // mark.
  return !path.empty() && path.find_first_of(std::string_view("*?\0", 3)) == std::string_view::npos;
}

bool isTheProgramsOwn(const FileOrigin& origin) {
  if (!origin.ownersKept) return true;
  constexpr std::uint32_t kGroupWrite = 0020;
  constexpr std::uint32_t kOthersWrite = 0002;
  const bool gameGroup = origin.group >= 0 && origin.group == origin.directoryGroup;
  // Unknown numbers are -1, so the test for >= 0 keeps two unknowns from matching each other.
  const bool owner = origin.owner >= 0 &&
                     (origin.owner == origin.processUser || origin.owner == origin.directoryOwner ||
                      (gameGroup && !origin.directoryGivesGroup));
  if (!origin.bitsKept) return owner;
  // Bits 0664 pass here when the file has its directory's group, and fail with another group.
  const bool othersWrite = (origin.permissions & kOthersWrite) != 0 ||
                           ((origin.permissions & kGroupWrite) != 0 && !gameGroup) ||
                           origin.namedWriters;
  const bool made = !origin.ownFileBits || origin.permissions == *origin.ownFileBits;
  return owner && !othersWrite && made;
}

namespace {
bool isAbsolute(const std::string& path, char separator) {
  if (!path.empty() && (path[0] == separator || path[0] == '/')) return true;
  return path.size() >= 2 && path[1] == ':';  // a drive letter
}
}  // namespace

namespace {

// Opened afresh for every read, through the file system's own calls.
class ReopenedFile final : public RereadFile {
 public:
  ReopenedFile(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}

  IoCode start(File*& file) override {
    file = nullptr;
    file_.reset();
    // Asked first so that a directory or wildcard name answers kFileNotFound, not the code of a
    // refused open.
    if (!files_.fileExists(path_)) return error_code::kFileNotFound;
    if (IoCode code = files_.open(path_, OpenMode::kRead, file_)) return code;
    file = file_.get();
    return 0;
  }

  IoCode finish() override {
    if (!file_) return error_code::kFileNotOpen;
    const IoCode code = file_->close();
    // Ends the life of the pointer start() handed out, even when the close failed.
    file_.reset();
    return code;
  }

 private:
  FileSystem& files_;
  std::string path_;
  std::unique_ptr<File> file_;
};

}  // namespace

std::unique_ptr<RereadFile> FileSystem::openRereadable(const std::string& path) {
  return std::make_unique<ReopenedFile>(*this, path);
}

void SyncBatch::syncAndClose(File& file, std::size_t tag, std::vector<Failure>& failed) {
  const IoCode synced = file.sync();
  // Closes even after a failed sync; if both fail, only the sync is reported, so a file adds at
  // most one failure.
  const IoCode closed = file.close();
  if (synced != 0) {
    failed.push_back({tag, synced, "sync"});
  } else if (closed != 0) {
    failed.push_back({tag, closed, "close"});
  }
}

void SyncBatch::add(std::unique_ptr<File> file, std::size_t tag, std::vector<Failure>& failed) {
  syncAndClose(*file, tag, failed);
}

std::unique_ptr<SyncBatch> FileSystem::syncBatch() {
  return std::make_unique<SyncBatch>();
}

std::string fullPath(FileSystem& files, const std::string& path) {
  if (isAbsolute(path, files.separator())) return files.spelledOnDisk(path);
  return files.spelledOnDisk(joinPath(files, files.currentDirectory(), path));
}

}  // namespace ghetto
