#include "data/staged_news.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "data/check_sum.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

// How far back from its end an append looks for a character 26; the stage keeps a check sum of
// those bytes of every file as the night found it, so a late landing can tell the file unchanged.
constexpr std::uint64_t kTailWindow = 128;

// Sets the staged bytes to size bytes, zeros after the old end. A string that grows by itself
// doubles its room, and the night's news files grow side by side a notice at a time, so the stage
// would hold up to twice the news it has; making room a quarter larger than needed keeps what it
// holds near the news itself, for a few more copies of each file's bytes.
void lengthen(std::string& bytes, std::size_t size) {
  if (size > bytes.capacity()) {
    std::string larger;
    larger.reserve(size + size / 4);
    larger.append(bytes);
    bytes.swap(larger);
  }
  bytes.resize(size, '\0');
}

// An open staged file. The old file's handle, when the file was there before the night, serves
// reads of the old bytes and its close is the file's close; writes and cuts change only the staged
// copy.
class StagedFile final : public File {
 public:
  StagedFile(StagedNews::Staged& staged, std::unique_ptr<File> old, bool creating)
      : staged_(staged), old_(std::move(old)), creating_(creating) {}

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (!open_) return error_code::kFileNotOpen;
    const std::uint64_t end = std::min<std::uint64_t>(position_ + size, length());
    while (position_ < end) {
      std::size_t part = 0;
      if (IoCode code = readPart(buffer + got, static_cast<std::size_t>(end - position_), part)) {
        return code;
      }
      if (part == 0) break;
      got += part;
      position_ += part;
    }
    return 0;
  }

  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    if (!open_) return error_code::kFileNotOpen;
    if (position_ < staged_.keep) {
      // Writing over old bytes: those between here and the kept end join the staged bytes, unless
      // the write reaches past all of them.
      if (position_ + size < length()) {
        std::string old(static_cast<std::size_t>(staged_.keep - position_), '\0');
        const std::uint64_t at = position_;
        std::size_t got = 0;
        if (IoCode code = read(reinterpret_cast<std::uint8_t*>(old.data()), old.size(), got)) {
          return code;
        }
        position_ = at;
        if (got != old.size()) return error_code::kDiskRead;
        staged_.added.insert(0, old);
      } else {
        staged_.added.clear();
      }
      staged_.keep = position_;
    }
    const auto at = static_cast<std::size_t>(position_ - staged_.keep);
    if (staged_.added.size() < at + size) lengthen(staged_.added, at + size);
    std::memcpy(staged_.added.data() + at, buffer, size);
    position_ += size;
    staged_.changed = true;
    wrote_ = true;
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
    bytes = length();
    return 0;
  }
  IoCode truncate(std::uint64_t bytes) override {
    if (!open_) return error_code::kFileNotOpen;
    if (bytes <= staged_.keep) {
      staged_.keep = bytes;
      staged_.added.clear();
    } else {
      lengthen(staged_.added, static_cast<std::size_t>(bytes - staged_.keep));
    }
    std::vector<std::uint64_t>& ends = staged_.blockEnds;
    ends.erase(
        std::remove_if(ends.begin(), ends.end(), [&](std::uint64_t end) { return end > bytes; }),
        ends.end());
    staged_.creationEnd = std::min(staged_.creationEnd, bytes);
    staged_.changed = true;
    wrote_ = true;
    return 0;
  }
  // Nothing reaches the disk before the night commits.
  IoCode sync() override { return open_ ? 0 : error_code::kFileNotOpen; }
  IoCode access(FileAccess& access) override {
    if (!open_) return error_code::kFileNotOpen;
    return old_ ? old_->access(access) : 0;
  }
  IoCode setAccess(const FileAccess&) override { return open_ ? 0 : error_code::kFileNotOpen; }
  IoCode identity(FileIdentity& identity) override {
    if (!open_) return error_code::kFileNotOpen;
    return old_ ? old_->identity(identity) : error_code::kDiskRead;
  }
  IoCode close() override {
    if (!open_) return error_code::kFileNotOpen;
    open_ = false;
    // What one open wrote is one block of the night's news: one notice, one raid line, one entry.
    std::vector<std::uint64_t>& ends = staged_.blockEnds;
    if (wrote_ && (ends.empty() || ends.back() < length())) ends.push_back(length());
    if (creating_) staged_.creationEnd = length();
    return old_ ? old_->close() : 0;
  }

 private:
  std::uint64_t length() const { return staged_.keep + staged_.added.size(); }

  // Some bytes from the position on, from the staged bytes or the old file.
  IoCode readPart(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (position_ >= staged_.keep) {
      const auto at = static_cast<std::size_t>(position_ - staged_.keep);
      got = std::min(size, staged_.added.size() - at);
      std::memcpy(buffer, staged_.added.data() + at, got);
      return 0;
    }
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, staged_.keep - position_));
    const std::uint64_t seenEnd = staged_.seenAt + staged_.seen.size();
    if (position_ >= staged_.seenAt && position_ < seenEnd) {
      got = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, seenEnd - position_));
      std::memcpy(buffer, staged_.seen.data() + (position_ - staged_.seenAt), got);
      return 0;
    }
    if (!old_) return error_code::kDiskRead;
    if (IoCode code = old_->seek(position_)) return code;
    if (IoCode code = old_->read(buffer, wanted, got)) return code;
    staged_.seenAt = position_;
    staged_.seen.assign(reinterpret_cast<const char*>(buffer), got);
    noteTail();
    return 0;
  }

  // The check sum of the old file's last bytes, once a read of the old file has covered them.
  void noteTail() {
    const std::uint64_t found = staged_.foundSize;
    const std::uint64_t start = found - std::min(found, kTailWindow);
    if (staged_.tailKnown || staged_.seenAt > start ||
        staged_.seenAt + staged_.seen.size() < found) {
      return;
    }
    staged_.foundTail = checkSum(std::string_view(staged_.seen)
                                     .substr(static_cast<std::size_t>(start - staged_.seenAt),
                                             static_cast<std::size_t>(found - start)));
    staged_.tailKnown = true;
  }

  StagedNews::Staged& staged_;
  std::unique_ptr<File> old_;
  bool creating_ = false;
  std::uint64_t position_ = 0;
  bool open_ = true;
  bool wrote_ = false;
};

}  // namespace

StagedNews::Staged& StagedNews::stage(const std::string& path, std::uint64_t size, bool created) {
  byPath_[path] = staged_.size();
  Staged& staged = staged_.emplace_back();
  staged.path = path;
  staged.keep = size;
  staged.created = created;
  staged.foundSize = size;
  if (size == 0) {
    staged.foundTail = checkSum({});
    staged.tailKnown = true;
  }
  return staged;
}

bool StagedNews::fileExists(const std::string& path) {
  return byPath_.count(path) > 0 || target().fileExists(path);
}

IoCode StagedNews::open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) {
  file.reset();
  if (readsOnly(mode) || createsNew(mode)) return target().open(path, mode, file);
  const bool creates = mode == OpenMode::kCreateTruncate;
  std::unique_ptr<File> old;
  if (const auto known = byPath_.find(path); known != byPath_.end()) {
    Staged& staged = staged_[known->second];
    // The file the night found is opened again as the step's own open would open it, so that a
    // later open is refused where the disk would refuse it and reads its old bytes where they are.
    if (!staged.created) {
      if (IoCode code = openOnDisk(path, old)) return code;
    }
    file = std::make_unique<StagedFile>(staged, std::move(old), false);
    if (creates) (void)file->truncate(0);
    return 0;
  }
  const IoCode opened = openOnDisk(path, old);
  if (creates && opened == error_code::kFileNotFound) {
    file = std::make_unique<StagedFile>(stage(path, 0, true), nullptr, true);
    return 0;
  }
  if (opened != 0) return opened;
  std::uint64_t size = 0;
  if (IoCode code = old->size(size)) {
    (void)old->close();
    return code;
  }
  Staged& staged = stage(path, size, false);
  file = std::make_unique<StagedFile>(staged, std::move(old), false);
  if (creates) (void)file->truncate(0);
  return 0;
}

IoCode StagedNews::openOnDisk(const std::string& path, std::unique_ptr<File>& file) {
  const IoCode opened = target().open(path, OpenMode::kReadWrite, file);
  if (opened == error_code::kSharingViolation) held_ = path;
  return opened;
}

bool StagedNews::hasChanges() const {
  return std::any_of(staged_.begin(), staged_.end(),
                     [](const Staged& staged) { return staged.changed || staged.created; });
}

std::vector<StagedNews::Change> StagedNews::takeChanges() {
  std::vector<Change> changes;
  changes.reserve(static_cast<std::size_t>(
      std::count_if(staged_.begin(), staged_.end(),
                    [](const Staged& staged) { return staged.changed || staged.created; })));
  for (Staged& staged : staged_) {
    if (!staged.changed && !staged.created) continue;
    Change change;
    change.path = std::move(staged.path);
    change.keep = staged.keep;
    change.created = staged.created;
    change.foundSize = staged.foundSize;
    change.foundTail = staged.foundTail;
    change.tailKnown = staged.tailKnown;
    const std::uint64_t creationEnd = staged.created ? staged.creationEnd : staged.keep;
    const auto creation = static_cast<std::size_t>(creationEnd - staged.keep);
    if (creation > 0) change.creation = staged.added.substr(0, creation);
    staged.added.erase(0, creation);
    change.bytes = std::move(staged.added);
    for (const std::uint64_t end : staged.blockEnds) {
      if (end > creationEnd) change.blockEnds.push_back(end - creationEnd);
    }
    if (change.blockEnds.empty() || change.blockEnds.back() != change.bytes.size()) {
      if (!change.bytes.empty()) change.blockEnds.push_back(change.bytes.size());
    }
    changes.push_back(std::move(change));
  }
  staged_.clear();
  byPath_.clear();
  return changes;
}

}  // namespace ghetto
