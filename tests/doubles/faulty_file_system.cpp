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
  }
  return "?";
}

class FaultyFile final : public File {
 public:
  FaultyFile(std::unique_ptr<File> inner, FaultyFileSystem& owner, std::string path, OpenMode mode,
             std::shared_ptr<int> openFiles)
      : inner_(std::move(inner)),
        owner_(owner),
        path_(std::move(path)),
        mode_(mode),
        openFiles_(std::move(openFiles)) {
    ++*openFiles_;
  }
  ~FaultyFile() override { release(); }
  FaultyFile(const FaultyFile&) = delete;
  FaultyFile& operator=(const FaultyFile&) = delete;

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (fails("read")) return owner_.injectedCode();
    return inner_->read(buffer, size, got);
  }
  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    if (owner_.count("write", path_, mode_, size)) {
      // A disk that fills up part-way: the first bytes land, the rest do not.
      const std::size_t landed = std::min(owner_.injectedWrittenBytes(), size);
      if (landed > 0) (void)inner_->write(buffer, landed);
      return owner_.injectedCode();
    }
    return inner_->write(buffer, size);
  }
  IoCode seek(std::uint64_t offset) override {
    if (fails("seek")) return owner_.injectedCode();
    return inner_->seek(offset);
  }
  IoCode tell(std::uint64_t& offset) override {
    if (fails("tell")) return owner_.injectedCode();
    return inner_->tell(offset);
  }
  IoCode size(std::uint64_t& bytes) override {
    if (fails("size")) return owner_.injectedCode();
    return inner_->size(bytes);
  }
  IoCode truncate(std::uint64_t bytes) override {
    if (fails("truncate")) return owner_.injectedCode();
    return inner_->truncate(bytes);
  }
  IoCode sync() override {
    if (fails("sync")) return owner_.injectedCode();
    return inner_->sync();
  }
  IoCode close() override {
    const bool failure = fails("close");
    // The file is released whether or not the close reports success.
    const IoCode closed = inner_->close();
    release();
    return failure ? owner_.injectedCode() : closed;
  }

 private:
  bool fails(const char* name) { return owner_.count(name, path_, mode_); }
  void release() {
    if (open_) --*openFiles_;
    open_ = false;
  }

  std::unique_ptr<File> inner_;
  FaultyFileSystem& owner_;
  std::string path_;
  OpenMode mode_;
  std::shared_ptr<int> openFiles_;
  bool open_ = true;
};

}  // namespace

bool FaultyFileSystem::count(const std::string& name, const std::string& path,
                             std::optional<OpenMode> mode, std::size_t bytes) {
  FileOperation operation;
  operation.number = operations_.size() + 1;
  operation.name = name;
  operation.path = path;
  operation.mode = mode;
  operation.bytes = bytes;
  operation.failed = operation.number == failAt_;
  operations_.push_back(std::move(operation));
  return operations_.back().failed;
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
  const std::string full = fullPath(inner_, path);
  if (count("open", full, mode)) return code_;
  std::unique_ptr<File> inner;
  if (IoCode code = inner_.open(path, mode, inner)) return code;
  file = std::make_unique<FaultyFile>(std::move(inner), *this, full, mode, openFiles_);
  return 0;
}

IoCode FaultyFileSystem::erase(const std::string& path) {
  if (count("erase", fullPath(inner_, path), std::nullopt)) return code_;
  return inner_.erase(path);
}

IoCode FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  if (count("rename", fullPath(inner_, from) + " -> " + fullPath(inner_, to), std::nullopt)) {
    return code_;
  }
  return inner_.rename(from, to);
}

IoCode FaultyFileSystem::syncDirectory(const std::string& path) {
  if (count("syncDirectory", fullPath(inner_, path), std::nullopt)) return code_;
  return inner_.syncDirectory(path);
}

IoCode FaultyFileSystem::tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) {
  lock.reset();
  if (count("lock", fullPath(inner_, path), std::nullopt)) return code_;
  return inner_.tryLock(path, lock);
}

}  // namespace ghetto::testing
