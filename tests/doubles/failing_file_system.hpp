#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.hpp"

namespace ghetto::testing {

// Passes every call on to another file system, except the ones a test chose to fail: an operation
// ("open", "read", "write", "size", "seek", "truncate", "close") on a path, exactly as the program
// names it, fails with the given code after the given number of calls of it have succeeded. A
// failed close still releases the file, as the host's does.
class FailingFileSystem final : public FileSystem {
 public:
  explicit FailingFileSystem(FileSystem& inner) : inner_(inner) {}

  void fail(const std::string& path, const std::string& operation, IoCode code, int after = 0) {
    rules_[{path, operation}] = Rule{code, after};
  }

  // The code the next call of the operation on the path answers with, 0 to let it through.
  IoCode next(const std::string& path, const std::string& operation) {
    auto found = rules_.find({path, operation});
    if (found == rules_.end()) return 0;
    if (found->second.after > 0) {
      --found->second.after;
      return 0;
    }
    return found->second.code;
  }

  std::string currentDirectory() override { return inner_.currentDirectory(); }
  char separator() const override { return inner_.separator(); }
  bool fileExists(const std::string& path) override { return inner_.fileExists(path); }
  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override {
    file.reset();
    if (IoCode code = next(path, "open")) return code;
    std::unique_ptr<File> inner;
    if (IoCode code = inner_.open(path, mode, inner)) return code;
    file = std::make_unique<FailingFile>(std::move(inner), *this, path);
    return 0;
  }
  IoCode erase(const std::string& path) override { return inner_.erase(path); }
  IoCode rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  IoCode syncDirectory(const std::string& path) override { return inner_.syncDirectory(path); }
  IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) override {
    return inner_.tryLock(path, lock);
  }

 private:
  struct Rule {
    IoCode code;
    int after;
  };

  class FailingFile final : public File {
   public:
    FailingFile(std::unique_ptr<File> inner, FailingFileSystem& owner, std::string path)
        : inner_(std::move(inner)), owner_(owner), path_(std::move(path)) {}
    IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
      got = 0;
      if (IoCode code = owner_.next(path_, "read")) return code;
      return inner_->read(buffer, size, got);
    }
    IoCode write(const std::uint8_t* buffer, std::size_t size) override {
      if (IoCode code = owner_.next(path_, "write")) return code;
      return inner_->write(buffer, size);
    }
    IoCode seek(std::uint64_t offset) override {
      if (IoCode code = owner_.next(path_, "seek")) return code;
      return inner_->seek(offset);
    }
    IoCode tell(std::uint64_t& offset) override { return inner_->tell(offset); }
    IoCode size(std::uint64_t& bytes) override {
      if (IoCode code = owner_.next(path_, "size")) return code;
      return inner_->size(bytes);
    }
    IoCode truncate(std::uint64_t bytes) override {
      if (IoCode code = owner_.next(path_, "truncate")) return code;
      return inner_->truncate(bytes);
    }
    IoCode sync() override { return inner_->sync(); }
    IoCode close() override {
      const IoCode failure = owner_.next(path_, "close");
      const IoCode closed = inner_->close();
      return failure != 0 ? failure : closed;
    }

   private:
    std::unique_ptr<File> inner_;
    FailingFileSystem& owner_;
    std::string path_;
  };

  FileSystem& inner_;
  std::map<std::pair<std::string, std::string>, Rule> rules_;
};

}  // namespace ghetto::testing
