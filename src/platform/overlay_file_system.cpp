#include "platform/overlay_file_system.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

// An open file of the view: bytes in memory at a position.
class KeptFile final : public File {
 public:
  KeptFile(OverlayFileSystem::Kept& entry, std::size_t readPiece)
      : bytes_(entry.bytes),
        access_(entry.access),
        readUpTo_(&entry.readUpTo),
        readPiece_(readPiece) {
    *readUpTo_ = 0;
  }

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (!open_) return error_code::kFileNotOpen;
    if (position_ < bytes_->size()) {
      got = std::min({size, readPiece_, static_cast<std::size_t>(bytes_->size() - position_)});
      std::memcpy(buffer, bytes_->data() + position_, got);
      position_ += got;
      *readUpTo_ = std::max<std::uint64_t>(*readUpTo_, position_);
    }
    return 0;
  }
  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    if (!open_) return error_code::kFileNotOpen;
    if (bytes_->size() < position_ + size) bytes_->resize(position_ + size);
    std::copy(buffer, buffer + size, bytes_->begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += size;
    return 0;
  }
  IoCode seek(std::uint64_t offset) override {
    if (!open_) return error_code::kFileNotOpen;
    position_ = static_cast<std::size_t>(offset);
    return 0;
  }
  IoCode tell(std::uint64_t& offset) override {
    if (!open_) return error_code::kFileNotOpen;
    offset = position_;
    return 0;
  }
  IoCode size(std::uint64_t& bytes) override {
    if (!open_) return error_code::kFileNotOpen;
    bytes = bytes_->size();
    return 0;
  }
  IoCode truncate(std::uint64_t bytes) override {
    if (!open_) return error_code::kFileNotOpen;
    bytes_->resize(static_cast<std::size_t>(bytes));
    return 0;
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
  // A file of the view is told apart by its contents' place in memory, which a rename keeps.
  IoCode identity(FileIdentity& identity) override {
    if (!open_) return error_code::kFileNotOpen;
    identity =
        FileIdentity{0, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(bytes_.get()))};
    return 0;
  }
  IoCode close() override {
    if (!open_) return error_code::kFileNotOpen;
    open_ = false;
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

  std::shared_ptr<std::vector<std::uint8_t>> bytes_;
  std::shared_ptr<FileAccess> access_;
  std::uint64_t* readUpTo_;
  std::size_t readPiece_;
  std::size_t position_ = 0;
  bool open_ = true;
};

// A lock of the view: nobody else runs in it.
class KeptLock final : public FileLock {};

std::string parentOf(const std::string& path, char separator) {
  const auto at = path.find_last_of(std::string{separator, '/'});
  if (at == std::string::npos) return ".";
  return at == 0 ? path.substr(0, 1) : path.substr(0, at);
}

OverlayFileSystem::Kept freshEntry() {
  OverlayFileSystem::Kept entry;
  entry.exists = true;
  entry.bytes = std::make_shared<std::vector<std::uint8_t>>();
  entry.access = std::make_shared<FileAccess>(FileAccess{0666, -1, -1});
  return entry;
}

}  // namespace

OverlayFileSystem::OverlayFileSystem(FileSystem& below, HostProbe& probe, std::size_t readPiece)
    : below_(below), probe_(probe), readPiece_(std::max<std::size_t>(readPiece, 1)) {}

std::string OverlayFileSystem::key(const std::string& path) {
  return fullPath(below_, path);
}

const OverlayFileSystem::Kept* OverlayFileSystem::keptAt(const std::string& path) const {
  const auto found = kept_.find(fullPath(below_, path));
  return found == kept_.end() ? nullptr : &found->second;
}

bool OverlayFileSystem::fileExists(const std::string& path) {
  const auto found = kept_.find(key(path));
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
        return parent == error_code::kPathNotFound ? parent : error_code::kFileNotFound;
      }
      return directoryRefusal(path);
    case EntryType::kRegular:
      if (mode == OpenMode::kCreateNew) return error_code::kAccessDenied;
      if (facts.readOnly || probe_.mayUse(facts.path, kMayRead | kMayWrite) == Answer::kNo)
        return error_code::kAccessDenied;
      return 0;
    default:
      // A link in the last component, a directory, a FIFO, a device: never written.
      return error_code::kAccessDenied;
  }
}

IoCode OverlayFileSystem::copyUp(const std::string& path, Kept& into) {
  std::unique_ptr<File> file;
  if (IoCode code = below_.open(path, OpenMode::kRead, file)) return code;
  into = freshEntry();
  if (IoCode code = file->access(*into.access)) return code;
  std::uint8_t buffer[1 << 16];
  for (;;) {
    std::size_t got = 0;
    if (IoCode code = file->read(buffer, sizeof buffer, got)) return code;
    if (got == 0) break;
    into.bytes->insert(into.bytes->end(), buffer, buffer + got);
  }
  return file->close();
}

IoCode OverlayFileSystem::open(const std::string& path, OpenMode mode,
                               std::unique_ptr<File>& file) {
  file.reset();
  const std::string at = key(path);
  auto found = kept_.find(at);
  if (found != kept_.end()) {
    Kept& entry = found->second;
    if (!entry.exists) {
      if (mode == OpenMode::kRead || mode == OpenMode::kReadWrite) return error_code::kFileNotFound;
      entry = freshEntry();
    } else if (mode == OpenMode::kCreateNew) {
      return error_code::kAccessDenied;
    } else if (mode == OpenMode::kCreateTruncate) {
      entry.bytes->clear();
    }
    file = std::make_unique<KeptFile>(entry, readPiece_);
    return 0;
  }
  if (mode == OpenMode::kRead) return below_.open(path, mode, file);

  if (IoCode refused = writeRefusal(path, mode)) return refused;
  Kept entry;
  if (probe_.entry(path).type == EntryType::kRegular) {
    if (IoCode code = copyUp(path, entry)) return code;
    if (mode == OpenMode::kCreateTruncate) entry.bytes->clear();
  } else {
    entry = freshEntry();
  }
  Kept& placed = kept_[at] = std::move(entry);
  file = std::make_unique<KeptFile>(placed, readPiece_);
  return 0;
}

IoCode OverlayFileSystem::erase(const std::string& path) {
  const std::string at = key(path);
  auto found = kept_.find(at);
  if (found != kept_.end()) {
    if (!found->second.exists) return error_code::kFileNotFound;
    found->second = Kept{};
    return 0;
  }
  const EntryFacts facts = probe_.entry(path);
  if (facts.type == EntryType::kMissing) {
    const IoCode parent = directoryRefusal(path);
    return parent == error_code::kPathNotFound ? parent : error_code::kFileNotFound;
  }
  if (facts.type == EntryType::kDirectory) return error_code::kAccessDenied;
  if (IoCode refused = directoryRefusal(path)) return refused;
  kept_[at] = Kept{};
  return 0;
}

IoCode OverlayFileSystem::rename(const std::string& from, const std::string& to) {
  const std::string source = key(from);
  const std::string target = key(to);
  Kept moved;
  auto found = kept_.find(source);
  if (found != kept_.end()) {
    if (!found->second.exists) return error_code::kFileNotFound;
    moved = found->second;
  } else {
    const EntryFacts facts = probe_.entry(from);
    if (facts.type == EntryType::kMissing) return error_code::kFileNotFound;
    if (IoCode refused = directoryRefusal(from)) return refused;
    if (IoCode code = copyUp(from, moved)) return code;
  }
  if (kept_.find(target) == kept_.end()) {
    const EntryFacts facts = probe_.entry(to);
    if (facts.type == EntryType::kDirectory) return error_code::kAccessDenied;
    if (IoCode refused = directoryRefusal(to)) return refused;
  }
  kept_[target] = moved;
  kept_[source] = Kept{};
  return 0;
}

IoCode OverlayFileSystem::syncDirectory(const std::string& path) {
  const EntryFacts facts = probe_.entry(path);
  if (facts.type == EntryType::kMissing) return error_code::kPathNotFound;
  return 0;
}

IoCode OverlayFileSystem::tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) {
  lock.reset();
  const std::string at = key(path);
  if (kept_.find(at) == kept_.end()) {
    const EntryFacts facts = probe_.entry(path);
    if (facts.type == EntryType::kMissing) {
      if (IoCode refused = directoryRefusal(path)) return refused;
      kept_[at] = freshEntry();
    } else if (facts.type != EntryType::kRegular) {
      return error_code::kAccessDenied;
    }
  }
  lock = std::make_unique<KeptLock>();
  return 0;
}

}  // namespace ghetto
