#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace ghetto::testing {

// One failable file operation as the program made it.
struct FileOperation {
  std::size_t number = 0;  // counted from 1 over the whole run
  // "open", "read", "write", "seek", "tell", "size", "truncate", "sync", "close", "erase",
  // "rename", "syncDirectory" or "lock".
  std::string name;
  std::string path;              // full path; a rename shows "from -> to"
  std::optional<OpenMode> mode;  // the open's mode, also for the operations on its file
  std::size_t bytes = 0;         // the size of a write
  bool failed = false;           // the injected fault
};

// Passes every call on to another file system and counts every operation that can fail: open,
// read, write, seek, tell, size, truncate, sync, close, erase, rename, syncDirectory and lock. The
// one chosen operation fails with the chosen code. A write chosen with writtenBytes > 0 is a disk
// that fills up part-way: that many bytes of it reach the file, then it fails. A failed close still
// releases the file, as the host's does; a failed open opens nothing.
class FaultyFileSystem final : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  void failOperation(std::size_t number, IoCode code, std::size_t writtenBytes = 0) {
    failAt_ = number;
    code_ = code;
    writtenBytes_ = writtenBytes;
  }

  std::size_t operationCount() const { return operations_.size(); }
  const std::vector<FileOperation>& operations() const { return operations_; }
  // The operation that was made to fail, when the run got that far.
  const FileOperation* failedOperation() const;
  // One line per operation: "12 write /game/data/robv3.dat (42 bytes)", with " FAILED" on the
  // injected one.
  std::string log() const;
  // Files opened through this wrapper and neither closed nor destroyed.
  int openFiles() const { return *openFiles_; }

  std::string currentDirectory() override { return inner_.currentDirectory(); }
  char separator() const override { return inner_.separator(); }
  bool fileExists(const std::string& path) override { return inner_.fileExists(path); }
  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override;
  IoCode erase(const std::string& path) override;
  IoCode rename(const std::string& from, const std::string& to) override;
  IoCode syncDirectory(const std::string& path) override;
  IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) override;

  // Counts the operation and tells whether it is the one to fail. Used by the wrapped files.
  bool count(const std::string& name, const std::string& path, std::optional<OpenMode> mode,
             std::size_t bytes = 0);
  IoCode injectedCode() const { return code_; }
  std::size_t injectedWrittenBytes() const { return writtenBytes_; }

 private:
  FileSystem& inner_;
  std::vector<FileOperation> operations_;
  std::size_t failAt_ = 0;
  IoCode code_ = 0;
  std::size_t writtenBytes_ = 0;
  std::shared_ptr<int> openFiles_ = std::make_shared<int>(0);
};

}  // namespace ghetto::testing
