/*
 * Turns each forwarded call into numbered operations and decides which of them fail. The before
 * hook resolves the path and maps the call to one or two operations; count numbers each, picks its
 * fault and, while listing is on, records it for log and failedOperation.
 */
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

CallVerdict FaultyFileSystem::count(std::string_view name, const std::string& path,
                                    std::optional<OpenMode> mode, std::size_t bytes) {
  // The number is taken before any fault is decided, so failed operations use one up too.
  const std::size_t number = ++count_;
  CallVerdict injection;
  // The numbered fault wins: a path rule for the same operation is not consulted, and its
  // remaining passes are not used up.
  if (number == failAt_) {
    injection = CallVerdict{code_, writtenBytes_};
  } else if (auto onPath = rules_.find(path); onPath != rules_.end()) {
    if (auto rule = onPath->second.find(name); rule != onPath->second.end()) {
      // With after = 1 the first call lowers it to 0 and passes; the second and later calls find 0
      // and get the rule's code.
      if (rule->second.after > 0) {
        --rule->second.after;
      } else {
        injection.fail = rule->second.code;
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
  operation.failed = injection.fail != 0;
  operations_.push_back(std::move(operation));
  return injection;
}

const FileOperation* FaultyFileSystem::failedOperation() const {
  // Operation N sits at index N - 1 only if listing has been on since the first operation.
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

CallVerdict FaultyFileSystem::before(const ForwardedCall& call) {
  if (!call.answersCode) return {};
  const std::string path = fullPath(target(), std::string(call.path));
  const std::optional<OpenMode> mode = call.mode;  // an open's, also for its file's calls
  const std::size_t bytes = call.name == "write" || call.name == "writeAt" ? call.size : 0;
  if (call.name == "readAt" || call.name == "writeAt") {
    // A failed seek ends the call before its read or write is counted, so a positioned call takes
    // one number then and two otherwise.
    if (CallVerdict seek = count("seek", path, mode); seek.fail != 0) return {seek.fail};
    return count(call.name == "readAt" ? "read" : "write", path, mode, bytes);
  }
  if (call.name == "rename") {
    // Path rules for a rename are looked up under this joined text, not under either path alone.
    return count("rename", path + " -> " + fullPath(target(), std::string(call.to)), mode);
  }
  if (call.name == "tryLock") return count("lock", path, mode);
  return count(call.name, path, mode, bytes);
}

}  // namespace ghetto::testing
