/*
 * Keeps files, directories, locks and other programs' writers in maps keyed by full path, and
 * answers file calls from them. An operation such as open or erase logs its path as given,
 * resolves it to the spelling on disk, runs its checks and then changes the maps. Logging also
 * moves the script on: a new entry may let another program's writer open its file before those
 * checks run. Open files, watches and locks share state with the file system through shared
 * pointers, so releasing one changes what later calls find.
 */
#include "doubles/memory_file_system.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/memory_file.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto::testing {

namespace {

// A file of the double: the shared in-memory file, with the double's log, its count of open files
// and its watches.
class TestFile final : public MemoryFile {
 public:
  // origin: what the double tells of who made it, beside the file's own access.
  TestFile(std::shared_ptr<std::vector<std::uint8_t>> data, std::shared_ptr<FileAccess> access,
           std::uint64_t identity, bool writable, std::string path, MemoryFileSystem& owner,
           std::shared_ptr<int> openCount, FileOrigin origin)
      : MemoryFile(std::move(data), std::move(access)),
        origin_(origin),
        identity_(identity),
        path_(std::move(path)),
        owner_(owner),
        openCount_(std::move(openCount)) {
    if (!writable) refuseWrites();
    ++*openCount_;
  }
  // A closed file has already left the count, so only one still open is counted down here. The
  // count is held by shared pointer, not reached through owner_, so this works even after the file
  // system is gone.
  ~TestFile() override {
    if (isOpen()) --*openCount_;
  }

  // The number was copied at open, so a later setIdentity shows only in files opened after it.
  IoCode identity(FileIdentity& identity) override {
    if (!isOpen()) return error_code::kFileNotOpen;
    identity = FileIdentity{0, identity_};
    return 0;
  }
  // The process user, the directory's owner and the own-file bits are those noted at open; owner,
  // group and permissions are read anew on each call.
  IoCode origin(FileOrigin& origin) override {
    if (!isOpen()) return error_code::kFileNotOpen;
    FileAccess access;
    MemoryFile::access(access);
    origin = origin_;
    origin.owner = access.owner;
    origin.group = access.group;
    origin.permissions = access.permissions;
    return 0;
  }
  IoCode close() override {
    const IoCode code = MemoryFile::close();
    if (code == 0) --*openCount_;
    return code;
  }
  WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) override {
    watch.reset();
    if (!isOpen()) return WriterCheck::kCannotTell;
    const WriterCheck check = owner_.watchWriters(path_, watch);
    if (check == WriterCheck::kNoWriter) refuseWrites();  // open for reading only from now on
    return check;
  }

 private:
  void touched(std::string_view operation) override { owner_.record(operation, path_); }

  FileOrigin origin_;
  std::uint64_t identity_;
  std::string path_;
  MemoryFileSystem& owner_;
  std::shared_ptr<int> openCount_;
};

// Puts its flag in the shared map under the path for as long as it lives; writerOpens raises the
// flag and rename refuses a target whose flag is up. It cannot be copied, because the destruction
// of either copy would end the watch for both.
class MemoryWriterWatch final : public WriterWatch {
 public:
  MemoryWriterWatch(std::shared_ptr<std::map<std::string, std::shared_ptr<bool>>> watches,
                    std::string path)
      : watches_(std::move(watches)), path_(std::move(path)) {
    (*watches_)[path_] = came_;
  }
  ~MemoryWriterWatch() override { watches_->erase(path_); }
  MemoryWriterWatch(const MemoryWriterWatch&) = delete;
  MemoryWriterWatch& operator=(const MemoryWriterWatch&) = delete;
  bool writerCame() override { return *came_; }

 private:
  std::shared_ptr<std::map<std::string, std::shared_ptr<bool>>> watches_;
  std::string path_;
  // Members are initialized before the constructor's body runs, so the flag exists when the body
  // puts it in the map.
  std::shared_ptr<bool> came_ = std::make_shared<bool>(false);
};

// Marks a lock held by a live MemoryLock. Other values in the same map count refused tries down,
// and this one must stay out of that countdown.
constexpr int kHeldHere = -1;

// Holds the path in the lock map until destroyed. The lock file itself stays in the file system
// afterwards.
class MemoryLock final : public FileLock {
 public:
  MemoryLock(std::shared_ptr<std::map<std::string, int>> locks, std::string path)
      : locks_(std::move(locks)), path_(std::move(path)) {
    (*locks_)[path_] = kHeldHere;
  }
  ~MemoryLock() override { locks_->erase(path_); }
  MemoryLock(const MemoryLock&) = delete;
  MemoryLock& operator=(const MemoryLock&) = delete;

 private:
  std::shared_ptr<std::map<std::string, int>> locks_;
  std::string path_;
};

// A path that can name no entry: empty, or with a NUL (which no host takes in a name).
bool unnameable(const std::string& path) {
  return path.empty() || path.find('\0') != std::string::npos;
}

std::string folded(std::string path) {
  // The cast matters: tolower is undefined for negative values, which a plain char may hold for
  // bytes above 127.
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

// Expects a full path: "/game/a.dat" gives "/game", and "/game" gives "/" rather than an empty
// string.
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

MemoryFileSystem::MemoryFileSystem(std::string currentDirectory)
    : cwd_(std::move(currentDirectory)) {
  // The root must be listed for parentExists to accept entries directly below it.
  directories_.insert("/");
  addDirectory(cwd_);
}

// Resolves one component at a time, each below the spelling already found for its parent. With
// "/game/data" on disk, "/Game/DATA/New.dat" becomes "/game/data/New.dat": the last part matches
// nothing and stays as written.
std::string MemoryFileSystem::onDisk(const std::string& full) const {
  if (files_.count(full) > 0 || directories_.count(full) > 0) return full;
  std::string found;
  for (std::size_t start = 1; start <= full.size();) {
    std::size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string parent = found.empty() ? "/" : found;
    std::string next = found + "/" + full.substr(start, end - start);
    if (files_.count(next) == 0 && directories_.count(next) == 0) {
      const auto spelled = spellings_.find(folded(next));
      if (spelled != spellings_.end()) {
        for (const std::string& spelling : spelled->second) {
          // The index folds whole paths, so "/A/x" and "/a/x" share one set. Only a spelling below
          // the parent already chosen may be taken; the set's order makes the first match the
          // lowest in bytes.
          if (parentOf(spelling) == parent) {
            next = spelling;
            break;
          }
        }
      }
    }
    found = std::move(next);
    start = end + 1;
  }
  return found;
}

void MemoryFileSystem::spelt(const std::string& full) {
  spellings_[folded(full)].insert(full);
}

// Call it after the entry has left its map: while a file or directory of that name remains, the
// spelling is kept.
void MemoryFileSystem::unspelt(const std::string& full) {
  if (files_.count(full) > 0 || directories_.count(full) > 0) return;
  const auto spelled = spellings_.find(folded(full));
  if (spelled == spellings_.end()) return;
  spelled->second.erase(full);
  if (spelled->second.empty()) spellings_.erase(spelled);
}

std::string MemoryFileSystem::absolute(const std::string& path) const {
  if (!path.empty() && path[0] == '/') return path;
  return cwd_ + "/" + path;
}

bool MemoryFileSystem::parentExists(const std::string& path) const {
  return directories_.count(parentOf(path)) > 0;
}

bool MemoryFileSystem::fileExists(const std::string& path) {
  if (!nameable(path)) return false;
  if (path[0] == '/' && files_.count(path) > 0) return true;  // no copy of a full path
  return files_.count(onDisk(absolute(path))) > 0;
}

// The order of the checks decides which error is seen and whether a scripted refusal is used up. A
// missing parent, a directory or an existing file in a create-new mode fails before any look or
// hold is spent.
IoCode MemoryFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) {
  file.reset();
  const std::string given = absolute(path);
  record("open", given);
  const std::string full = onDisk(given);
  if (unnameable(path) || !parentExists(full)) return error_code::kPathNotFound;
  if (directories_.count(full)) return error_code::kAccessDenied;
  auto found = files_.find(full);
  if (createsNew(mode) && found != files_.end()) return error_code::kAccessDenied;
  // Tested left to right, so a look is spent only on an open that may write, and only when writers
  // are excluded.
  if (!readsOnly(mode) && excludeWriters_ && takeLook(full)) return error_code::kSharingViolation;
  // After holdAgainstWriting(path, 2) two opens for writing fail and the third goes on. Opens for
  // reading leave the count alone.
  if (const auto held = heldAgainstWriting_.find(full);
      !readsOnly(mode) && held != heldAgainstWriting_.end() && held->second > 0) {
    --held->second;
    return error_code::kSharingViolation;
  }
  const std::pair<std::int64_t, std::int64_t> directory = directoryOwnerOf(parentOf(full));
  if (mode == OpenMode::kCreateTruncate || createsNew(mode)) {
    if (found != files_.end() && found->second.readOnly) return error_code::kAccessDenied;
    if (found == files_.end()) {
      found = files_.emplace(full, newEntry()).first;
      spelt(full);
      if (mode == OpenMode::kCreateOwn) {
        *found->second.access =
            FileAccess{ownFileBits_.value_or(0644), directory.first, directory.second};
      }
    }
    // Emptied in place, so files already open on this entry share the change.
    found->second.data->clear();
  } else {
    if (found == files_.end()) return error_code::kFileNotFound;
    if (mode == OpenMode::kReadWrite && found->second.readOnly) return error_code::kAccessDenied;
  }
  FileOrigin origin;
  origin.ownersKept = true;
  origin.processUser = processUser_;
  origin.directoryOwner = directory.first;
  origin.directoryGroup = directory.second;
  origin.ownFileBits = ownFileBits_;
  // The file keeps its path only for the log.
  file = std::make_unique<TestFile>(found->second.data, found->second.access,
                                    found->second.identity, !readsOnly(mode),
                                    logging_ ? given : std::string(), *this, openCount_, origin);
  return 0;
}

IoCode MemoryFileSystem::erase(const std::string& path) {
  const std::string given = absolute(path);
  record("erase", given);
  const std::string full = onDisk(given);
  if (unnameable(path) || !parentExists(full)) return error_code::kPathNotFound;
  if (directories_.count(full)) return error_code::kAccessDenied;
  auto found = files_.find(full);
  if (found == files_.end()) return error_code::kFileNotFound;
  // A read-only file goes too, as on the hosts: the mark guards the file's bytes, not its entry.
  files_.erase(found);
  // Files still open keep the bytes through their own shared pointer; only the name is gone.
  unspelt(full);
  return 0;
}

IoCode MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  record("rename", absolute(from) + " " + absolute(to));
  const std::string source = onDisk(absolute(from));
  const std::string target = onDisk(absolute(to));
  if (unnameable(from) || unnameable(to) || !parentExists(source) || !parentExists(target))
    return error_code::kPathNotFound;
  auto found = files_.find(source);
  if (found == files_.end()) return error_code::kFileNotFound;
  if (directories_.count(target)) return error_code::kAccessDenied;
  // Refused only once a writer has come during a live watch of the target; an unraised flag lets
  // the rename through.
  const auto watched = watches_->find(target);
  if (watched != watches_->end() && *watched->second) return error_code::kSharingViolation;
  // Copied before the erase invalidates the iterator. The copy shares bytes and access and keeps
  // the identity, so files open under the old name still work on the moved entry. An entry already
  // at the target is replaced, but files open on it keep its old bytes.
  Entry moved = found->second;
  files_.erase(found);
  unspelt(source);
  files_[target] = moved;
  spelt(target);
  return 0;
}

IoCode MemoryFileSystem::syncDirectory(const std::string& path) {
  record("syncdir", absolute(path));
  return directories_.count(onDisk(absolute(path))) ? 0 : error_code::kPathNotFound;
}

// A return of 0 does not mean the lock was taken: lock stays null when someone else holds it. The
// lock file is created empty if missing, even when the try is then refused.
IoCode MemoryFileSystem::tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) {
  lock.reset();
  const std::string given = absolute(path);
  record("lock", given);
  const std::string full = onDisk(given);
  if (unnameable(path) || !parentExists(full)) return error_code::kPathNotFound;
  if (directories_.count(full)) return error_code::kAccessDenied;
  auto found = files_.find(full);
  if (found == files_.end()) {
    files_.emplace(full, newEntry());
    spelt(full);
  } else if (found->second.readOnly) {
    return error_code::kAccessDenied;
  }
  auto held = locks_->find(full);
  if (held != locks_->end()) {
    // With holdLock(path, 2) the first try leaves 1, the second reaches 0 and removes the hold,
    // and both are refused; the third gets the lock.
    if (held->second != kHeldHere && --held->second <= 0) locks_->erase(held);
    return 0;
  }
  lock = std::make_unique<MemoryLock>(locks_, full);
  return 0;
}

void MemoryFileSystem::record(const std::string& entry) {
  if (!logging_) return;
  log_.push_back(entry);
  // The size is compared after the entry is added, so a writer set for 3 comes with the third
  // entry. clearLog makes the count start again from zero.
  for (auto& [path, writer] : writers_) {
    if (writer.opensAt && log_.size() >= *writer.opensAt) writerOpens(path, writer);
  }
}

void MemoryFileSystem::writerOpens(const std::string& full, Writer& writer) {
  // Cleared first so that the writer opens once, not again with each later entry.
  writer.opensAt.reset();
  writer.holdingLooks = writer.looksOnceOpen;
  auto found = files_.find(full);
  if (found != files_.end()) {
    std::vector<std::uint8_t>& data = *found->second.data;
    // Grows the file only when it is too short; a longer file keeps its tail, so "XY" written over
    // "abcdef" gives "XYcdef". If the file does not exist nothing is written, yet the looks and
    // the watch still take effect.
    if (data.size() < writer.bytes.size()) data.resize(writer.bytes.size());
    std::copy(writer.bytes.begin(), writer.bytes.end(), data.begin());
  }
  const auto watched = watches_->find(full);
  if (watched != watches_->end()) *watched->second = true;
}

// Spends one of the looks for which a writer holds the file, and tells whether there was one to
// spend.
bool MemoryFileSystem::takeLook(const std::string& full) {
  auto found = writers_.find(full);
  if (found == writers_.end() || found->second.holdingLooks <= 0) return false;
  --found->second.holdingLooks;
  return true;
}

// A writer that holds the file is reported even where the host is otherwise blind. After
// holdForWriting(path, 1) the first call gives kWriterHolds and the next kNoWriter, unless the
// path is marked as one that cannot be told.
WriterCheck MemoryFileSystem::checkWriters(const std::string& path) {
  const std::string full = onDisk(absolute(path));
  if (takeLook(full)) return WriterCheck::kWriterHolds;
  const auto found = writers_.find(full);
  const bool blind =
      found != writers_.end() && (found->second.cannotTell || found->second.thisViewOnly);
  return blind ? WriterCheck::kCannotTell : WriterCheck::kNoWriter;
}

WriterCheck MemoryFileSystem::watchWriters(const std::string& path,
                                           std::unique_ptr<WriterWatch>& watch) {
  watch.reset();
  const std::string full = onDisk(absolute(path));
  WriterCheck check = checkWriters(full);
  const auto found = writers_.find(full);
  // kCannotTell comes only from an entry in writers_, so found is valid here. A view-only path
  // gets its watch all the same.
  if (check == WriterCheck::kCannotTell && found->second.thisViewOnly)
    check = WriterCheck::kNoWriter;
  if (check == WriterCheck::kNoWriter) watch = std::make_unique<MemoryWriterWatch>(watches_, full);
  return check;
}

void MemoryFileSystem::seeOnlyThisView(const std::string& path) {
  writers_[absolute(path)].thisViewOnly = true;
}

void MemoryFileSystem::holdAgainstWriting(const std::string& path, int opens) {
  heldAgainstWriting_[absolute(path)] = opens;
}

void MemoryFileSystem::holdForWriting(const std::string& path, int looks) {
  // Stored under the path as spelt, while looks search by the spelling on disk: a test must use
  // the existing file's exact case for the two to meet.
  writers_[absolute(path)].holdingLooks = looks;
}

void MemoryFileSystem::openForWritingAt(const std::string& path, std::size_t logEntries,
                                        const std::string& bytes, int looks) {
  // Reuses any entry for the path, so marks such as cannotTell and looks still being held stay in
  // force until the writer opens.
  Writer& writer = writers_[absolute(path)];
  writer.opensAt = logEntries;
  writer.bytes = bytes;
  writer.looksOnceOpen = looks;
}

void MemoryFileSystem::cannotTellWriters(const std::string& path) {
  writers_[absolute(path)].cannotTell = true;
}

void MemoryFileSystem::holdLock(const std::string& path, int attempts) {
  const std::string full = absolute(path);
  // The lock file is made here too, as if the other process had created it by taking the lock.
  if (!files_.count(full)) addFile(full, "");
  (*locks_)[full] = attempts;
}

void MemoryFileSystem::addDirectory(const std::string& path) {
  std::string full = absolute(path);
  // Climbs from the full path towards the root and stops at the first directory already listed,
  // whose own parents were added with it.
  while (full.size() > 1 && !directories_.count(full)) {
    directories_.insert(full);
    spelt(full);
    full = parentOf(full);
  }
}

void MemoryFileSystem::addFile(const std::string& path, const std::string& bytes) {
  const std::string full = absolute(path);
  addDirectory(parentOf(full));
  Entry entry = newEntry();
  entry.data->assign(bytes.begin(), bytes.end());
  // Replaces an existing entry whole, with new bytes, access and identity; files open on the old
  // one keep what they had.
  files_[full] = entry;
  spelt(full);
}

MemoryFileSystem::Entry MemoryFileSystem::newEntry() {
  Entry entry;
  entry.identity = nextIdentity_++;
  return entry;
}

void MemoryFileSystem::setIdentity(const std::string& path, std::uint64_t identity) {
  // at() throws std::out_of_range when the test names a file that does not exist.
  files_.at(absolute(path)).identity = identity;
}

void MemoryFileSystem::setAccess(const std::string& path, const FileAccess& access) {
  *files_.at(absolute(path)).access = access;
}

void MemoryFileSystem::setDirectoryOwner(const std::string& path, std::int64_t owner,
                                         std::int64_t group) {
  directoryOwners_[absolute(path)] = {owner, group};
}

// full must be the spelling given to setDirectoryOwner; any other gets owner and group 0.
std::pair<std::int64_t, std::int64_t> MemoryFileSystem::directoryOwnerOf(
    const std::string& full) const {
  const auto found = directoryOwners_.find(full);
  return found == directoryOwners_.end() ? std::pair<std::int64_t, std::int64_t>{0, 0}
                                         : found->second;
}

FileAccess MemoryFileSystem::accessOf(const std::string& path) const {
  return *files_.at(absolute(path)).access;
}

void MemoryFileSystem::setReadOnly(const std::string& path, bool readOnly) {
  files_.at(absolute(path)).readOnly = readOnly;
}

bool MemoryFileSystem::isReadOnly(const std::string& path) const {
  const auto found = files_.find(absolute(path));
  return found != files_.end() && found->second.readOnly;
}

// Takes out just this entry, without logging or checks. Files below a removed directory stay in
// the map, but open then reports kPathNotFound for them.
void MemoryFileSystem::remove(const std::string& path) {
  const std::string full = absolute(path);
  files_.erase(full);
  directories_.erase(full);
  unspelt(full);
}

std::optional<std::string> MemoryFileSystem::contents(const std::string& path) const {
  auto found = files_.find(absolute(path));
  if (found == files_.end()) return std::nullopt;
  const std::vector<std::uint8_t>& data = *found->second.data;
  // Built from pointer and length, so NUL bytes in the file are kept.
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

bool MemoryFileSystem::isDirectory(const std::string& path) const {
  return directories_.count(absolute(path)) > 0;
}

// The paths come in byte order, the order of the map.
std::vector<std::string> MemoryFileSystem::filePaths() const {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : files_) paths.push_back(path);
  return paths;
}

std::vector<std::string> MemoryFileSystem::directoryPaths() const {
  return {directories_.begin(), directories_.end()};
}

}  // namespace ghetto::testing
