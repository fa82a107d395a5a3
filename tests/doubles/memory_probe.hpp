#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "doubles/memory_file_system.hpp"
#include "platform/game_probe.hpp"

namespace ghetto::testing {

// The host's answers about a memory file system: directories and files as it holds them, found
// whatever their case as its calls find them, their access bits and read-only marks; a test sets
// what else the host would say (a link or FIFO under a name, access this user lacks, the lock, free
// space, access lists, modification dates).
class MemoryProbe final : public HostProbe {
 public:
  explicit MemoryProbe(MemoryFileSystem& files) : files_(files) {}

  EntryFacts entry(const std::string& path) override {
    const std::string full = files_.entryPath(path);
    EntryFacts facts;
    facts.path = full;
    if (const auto kind = kinds.find(full); kind != kinds.end()) {
      facts.type = kind->second;
    } else if (files_.isDirectory(full)) {
      facts.type = EntryType::kDirectory;
      facts.permissions = 0755;
    } else if (const auto bytes = files_.contents(full)) {
      facts.type = EntryType::kRegular;
      facts.size = bytes->size();
      const FileAccess access = files_.accessOf(full);
      facts.permissions = access.permissions;
      facts.owner = access.owner;
      facts.group = access.group;
      facts.readOnly = files_.isReadOnly(full);
    }
    if (const auto date = modified.find(full); date != modified.end())
      facts.modified = date->second;
    facts.hasAccessList = accessLists.count(full) > 0;
    return facts;
  }

  std::vector<std::string> names(const std::string& directory) override {
    const std::string dir = files_.absolute(directory);
    std::set<std::string> found;
    // Takes direct children only: for /game, the path /game/a.dat gives a.dat, while /game/data/x
    // is passed over for its further slash and /game2/a for failing the prefix, which ends in a
    // slash.
    const auto take = [&](const std::string& path) {
      if (path.size() > dir.size() + 1 && path.compare(0, dir.size() + 1, dir + "/") == 0 &&
          path.find('/', dir.size() + 1) == std::string::npos)
        found.insert(path.substr(dir.size() + 1));
    };
    for (const std::string& path : files_.filePaths()) take(path);
    for (const std::string& path : files_.directoryPaths()) take(path);
    // A name may come both from the files and from kinds; the set keeps it once and puts the
    // result in byte order.
    for (const auto& [path, kind] : kinds) take(path);
    return {found.begin(), found.end()};
  }

  Answer mayUse(const std::string& path, int use) override {
    const std::string full = files_.entryPath(path);
    if (entry(full).type == EntryType::kMissing) return Answer::kNo;
    if ((use & kMayWrite) && (files_.isReadOnly(full) || unwritable.count(full)))
      return Answer::kNo;
    return Answer::kYes;
  }

  // Judges by bits alone. With 0644 the owner's digit is 6, so the owner may write (6 & 2 is 2);
  // another user gets the last digit, 4, and may only read. User 0 passes before the bits are
  // looked at.
  Answer userMayUse(std::int64_t user, const EntryFacts& facts, int use) override {
    if (user == 0) return Answer::kYes;
    const std::uint32_t bits =
        user == facts.owner ? (facts.permissions >> 6) & 7 : facts.permissions & 7;
    const std::uint32_t wanted = ((use & kMayRead) ? 4 : 0) | ((use & kMayWrite) ? 2 : 0);
    return (bits & wanted) == wanted ? Answer::kYes : Answer::kNo;
  }

  std::int64_t currentUser() override { return user; }
  LockState lockState(const std::string&) override { return lock; }
  std::optional<std::uint64_t> freeBytes(const std::string&) override { return free; }
  bool outputIsTerminal() override { return false; }
  std::string hostName() const override { return "memory"; }

  std::map<std::string, EntryType> kinds;  // by full path: links, FIFOs, devices
  std::set<std::string> unwritable;        // full paths this user may not write
  std::set<std::string> accessLists;
  std::map<std::string, CalendarDate> modified;
  std::int64_t user = 0;
  LockState lock = LockState::kFree;
  std::optional<std::uint64_t> free = std::uint64_t{1} << 40;

 private:
  MemoryFileSystem& files_;
};

}  // namespace ghetto::testing
