#include "doubles/faulty_file_system.hpp"

#include <algorithm>
#include <sstream>
#include <utility>

namespace ghetto::testing {

namespace {

const char* modeText(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return "read";
    case OpenMode::kReadWrite:
      return "read-write";
    case OpenMode::kCreateTruncate:
      return "create";
    case OpenMode::kCreateNew:
      return "create-new";
    case OpenMode::kCreateOwn:
      return "create-own";
    case OpenMode::kReadOwn:
      return "read-own";
  }
  return "?";
}

}  // namespace

class FaultyFileSystem::FaultyFile final : public ForwardingFile {
 public:
  FaultyFile(std::unique_ptr<File> target, FaultyFileSystem& owner, std::string path, OpenMode mode)
      : ForwardingFile(std::move(target)),
        owner_(owner),
        path_(std::move(path)),
        mode_(mode),
        openFiles_(owner.openFiles_) {
    ++*openFiles_;
  }
  ~FaultyFile() override { release(); }
  FaultyFile(const FaultyFile&) = delete;
  FaultyFile& operator=(const FaultyFile&) = delete;

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (IoCode code = fault("read")) return code;
    return ForwardingFile::read(buffer, size, got);
  }
  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    const Injection injection = owner_.count("write", path_, mode_, size);
    if (injection.code == 0) return ForwardingFile::write(buffer, size);
    // A disk that fills up part-way: the first bytes land, the rest do not.
    const std::size_t landed = std::min(injection.writtenBytes, size);
    if (landed > 0) (void)ForwardingFile::write(buffer, landed);
    return injection.code;
  }
  IoCode seek(std::uint64_t offset) override {
    if (IoCode code = fault("seek")) return code;
    return ForwardingFile::seek(offset);
  }
  IoCode tell(std::uint64_t& offset) override {
    if (IoCode code = fault("tell")) return code;
    return ForwardingFile::tell(offset);
  }
  IoCode size(std::uint64_t& bytes) override {
    if (IoCode code = fault("size")) return code;
    return ForwardingFile::size(bytes);
  }
  IoCode truncate(std::uint64_t bytes) override {
    if (IoCode code = fault("truncate")) return code;
    return ForwardingFile::truncate(bytes);
  }
  IoCode sync() override {
    if (IoCode code = fault("sync")) return code;
    return ForwardingFile::sync();
  }
  IoCode access(FileAccess& access) override {
    if (IoCode code = fault("access")) return code;
    return ForwardingFile::access(access);
  }
  IoCode setAccess(const FileAccess& access) override {
    if (IoCode code = fault("setAccess")) return code;
    return ForwardingFile::setAccess(access);
  }
  IoCode identity(FileIdentity& identity) override {
    if (IoCode code = fault("identity")) return code;
    return ForwardingFile::identity(identity);
  }
  IoCode origin(FileOrigin& origin) override {
    if (IoCode code = fault("origin")) return code;
    return ForwardingFile::origin(origin);
  }
  IoCode close() override {
    const IoCode failure = fault("close");
    // The file is released whether or not the close reports success.
    const IoCode closed = ForwardingFile::close();
    release();
    return failure != 0 ? failure : closed;
  }

 private:
  IoCode fault(const char* name) { return owner_.count(name, path_, mode_).code; }
  void release() {
    if (open_) --*openFiles_;
    open_ = false;
  }

  FaultyFileSystem& owner_;
  std::string path_;
  OpenMode mode_;
  std::shared_ptr<int> openFiles_;  // outlives the file system, for a file destroyed after it
  bool open_ = true;
};

FaultyFileSystem::Injection FaultyFileSystem::count(std::string_view name, const std::string& path,
                                                    std::optional<OpenMode> mode,
                                                    std::size_t bytes) {
  const std::size_t number = ++count_;
  Injection injection;
  if (number == failAt_) {
    injection = Injection{code_, writtenBytes_};
  } else if (auto onPath = rules_.find(path); onPath != rules_.end()) {
    if (auto rule = onPath->second.find(name); rule != onPath->second.end()) {
      if (rule->second.after > 0) {
        --rule->second.after;
      } else {
        injection.code = rule->second.code;
      }
    }
  }
  if (!listing_) return injection;
  FileOperation operation;
  operation.number = number;
  operation.name = name;
  operation.path = path;
  operation.mode = mode;
  operation.bytes = bytes;
  operation.failed = injection.code != 0;
  operations_.push_back(std::move(operation));
  return injection;
}

const FileOperation* FaultyFileSystem::failedOperation() const {
  if (failAt_ == 0 || failAt_ > operations_.size()) return nullptr;
  return &operations_[failAt_ - 1];
}

std::string FaultyFileSystem::log() const {
  std::ostringstream text;
  for (const FileOperation& operation : operations_) {
    text << operation.number << ' ' << operation.name << ' ' << operation.path;
    if (operation.name == "open" && operation.mode)
      text << " (" << modeText(*operation.mode) << ')';
    if (operation.name == "write") text << " (" << operation.bytes << " bytes)";
    if (operation.failed) text << " FAILED";
    text << '\n';
  }
  return text.str();
}

IoCode FaultyFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) {
  file.reset();
  const std::string full = fullPath(target(), path);
  if (IoCode code = count("open", full, mode).code) return code;
  std::unique_ptr<File> opened;
  if (IoCode code = ForwardingFileSystem::open(path, mode, opened)) return code;
  file = std::make_unique<FaultyFile>(std::move(opened), *this, full, mode);
  return 0;
}

IoCode FaultyFileSystem::erase(const std::string& path) {
  if (IoCode code = count("erase", fullPath(target(), path), std::nullopt).code) return code;
  return ForwardingFileSystem::erase(path);
}

IoCode FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  const std::string both = fullPath(target(), from) + " -> " + fullPath(target(), to);
  if (IoCode code = count("rename", both, std::nullopt).code) return code;
  return ForwardingFileSystem::rename(from, to);
}

IoCode FaultyFileSystem::syncDirectory(const std::string& path) {
  if (IoCode code = count("syncDirectory", fullPath(target(), path), std::nullopt).code) {
    return code;
  }
  return ForwardingFileSystem::syncDirectory(path);
}

IoCode FaultyFileSystem::tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) {
  lock.reset();
  if (IoCode code = count("lock", fullPath(target(), path), std::nullopt).code) return code;
  return ForwardingFileSystem::tryLock(path, lock);
}

}  // namespace ghetto::testing
