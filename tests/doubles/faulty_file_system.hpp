#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.hpp"

namespace ghetto::testing {

// One failable file operation as the program made it.
struct FileOperation {
  std::size_t number = 0;  // counted from 1 over the whole run
  // "open", "read", "write", "seek", "tell", "size", "truncate", "sync", "access", "setAccess",
  // "identity", "origin", "close", "erase", "rename", "syncDirectory" or "lock".
  std::string name;
  std::string path;              // full path; a rename shows "from -> to"
  std::optional<OpenMode> mode;  // the open's mode, also for the operations on its file
  std::size_t bytes = 0;         // the size of a write
  bool failed = false;           // an injected fault
};

// Passes every call on to another file system and counts every operation that can fail (every
// call of it and of its files that answers with a code): open, read, write, seek, tell, size,
// truncate, sync, access, setAccess, identity, origin, close, erase, rename, syncDirectory and lock
// (tryLock), and whatever call of that kind is added, by its own name. A positioned read or write
// counts as the seek and the read or write it stands for. A test makes operations fail in either of
// two ways:
// - failOperation: the Nth operation of the run. A write chosen with writtenBytes > 0 is a disk
//   that fills up part-way: that many bytes of it reach the file, then it fails.
// - failOn: an operation on a path (a bare name is taken in the current directory), from its
//   (after + 1)th call on.
// A failed close still releases the file, as the host's does; a failed open opens nothing.
class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& target) : ForwardingFileSystem(target) {}

  void failOperation(std::size_t number, IoCode code, std::size_t writtenBytes = 0) {
    failAt_ = number;
    code_ = code;
    writtenBytes_ = writtenBytes;
  }
  void failOn(const std::string& path, const std::string& operation, IoCode code, int after = 0) {
    rules_[fullPath(target(), path)][operation] = Rule{code, after};
  }
  // Only counts the operations, without the list of them (operations(), log() and
  // failedOperation() stay empty), for a caller that only injects by path.
  void setListing(bool listing) { listing_ = listing; }

  std::size_t operationCount() const { return count_; }
  const std::vector<FileOperation>& operations() const { return operations_; }
  // The operation failOperation chose, when the run got that far.
  const FileOperation* failedOperation() const;
  // One line per operation: "12 write /game/data/robv3.dat (42 bytes)", with " FAILED" on an
  // injected one.
  std::string log() const;

  CallVerdict before(const ForwardedCall& call) override;

 private:
  struct Rule {
    IoCode code;
    int after;
  };

  // Counts the operation and tells how it is to fail: the code (0: none) and, for a write, the
  // bytes of it that still reach the file.
  CallVerdict count(std::string_view name, const std::string& path, std::optional<OpenMode> mode,
                    std::size_t bytes = 0);

  std::vector<FileOperation> operations_;
  std::size_t failAt_ = 0;
  IoCode code_ = 0;
  std::size_t writtenBytes_ = 0;
  std::map<std::string, std::map<std::string, Rule, std::less<>>, std::less<>> rules_;
  std::size_t count_ = 0;
  bool listing_ = true;
};

}  // namespace ghetto::testing
