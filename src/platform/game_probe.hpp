#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"

namespace ghetto {

// What kind of entry a name is, seen without following a link in its last component.
enum class EntryType { kMissing, kRegular, kDirectory, kLink, kFifo, kOther };

// One entry as the host sees it, found the way the night finds the name (whatever its case on a
// host that tells case apart).
struct EntryFacts {
  EntryType type = EntryType::kMissing;
  std::string path;  // the entry found; the name as written when nothing matches
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;  // rwx bits for owner, group and others; 0 when the host has none
  std::int64_t owner = -1;        // -1 when the host does not tell
  std::int64_t group = -1;
  CalendarDate modified{0, 0, 0};  // the local date of the last change of its contents
  bool readOnly = false;           // a host's read-only mark, apart from the bits above
  bool hasAccessList = false;      // an access list beyond the bits, which may grant or refuse more
};

// How a file is to be used; combined with |.
inline constexpr int kMayRead = 1;
inline constexpr int kMayWrite = 2;
inline constexpr int kMaySearch = 4;  // a directory's entries may be reached

enum class Answer { kYes, kNo, kNotChecked };
enum class LockState { kFree, kHeld, kNotChecked };

// Questions about the game directory that the night never asks, answered without changing
// anything: no file is created, opened for writing or locked.
class HostProbe {
 public:
  virtual ~HostProbe() = default;
  virtual EntryFacts entry(const std::string& path) = 0;
  // The names in a directory (without "." and ".."); empty when it cannot be listed.
  virtual std::vector<std::string> names(const std::string& directory) = 0;
  // Whether the user running this program may use the entry so.
  virtual Answer mayUse(const std::string& path, int use) = 0;
  // Whether the given user (by the host's number) may use an entry with those facts so, worked
  // out from its permission bits, owner and group; an access list is not looked at.
  virtual Answer userMayUse(std::int64_t user, const EntryFacts& facts, int use) = 0;
  // The user running this program, -1 when the host has no such number.
  virtual std::int64_t currentUser() = 0;
  // Whether another process holds the night's lock on the file at path; a missing file is free.
  virtual LockState lockState(const std::string& path) = 0;
  // Bytes a process of this user may still write on the directory's file system.
  virtual std::optional<std::uint64_t> freeBytes(const std::string& directory) = 0;
  virtual bool outputIsTerminal() = 0;
  // The name of the host's way of telling a lock, owners or access lists, for "not checked".
  virtual std::string hostName() const = 0;
};

std::unique_ptr<HostProbe> makeHostProbe();

}  // namespace ghetto
