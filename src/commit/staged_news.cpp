#include "commit/staged_news.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "data/check_sum.hpp"
#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"

namespace ghetto {

namespace {

// What a file held costs besides its bytes: its entry in the table of files, its path's room.
constexpr std::size_t kFileCost = sizeof(std::pair<const std::string, StagedNews::Staged>) + 48;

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
  StagedFile(StagedNews& stage, const std::string& path, StagedNews::Staged& staged,
             std::unique_ptr<File> old, bool creating)
      : stage_(stage), path_(path), staged_(staged), old_(std::move(old)), creating_(creating) {
    ++staged_.open;
  }
  ~StagedFile() override {
    if (open_) --staged_.open;
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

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
    stage_.recount(path_, staged_);
    return 0;
  }

  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    if (!open_) return error_code::kFileNotOpen;
    // Writing over the night's bytes put away: they come back first.
    if (position_ < staged_.addedAt) stage_.takeBackEverything(path_, staged_);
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
      staged_.keep = staged_.addedAt = position_;
    }
    const auto at = static_cast<std::size_t>(position_ - staged_.addedAt);
    if (staged_.added.size() < at + size) lengthen(staged_.added, at + size);
    std::memcpy(staged_.added.data() + at, buffer, size);
    position_ += size;
    staged_.changed = true;
    wrote_ = true;
    stage_.recount(path_, staged_);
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
    if (bytes < staged_.addedAt) stage_.takeBackEverything(path_, staged_);
    if (bytes <= staged_.keep) {
      staged_.keep = staged_.addedAt = bytes;
      staged_.added.clear();
    } else {
      lengthen(staged_.added, static_cast<std::size_t>(bytes - staged_.addedAt));
    }
    std::vector<std::uint64_t>& ends = staged_.blockEnds;
    ends.erase(
        std::remove_if(ends.begin(), ends.end(), [&](std::uint64_t end) { return end > bytes; }),
        ends.end());
    staged_.creationEnd = std::min(staged_.creationEnd, bytes);
    staged_.changed = true;
    wrote_ = true;
    stage_.recount(path_, staged_);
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
    --staged_.open;
    // What one open wrote is one block of the night's news: one notice, one raid line, one entry.
    std::vector<std::uint64_t>& ends = staged_.blockEnds;
    if (wrote_ && (ends.empty() || ends.back() < length())) ends.push_back(length());
    if (creating_) staged_.creationEnd = length();
    stage_.recount(path_, staged_);
    return old_ ? old_->close() : 0;
  }

 private:
  std::uint64_t length() const { return staged_.addedAt + staged_.added.size(); }

  // Some bytes from the position on: from the night's bytes held, the last of those put away, or
  // the old file.
  IoCode readPart(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (position_ >= staged_.addedAt) {
      const auto at = static_cast<std::size_t>(position_ - staged_.addedAt);
      got = std::min(size, staged_.added.size() - at);
      std::memcpy(buffer, staged_.added.data() + at, got);
      return 0;
    }
    const std::uint64_t beforeAt = staged_.addedAt - staged_.before.size();
    if (position_ >= beforeAt) {
      got = static_cast<std::size_t>(std::min<std::uint64_t>(size, staged_.addedAt - position_));
      std::memcpy(buffer, staged_.before.data() + (position_ - beforeAt), got);
      return 0;
    }
    if (position_ >= staged_.keep) {
      // Further back into the night's bytes than the stage keeps of them.
      stage_.takeBackEverything(path_, staged_);
      return readPart(buffer, size, got);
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
    if (IoCode code = old_->readAt(position_, buffer, wanted, got)) return code;
    staged_.seenAt = position_;
    staged_.seen.assign(reinterpret_cast<const char*>(buffer), got);
    noteTail();
    return 0;
  }

  // The check sum of the old file's last bytes, once a read of the old file has covered them.
  void noteTail() {
    const std::uint64_t found = staged_.foundSize;
    const std::uint64_t start = found - std::min(found, kEndOfFileWindow);
    if (staged_.last != 0 || staged_.tailKnown || staged_.seenAt > start ||
        staged_.seenAt + staged_.seen.size() < found) {
      return;
    }
    staged_.foundTail = checkSum(std::string_view(staged_.seen)
                                     .substr(static_cast<std::size_t>(start - staged_.seenAt),
                                             static_cast<std::size_t>(found - start)));
    staged_.tailKnown = true;
  }

  StagedNews& stage_;
  const std::string& path_;
  StagedNews::Staged& staged_;
  std::unique_ptr<File> old_;
  bool creating_ = false;
  std::uint64_t position_ = 0;
  bool open_ = true;
  bool wrote_ = false;
};

}  // namespace

std::string_view lastOf(std::string_view text, std::uint64_t count) {
  return text.substr(text.size() - static_cast<std::size_t>(std::min<std::uint64_t>(
                                       count, static_cast<std::uint64_t>(text.size()))));
}

StagedNews::StagedNews(FileSystem& files, Spill* spill, std::size_t budget)
    : ForwardingFileSystem(files), spill_(spill), budget_(budget), largest_(staged_.end()) {}

StagedNews::~StagedNews() = default;

void StagedNews::recount(const std::string& path, Staged& staged) {
  const std::size_t now = kFileCost + path.capacity() + staged.added.capacity() +
                          staged.before.capacity() + staged.seen.capacity() +
                          staged.blockEnds.capacity() * sizeof(std::uint64_t);
  held_ = held_ - staged.counted + now;
  staged.counted = now;
  if (now > std::min(kLargestPiece, budget_)) largest_ = staged_.find(path);
}

StagedNews::Staged& StagedNews::stage(const std::string& path, std::uint64_t size, bool created) {
  auto placed = staged_.try_emplace(path).first;
  Staged& staged = placed->second;
  staged.keep = staged.addedAt = size;
  staged.created = created;
  staged.foundSize = size;
  if (size == 0) {
    staged.foundTail = checkSum({});
    staged.tailKnown = true;
  }
  staged.order = ++opens_;
  recount(placed->first, staged);
  return staged;
}

StagedNews::Staged* StagedNews::takeUp(const std::string& path) {
  if (spill_ == nullptr || stored_.files() == 0) return nullptr;
  Piece piece;
  std::uint64_t last = 0;
  const bool found = stored_.find(checkSum(path), [&](std::uint64_t at) {
    if (!spill_->load(at, path, false, false, piece)) return false;
    last = at;
    return true;
  });
  if (!found) return nullptr;
  auto placed = staged_.try_emplace(path).first;
  Staged& staged = placed->second;
  staged.keep = piece.stage.keep;
  staged.created = piece.stage.created;
  staged.addedAt = piece.stage.nightAt + piece.stage.nightLength;
  // The night's last bytes of the file, none of them the old file's.
  const std::string tail = piece.stage.before + piece.night;
  staged.before = lastOf(tail, std::min(kEndOfFileWindow, staged.addedAt - staged.keep));
  staged.last = last;
  staged.order = ++opens_;
  recount(placed->first, staged);
  return &staged;
}

void StagedNews::takeBackEverything(const std::string& path, Staged& staged) {
  if (staged.last == 0) return;
  std::vector<std::uint64_t> offsets;
  std::vector<Piece> pieces;
  for (std::uint64_t at = staged.last; at != 0;) {
    Piece piece;
    spill_->load(at, path, true, true, piece);
    offsets.push_back(at);
    at = piece.stage.previous;
    pieces.push_back(std::move(piece));
  }
  std::reverse(offsets.begin(), offsets.end());
  std::reverse(pieces.begin(), pieces.end());
  std::string night;
  std::vector<std::uint64_t> ends;
  for (const Piece& piece : pieces) {
    for (const std::uint64_t end : piece.ends) ends.push_back(piece.stage.nightAt + end);
    night += piece.night;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) spill_->takeBack(offsets[i], pieces[i].sum);
  stored_.remove(checkSum(path), staged.last);
  const Piece& first = pieces.front();
  staged.foundSize = first.foundSize;
  staged.foundTail = first.foundTail;
  staged.tailKnown = first.tailKnown;
  staged.creationEnd = staged.created ? staged.keep + first.stage.creation : 0;
  staged.added.insert(0, night);
  staged.addedAt = staged.keep;
  staged.before.clear();
  ends.insert(ends.end(), staged.blockEnds.begin(), staged.blockEnds.end());
  staged.blockEnds = std::move(ends);
  staged.last = 0;
  staged.changed = true;
  recount(path, staged);
}

bool StagedNews::fileExists(const std::string& path) {
  // A file put away is taken up at once: the open that follows a look at it finds it held.
  if (staged_.count(path) > 0 || takeUp(path) != nullptr) return true;
  if (spill_ == nullptr || !spill_->isNightsFile(path)) return target().fileExists(path);
  // The look is the open that the step's own open makes next (a notice looks whether its news
  // file is there, then opens or makes it): a file that opens is there, and the open that follows
  // takes it as it is; one missing is made without a look again. A refusal tells nothing of the
  // entry: a look at it does, and the open that follows is refused the same way.
  (void)takeLook({});
  look_.path = path;
  look_.code = target().open(path, OpenMode::kReadWrite, look_.file);
  look_.made = true;
  if (look_.code == 0) return true;
  if (look_.code == error_code::kFileNotFound) return false;
  return target().fileExists(path);
}

StagedNews::Look StagedNews::takeLook(const std::string& path) {
  Look look = std::move(look_);
  look_ = Look{};
  if (look.made && look.path == path) return look;
  if (look.file) (void)look.file->close();  // only looked at
  return Look{};
}

IoCode StagedNews::open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) {
  file.reset();
  if (readsOnly(mode) || createsNew(mode)) return target().open(path, mode, file);
  const bool creates = mode == OpenMode::kCreateTruncate;
  Look look = takeLook(path);
  std::unique_ptr<File> old;
  const auto known = staged_.find(path);
  Staged* staged = known != staged_.end() ? &known->second : takeUp(path);
  if (staged != nullptr) {
    // The file the night found is opened again as the step's own open would open it, so that a
    // later open is refused where the disk would refuse it and reads its old bytes where they are.
    if (!staged->created) {
      if (IoCode code = openOnDisk(path, old)) return code;
    }
    staged->used = ++opens_;
    file = std::make_unique<StagedFile>(*this, staged_.find(path)->first, *staged, std::move(old),
                                        false);
    if (creates) (void)file->truncate(0);
    return 0;
  }
  IoCode opened = look.code;
  if (look.made) {
    old = std::move(look.file);
    if (opened == error_code::kSharingViolation) heldFile_ = path;
  } else {
    opened = openOnDisk(path, old);
  }
  if (creates && opened == error_code::kFileNotFound) {
    Staged& made = stage(path, 0, true);
    made.used = opens_;
    file = std::make_unique<StagedFile>(*this, staged_.find(path)->first, made, nullptr, true);
    return 0;
  }
  if (opened != 0) return opened;
  std::uint64_t size = 0;
  if (IoCode code = old->size(size)) {
    (void)old->close();
    return code;
  }
  Staged& found = stage(path, size, false);
  found.used = opens_;
  file =
      std::make_unique<StagedFile>(*this, staged_.find(path)->first, found, std::move(old), false);
  if (creates) (void)file->truncate(0);
  return 0;
}

IoCode StagedNews::openOnDisk(const std::string& path, std::unique_ptr<File>& file) {
  const IoCode opened = target().open(path, OpenMode::kReadWrite, file);
  if (opened == error_code::kSharingViolation) heldFile_ = path;
  return opened;
}

bool StagedNews::hasChanges() const {
  return putAway_ || std::any_of(staged_.begin(), staged_.end(), [](const auto& file) {
           return file.second.changed || file.second.created;
         });
}

StagedNews::Change StagedNews::changeOf(const std::string& path, Staged& staged) {
  Change change;
  change.path = path;
  if (staged.last == 0) {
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
    change.stage = {
        0, staged.created, staged.keep, staged.keep, creation + change.bytes.size(), creation, {}};
  } else {
    // A later piece: the file as the pieces before leave it, its last bytes the night's and, where
    // those are fewer than the window, the old file's as the night read them.
    const std::uint64_t at = staged.addedAt;
    change.keep = change.foundSize = at;
    const std::uint64_t window = std::min(kEndOfFileWindow, at);
    const std::uint64_t fromOld = window - std::min<std::uint64_t>(window, staged.before.size());
    const std::uint64_t oldAt = staged.keep - fromOld;
    if (fromOld == 0) {
      change.foundTail = checkSum(lastOf(staged.before, window));
      change.tailKnown = true;
    } else if (staged.seenAt <= oldAt && staged.seenAt + staged.seen.size() >= staged.keep) {
      const std::string_view old = std::string_view(staged.seen)
                                       .substr(static_cast<std::size_t>(oldAt - staged.seenAt),
                                               static_cast<std::size_t>(fromOld));
      change.foundTail = checkSum(staged.before, checkSum(old));
      change.tailKnown = true;
    }
    change.bytes = std::move(staged.added);
    for (const std::uint64_t end : staged.blockEnds) {
      if (end > at) change.blockEnds.push_back(end - at);
    }
    change.stage = {staged.last, staged.created,          staged.keep, at, change.bytes.size(),
                    0,           std::move(staged.before)};
  }
  if (change.blockEnds.empty() || change.blockEnds.back() != change.bytes.size()) {
    if (!change.bytes.empty()) change.blockEnds.push_back(change.bytes.size());
  }
  return change;
}

void StagedNews::forget(Files::iterator staged) {
  held_ -= staged->second.counted;
  if (largest_ == staged) largest_ = staged_.end();
  staged_.erase(staged);
}

bool StagedNews::putAway(Files::iterator file, bool last) {
  Staged& staged = file->second;
  const bool first = staged.last == 0;
  if (first ? !staged.changed && !staged.created : staged.added.empty()) {
    forget(file);
    return true;
  }
  if (!last && (spill_->end() > StoredFiles::kLastOffset || (first && !stored_.makeRoom())))
    return false;
  const std::uint64_t previous = staged.last;
  const std::uint64_t at = spill_->store(changeOf(file->first, staged));
  if (!last) {
    if (first) {
      stored_.add(checkSum(file->first), at);
    } else {
      stored_.replace(checkSum(file->first), previous, at);
    }
  }
  putAway_ = true;
  forget(file);
  return true;
}

void StagedNews::holdWithin() {
  if (spill_ == nullptr) return;
  // A file that grows past the largest piece (the town news, night after night of promotions)
  // goes as it does; the files it was not put away for are kept.
  const std::size_t largest = std::min(kLargestPiece, budget_);
  if (largest_ != staged_.end() && largest_->second.open == 0 &&
      largest_->second.counted > largest) {
    const Files::iterator file = largest_;
    largest_ = staged_.end();
    (void)putAway(file, false);
  }
  if (held_ <= budget_) return;
  std::vector<Files::iterator> closed;
  for (auto file = staged_.begin(); file != staged_.end(); ++file) {
    if (file->second.open == 0) closed.push_back(file);
  }
  std::sort(closed.begin(), closed.end(),
            [](Files::iterator a, Files::iterator b) { return a->second.used < b->second.used; });
  for (const Files::iterator file : closed) {
    if (held_ <= budget_ / 2) break;
    (void)putAway(file, false);
  }
}

namespace {

template <typename Files>
std::vector<typename Files::iterator> inOrder(Files& files) {
  std::vector<typename Files::iterator> ordered;
  ordered.reserve(files.size());
  for (auto file = files.begin(); file != files.end(); ++file) ordered.push_back(file);
  std::sort(ordered.begin(), ordered.end(),
            [](typename Files::iterator a, typename Files::iterator b) {
              return a->second.order < b->second.order;
            });
  return ordered;
}

}  // namespace

void StagedNews::putAllAway() {
  for (const Files::iterator file : inOrder(staged_)) (void)putAway(file, true);
  // Where the files put away are is needed no more, and the landing needs the room.
  stored_ = StoredFiles();
}

std::vector<StagedNews::Change> StagedNews::takeChanges() {
  std::vector<Change> changes;
  for (const Files::iterator file : inOrder(staged_)) {
    Staged& staged = file->second;
    if (staged.last == 0 ? staged.changed || staged.created : !staged.added.empty()) {
      changes.push_back(changeOf(file->first, staged));
    }
  }
  staged_.clear();
  largest_ = staged_.end();
  held_ = 0;
  return changes;
}

}  // namespace ghetto
