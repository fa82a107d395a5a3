#include "platform/overlay_file_system.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/memory_file.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

// An open file of the view: bytes in memory at a position, which tells how far it was read.
class KeptFile final : public MemoryFile {
 public:
  KeptFile(OverlayFileSystem::Kept& entry, std::size_t readPiece)
      : MemoryFile(entry.bytes, entry.access, readPiece), readUpTo_(&entry.readUpTo) {
    *readUpTo_ = 0;
  }

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    std::uint64_t length = 0;
    const bool inside = MemoryFile::size(length) == 0 && position() < length;
    const IoCode code = MemoryFile::read(buffer, size, got);
    if (inside) *readUpTo_ = std::max<std::uint64_t>(*readUpTo_, position());
    return code;
  }
  // A file of the view is told apart by its contents' place in memory, which a rename keeps.
  IoCode identity(FileIdentity& identity) override {
    if (!isOpen()) return error_code::kFileNotOpen;
    identity =
        FileIdentity{0, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(bytes()))};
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

  std::uint64_t* readUpTo_;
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
      if (createsNew(mode)) return error_code::kAccessDenied;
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
      if (readsOnly(mode) || mode == OpenMode::kReadWrite) return error_code::kFileNotFound;
      entry = freshEntry();
    } else if (createsNew(mode)) {
      return error_code::kAccessDenied;
    } else if (mode == OpenMode::kCreateTruncate) {
      entry.bytes->clear();
    }
    file = std::make_unique<KeptFile>(entry, readPiece_);
    return 0;
  }
  if (readsOnly(mode)) return below_.open(path, mode, file);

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
