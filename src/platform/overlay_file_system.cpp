/*
 * Lets files be opened, written, renamed, erased and locked while the file system below is only
 * read. A path becomes a full-path key, and an entry kept under that key outranks whatever lies
 * below; without one, a read goes straight down. The first change to a file asks the probe whether
 * the host would refuse it, then places an entry: the file's facts over its bytes below, a fresh
 * empty file, or a mark that it is gone. Open handles share the contents and access of their entry
 * and record in it how far they have read.
 */
#include "platform/overlay_file_system.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

// Reads up to size bytes from offset of a kept file, the bytes below through below, which is
// opened when first needed and stays open for the next read.
IoCode readContents(FileSystem& files, std::unique_ptr<File>& below, const KeptContents& contents,
                    std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                    std::size_t& got) {
  got = 0;
  if (offset >= contents.size()) return 0;
  // Checked after the end test, so a read at the end of a followed file still answers 0 bytes
  // rather than an error.
  if (contents.followed()) return error_code::kDiskRead;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, contents.size() - offset));
  // Each turn serves one run. Reading 30 bytes of which 10 are held from offset 10 takes three
  // turns: 10 from below, 10 held, 10 from below. An offset inside the file has a run of at least
  // one byte, so the loop moves on.
  while (got < size) {
    const std::uint64_t at = offset + got;
    const KeptContents::Run run = contents.runAt(at);
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(run.length, size - got));
    switch (run.from) {
      case KeptContents::From::kHeld:
        std::memcpy(buffer + got, run.held, take);
        break;
      case KeptContents::From::kZeros:
        std::memset(buffer + got, 0, take);
        break;
      case KeptContents::From::kBelow: {
        if (!below) {
          if (IoCode code = files.open(contents.belowPath(), OpenMode::kRead, below)) return code;
        }
        // Needed for each run, because held bytes and zeros in between do not move the position of
        // the file below.
        if (IoCode code = below->seek(at)) return code;
        std::size_t read = 0;
        if (IoCode code = below->read(buffer + got, take, read)) return code;
        // A file below that has shrunk since reads on as zeros, as a cut file would.
        std::memset(buffer + got + read, 0, take - read);
        break;
      }
    }
    // Counted only once the whole piece is in the buffer, so after a failure got covers just the
    // pieces finished before it.
    got += take;
  }
  return 0;
}

// An open file of the view: its kept contents at a position, which tells how far it was read.
class KeptFile final : public File {
 public:
  // A file opened to read only refuses every write and cut, as a host's does.
  KeptFile(FileSystem& below, OverlayFileSystem::Kept& entry, std::size_t readPiece, bool writable)
      : files_(below),
        contents_(entry.contents),
        access_(entry.access),
        identity_(entry.identity),
        readPiece_(readPiece),
        readUpTo_(&entry.readUpTo),
        writable_(writable) {
    *readUpTo_ = 0;
  }

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (!open_) return error_code::kFileNotOpen;
    // Taken before the position moves: a read that starts at or past the end leaves the mark
    // alone, even after a seek far beyond it.
    const bool inside = position_ < contents_->size();
    const IoCode code = readContents(files_, below_, *contents_, position_, buffer,
                                     std::min(size, readPiece_), got);
    position_ += got;
    if (inside) *readUpTo_ = std::max<std::uint64_t>(*readUpTo_, position_);
    return code;
  }
  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    if (!open_) return error_code::kFileNotOpen;
    if (!writable_) return error_code::kDiskWrite;
    // The position moves only when the write was taken, so after a refusal it still stands where
    // the write began.
    if (IoCode code = contents_->write(position_, buffer, size)) return code;
    position_ += size;
    return 0;
  }
  IoCode seek(std::uint64_t offset) override {
    if (!open_) return error_code::kFileNotOpen;
    position_ = offset;
    return 0;
  }
  IoCode tell(std::uint64_t& offset) override {
    if (!open_) return error_code::kFileNotOpen;
    offset = position_;
    return 0;
  }
  IoCode size(std::uint64_t& bytes) override {
    if (!open_) return error_code::kFileNotOpen;
    bytes = contents_->size();
    return 0;
  }
  IoCode truncate(std::uint64_t bytes) override {
    if (!open_) return error_code::kFileNotOpen;
    if (!writable_) return error_code::kDiskWrite;
    return contents_->truncate(bytes);
  }
  IoCode sync() override { return open_ ? 0 : error_code::kFileNotOpen; }
  IoCode access(FileAccess& access) override {
    if (!open_) return error_code::kFileNotOpen;
    access = *access_;
    return 0;
  }
  IoCode setAccess(const FileAccess& access) override {
    if (!open_) return error_code::kFileNotOpen;
    *access_ = access;
    return 0;
  }
  IoCode identity(FileIdentity& identity) override {
    if (!open_) return error_code::kFileNotOpen;
    identity = identity_;
    return 0;
  }
  IoCode close() override {
    if (!open_) return error_code::kFileNotOpen;
    open_ = false;
    if (below_) (void)below_->close();  // only read
    below_.reset();
    return 0;
  }
  // Nobody else sees a file of the view, so no writer ever comes.
  WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) override {
    watch = std::make_unique<QuietWatch>();
    return WriterCheck::kNoWriter;
  }

 private:
  class QuietWatch final : public WriterWatch {
   public:
    bool writerCame() override { return false; }
  };

  FileSystem& files_;
  // Shared with the entry, not borrowed from it: when the file is erased in the view its entry is
  // replaced, and a handle still open goes on with the bytes it had.
  std::shared_ptr<KeptContents> contents_;
  std::shared_ptr<FileAccess> access_;
  FileIdentity identity_;
  std::size_t readPiece_;
  // Points into the view's entry, which must therefore outlive the handle. The constructor sets it
  // to 0, so a new open starts the measure again for all handles of that entry.
  std::uint64_t* readUpTo_;
  std::uint64_t position_ = 0;
  bool writable_;
  bool open_ = true;
  std::unique_ptr<File> below_;  // the file below, open while its bytes are read
};

// A lock of the view, which excludes the view's other locks of that file until it is let go.
class KeptLock final : public FileLock {
 public:
  // The caller must have checked that the name is not in the set: a second lock on it would go
  // unnoticed here, and the first one let go would free both.
  KeptLock(std::shared_ptr<std::set<std::string>> locked, std::string at)
      : locked_(std::move(locked)), at_(std::move(at)) {
    locked_->insert(at_);
  }
  ~KeptLock() override { locked_->erase(at_); }
  KeptLock(const KeptLock&) = delete;
  KeptLock& operator=(const KeptLock&) = delete;

 private:
  // Held jointly with the view, so a lock let go after the view is gone still has a set to leave.
  std::shared_ptr<std::set<std::string>> locked_;
  std::string at_;
};

// The view's own files are told apart from every file of a host by a volume no host has.
constexpr std::uint64_t kViewVolume = ~std::uint64_t{0};

// Changes the letters A to Z alone, whatever the locale; other bytes, such as those of accented
// letters in UTF-8, stay as they are and still tell names apart.
std::string lowerCase(std::string path) {
  for (char& c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return path;
}

// Cuts at the last host separator or '/': "/a/b" gives "/a", "/a" gives "/", and a bare "b" gives
// ".".
std::string parentOf(const std::string& path, char separator) {
  const auto at = path.find_last_of(std::string{separator, '/'});
  if (at == std::string::npos) return ".";
  return at == 0 ? path.substr(0, 1) : path.substr(0, at);
}

// Makes a new record at each call, so setting the access of one file does not change another's.
std::shared_ptr<FileAccess> freshAccess() {
  return std::make_shared<FileAccess>(FileAccess{0666, -1, -1});
}

}  // namespace

OverlayFileSystem::OverlayFileSystem(FileSystem& below, HostProbe& probe, std::size_t readPiece)
    : below_(below), probe_(probe), readPiece_(std::max<std::size_t>(readPiece, 1)) {}

std::string OverlayFileSystem::key(const std::string& path) {
  return fullPath(below_, path);
}

// Tries the exact key first, then the spelling recorded for its lower-case form, so an entry kept
// as "/g/A.DAT" is also found as "/g/a.dat".
OverlayFileSystem::Entries::const_iterator OverlayFileSystem::find(const std::string& at) const {
  const auto exact = kept_.find(at);
  if (exact != kept_.end()) return exact;
  const auto spelt = spellings_.find(lowerCase(at));
  return spelt == spellings_.end() ? kept_.end() : kept_.find(spelt->second);
}

OverlayFileSystem::Entries::iterator OverlayFileSystem::find(const std::string& at) {
  const auto exact = kept_.find(at);
  if (exact != kept_.end()) return exact;
  const auto spelt = spellings_.find(lowerCase(at));
  return spelt == spellings_.end() ? kept_.end() : kept_.find(spelt->second);
}

// Looks in any letter case before making an entry, so a file named in two cases does not get two
// entries; the key already there stays.
OverlayFileSystem::Kept& OverlayFileSystem::entryAt(const std::string& at) {
  const auto found = find(at);
  if (found != kept_.end()) return found->second;
  const auto [spelt, made] = spellings_.try_emplace(lowerCase(at), at);
  if (!made && at < spelt->second) spelt->second = at;
  return kept_[at];
}

// Refuses an empty path or one with a NUL inside. The open below is there to get the host's own
// error code; being for reading, it creates nothing.
IoCode OverlayFileSystem::unnamedRefusal(const std::string& path) {
  if (!path.empty() && path.find('\0') == std::string::npos) return 0;
  std::unique_ptr<File> none;
  const IoCode code = below_.open(path, OpenMode::kRead, none);
  return code != 0 ? code : error_code::kPathNotFound;
}

// A file already in the view is not followed at once: its writes are held as before until an open
// empties it or it is made again.
void OverlayFileSystem::follow(const std::string& path, std::shared_ptr<WriteFollower> follower) {
  followed_ = key(path);
  follower_ = std::move(follower);
}

OverlayFileSystem::Kept OverlayFileSystem::madeAt(const std::string& at) {
  Kept entry;
  entry.exists = true;
  // A new number for each file made, so one erased and made again under the same name has another
  // identity.
  entry.identity = FileIdentity{kViewVolume, ++made_};
  entry.contents = at == followed_ ? std::make_shared<KeptContents>(follower_)
                                   : std::make_shared<KeptContents>();
  // The new contents do not tell the follower themselves. Without a follower, followed() is false
  // even at the followed path, so the pointer is not used.
  if (entry.contents->followed()) follower_->restart();
  entry.access = freshAccess();
  return entry;
}

// Reads without a KeptFile, so the entry's mark of how far it was read stays put; the file below
// is opened and closed within the call.
IoCode OverlayFileSystem::readKept(const Kept& kept, std::uint64_t offset, std::uint8_t* buffer,
                                   std::size_t size, std::size_t& got) {
  got = 0;
  if (!kept.exists) return error_code::kFileNotFound;
  std::unique_ptr<File> below;
  const IoCode code = readContents(below_, below, *kept.contents, offset, buffer, size, got);
  if (below) (void)below->close();  // only read
  return code;
}

// Null means the view holds nothing for the path; an erased file still gives an entry, with exists
// false.
const OverlayFileSystem::Kept* OverlayFileSystem::keptAt(const std::string& path) const {
  const auto found = find(fullPath(below_, path));
  return found == kept_.end() ? nullptr : &found->second;
}

bool OverlayFileSystem::fileExists(const std::string& path) {
  const auto found = find(key(path));
  if (found != kept_.end()) return found->second.exists;
  return below_.fileExists(path);
}

IoCode OverlayFileSystem::directoryRefusal(const std::string& path) {
  const EntryFacts parent = probe_.entry(parentOf(key(path), separator()));
  if (parent.type != EntryType::kDirectory) {
    // A link to a directory is followed as the host follows it.
    if (parent.type != EntryType::kLink || probe_.mayUse(parent.path, kMaySearch) != Answer::kYes)
      return error_code::kPathNotFound;
  }
  // Only a kNo refuses here, while the link above needs a kYes to be followed.
  if (probe_.mayUse(parent.path, kMayWrite | kMaySearch) == Answer::kNo)
    return error_code::kAccessDenied;
  return 0;
}

IoCode OverlayFileSystem::writeRefusal(const std::string& path, OpenMode mode) {
  const EntryFacts facts = probe_.entry(path);
  switch (facts.type) {
    case EntryType::kMissing:
      if (mode == OpenMode::kReadWrite) {
        const IoCode parent = directoryRefusal(path);
        // This mode creates nothing, so a directory that may not be written is no reason to
        // refuse: the answer is the missing file, unless the directory itself is missing.
        return parent == error_code::kPathNotFound ? parent : error_code::kFileNotFound;
      }
      return directoryRefusal(path);
    case EntryType::kRegular:
      if (createsNew(mode)) return error_code::kAccessDenied;
      if (facts.readOnly || probe_.mayUse(facts.path, kMayRead | kMayWrite) == Answer::kNo)
        return error_code::kAccessDenied;
      return 0;
    default:
      // A link in the last component, a directory, a FIFO, a device: never written.
      return error_code::kAccessDenied;
  }
}

// Takes over the file's size, access and identity but none of its bytes, which are read from below
// when needed. The entry is built aside and moved into place last, so a failure leaves into as it
// was.
IoCode OverlayFileSystem::copyUp(const std::string& path, Kept& into) {
  std::unique_ptr<File> file;
  if (IoCode code = below_.open(path, OpenMode::kRead, file)) return code;
  Kept entry;
  entry.exists = true;
  entry.access = freshAccess();
  std::uint64_t size = 0;
  if (IoCode code = file->access(*entry.access)) return code;
  if (IoCode code = file->size(size)) return code;
  if (file->identity(entry.identity) != 0) entry.identity = FileIdentity{kViewVolume, ++made_};
  if (IoCode code = file->close()) return code;
  // Named by its full path, as keptAt names the entries: where it came from can be told.
  entry.contents = std::make_shared<KeptContents>(key(path), size);
  into = std::move(entry);
  return 0;
}

IoCode OverlayFileSystem::open(const std::string& path, OpenMode mode,
                               std::unique_ptr<File>& file) {
  file.reset();
  const bool writable = !readsOnly(mode);
  const auto found = find(key(path));
  if (found != kept_.end()) {
    const std::string& at = found->first;
    Kept& entry = found->second;
    if (!entry.exists) {
      if (readsOnly(mode) || mode == OpenMode::kReadWrite) return error_code::kFileNotFound;
      // Assigned over the mark of the erased file, so the entry keeps its place and key.
      entry = madeAt(at);
    } else if (createsNew(mode)) {
      return error_code::kAccessDenied;
    } else if (mode == OpenMode::kCreateTruncate) {
      if (at == followed_ && !entry.contents->followed()) {
        // Held contents cannot turn into followed ones, so they are replaced, while the entry
        // keeps its identity and access. Contents already followed are cut to 0 instead, which
        // restarts the follower if anything was written.
        entry.contents = madeAt(at).contents;
      } else if (IoCode code = entry.contents->truncate(0)) {
        return code;
      }
    }
    file = std::make_unique<KeptFile>(below_, entry, readPiece_, writable);
    return 0;
  }
  // Nothing is placed for a plain read, so such a handle goes on showing the file below even if
  // the view changes that file later.
  if (readsOnly(mode)) return below_.open(path, mode, file);

  // Both refusals come before an entry is placed, so a refused open leaves the view as it was.
  if (IoCode refused = unnamedRefusal(path)) return refused;
  if (IoCode refused = writeRefusal(path, mode)) return refused;
  const std::string at = key(path);
  Kept entry;
  if (probe_.entry(path).type == EntryType::kRegular) {
    if (IoCode code = copyUp(path, entry)) return code;
    if (mode == OpenMode::kCreateTruncate) {
      // An emptied file is still the same file: it keeps the access and identity copied up, and
      // only its contents start anew.
      entry.contents = at == followed_ ? madeAt(at).contents : std::make_shared<KeptContents>();
    }
  } else {
    entry = madeAt(at);
  }
  // The handle must be made from the placed entry, not the local one, because it keeps a pointer
  // into it.
  Kept& placed = entryAt(at) = std::move(entry);
  file = std::make_unique<KeptFile>(below_, placed, readPiece_, writable);
  return 0;
}

IoCode OverlayFileSystem::erase(const std::string& path) {
  if (IoCode refused = unnamedRefusal(path)) return refused;
  const std::string at = key(path);
  const auto found = find(at);
  if (found != kept_.end()) {
    if (!found->second.exists) return error_code::kFileNotFound;
    // Marked as gone rather than removed from the map; without an entry the file below would show
    // through again.
    found->second = Kept{};
    return 0;
  }
  const EntryFacts facts = probe_.entry(path);
  if (facts.type == EntryType::kMissing) {
    const IoCode parent = directoryRefusal(path);
    return parent == error_code::kPathNotFound ? parent : error_code::kFileNotFound;
  }
  if (facts.type == EntryType::kDirectory) return error_code::kAccessDenied;
  // Erasing changes the directory, so it is the directory's access that is asked for, not the
  // file's.
  if (IoCode refused = directoryRefusal(path)) return refused;
  entryAt(at) = Kept{};
  return 0;
}

IoCode OverlayFileSystem::rename(const std::string& from, const std::string& to) {
  if (IoCode refused = unnamedRefusal(from)) return refused;
  if (IoCode refused = unnamedRefusal(to)) return refused;
  const std::string source = key(from);
  const std::string target = key(to);
  Kept moved;
  const auto found = find(source);
  if (found != kept_.end()) {
    if (!found->second.exists) return error_code::kFileNotFound;
    // A copy, so a refusal further down leaves the source in place. It shares contents and access
    // with the entry, so handles open on the old name see later writes through the new one.
    moved = found->second;
  } else {
    const EntryFacts facts = probe_.entry(from);
    if (facts.type == EntryType::kMissing) {
      const IoCode parent = directoryRefusal(from);
      return parent == error_code::kPathNotFound ? parent : error_code::kFileNotFound;
    }
    if (IoCode refused = directoryRefusal(from)) return refused;
    // The copied entry remembers the old path as the place of its bytes, so the renamed file still
    // reads them from there.
    if (IoCode code = copyUp(from, moved)) return code;
  }
  if (find(target) == kept_.end()) {
    const EntryFacts facts = probe_.entry(to);
    if (facts.type == EntryType::kDirectory) return error_code::kAccessDenied;
    if (IoCode refused = directoryRefusal(to)) return refused;
  }
  // A file renamed to its own name in another case stays the file it is.
  if (lowerCase(source) == lowerCase(target)) return 0;
  entryAt(target) = moved;
  // If both names found the same entry, this would mark the file just renamed as gone; the return
  // above prevents it.
  entryAt(source) = Kept{};
  return 0;
}

// The view has nothing to flush, so the call only reports a missing path.
IoCode OverlayFileSystem::syncDirectory(const std::string& path) {
  const EntryFacts facts = probe_.entry(path);
  if (facts.type == EntryType::kMissing) return error_code::kPathNotFound;
  return 0;
}

IoCode OverlayFileSystem::tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) {
  lock.reset();
  if (IoCode refused = unnamedRefusal(path)) return refused;
  const std::string at = key(path);
  const auto found = find(at);
  // A regular file that is only below gets no entry, since locking changes nothing of it; a
  // missing one is made in the view alone.
  if (found == kept_.end()) {
    const EntryFacts facts = probe_.entry(path);
    if (facts.type == EntryType::kMissing) {
      if (IoCode refused = directoryRefusal(path)) return refused;
      entryAt(at) = madeAt(at);
    } else if (facts.type != EntryType::kRegular) {
      return error_code::kAccessDenied;
    }
  } else if (!found->second.exists) {
    found->second = madeAt(found->first);  // made again, as the host makes a missing lock file
  }
  // Held by another lock of the view: not taken, as a lock another process holds.
  if (locked_->count(lowerCase(at)) > 0) return 0;
  // Locks go by the lower-case name, so two spellings of one file exclude each other just as they
  // find the same entry.
  lock = std::make_unique<KeptLock>(locked_, lowerCase(at));
  return 0;
}

}  // namespace ghetto
