#include "platform/dos_names_posix.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/access_time_posix.hpp"

namespace ghetto {

namespace {

#ifdef O_PATH
// A directory is only walked through, listed or synced through descriptors of its own, so the one
// held needs no permission to read it.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = lowerAscii(c);
  return lower;
}

bool isSelfOrParent(std::string_view name) {
  return name.empty() || name == "." || name == "..";
}

int openAt(int directory, const std::string& name, int flags) {
  int fd = -1;
  do {
    fd = ::openat(directory, name.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A path cut before its last component; "" stands for the current directory.
void split(std::string_view path, std::string_view& directory, std::string_view& name) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) {
    directory = {};
    name = path;
  } else {
    directory = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  if (name.empty()) name = ".";
}

}  // namespace

bool DosNames::hasUpperAscii(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

int DosNames::descriptor(const Directory& directory) {
  return directory.held ? directory.held.get() : AT_FDCWD;
}

std::string DosNames::pathIn(const Directory& directory, std::string_view name) {
  std::string path = directory.path;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

const std::string& DosNames::currentPath() {
  if (!currentKnown_) {
    currentKnown_ = true;
    std::string path(PATH_MAX, '\0');
    if (::getcwd(path.data(), path.size()) != nullptr) currentPath_ = path.c_str();
  }
  return currentPath_;
}

DosNames::Directory* DosNames::directoryOf(std::string_view path, std::string_view& name) {
  std::string_view written;
  split(path, written, name);
  if (last_ != nullptr && written == lastPath_) return last_;
  Directory* found = directory(written);
  if (found != nullptr) {
    lastPath_ = written;
    last_ = found;
  }
  return found;
}

DosNames::Directory* DosNames::directory(std::string_view written) {
  if (written.empty()) return &current_;
  if (auto known = written_.find(written); known != written_.end()) return known->second;
  std::string onDisk;
  UniqueFd fd(openDirectory(written, onDisk));
  if (!fd) return nullptr;
  // Paths written in two cases that found one directory share what is known of it: the
  // descriptor opened again goes.
  auto held = directories_.find(onDisk);
  if (held == directories_.end()) {
    Directory opened;
    opened.held = std::move(fd);
    opened.path = onDisk;
    held = directories_.emplace(std::move(onDisk), std::move(opened)).first;
  }
  return written_.emplace(std::string(written), &held->second).first->second;
}

int DosNames::openDirectory(std::string_view written, std::string& onDisk) {
  onDisk = written;
  if (written == "/") return openAt(AT_FDCWD, "/", kDirectoryFlags);
  // The game directory is the current one: opened as such, its path is never walked again.
  if (!currentPath().empty() && written == currentPath()) {
    return openAt(AT_FDCWD, ".", kDirectoryFlags);
  }
  // A path the system can name whole is opened whole, as it is written, which also finds it
  // where an emulator maps whole paths; one too long, or missing in this case, is walked.
  if (written.size() < PATH_MAX) {
    const int fd = openAt(AT_FDCWD, std::string(written), kDirectoryFlags);
    if (fd >= 0 || (errno != ENOENT && errno != ENAMETOOLONG)) return fd;
  }
  std::string_view parentPath;
  std::string_view name;
  split(written, parentPath, name);
  Directory* parent = directory(parentPath);
  if (parent == nullptr) return -1;
  const auto inParent = [&](const std::string& entry) {
    if (parent->path.empty()) return entry;
    return parent->path.back() == '/' ? parent->path + entry : parent->path + '/' + entry;
  };
  const std::string exact(name);
  onDisk = inParent(exact);
  const int fd = openAt(descriptor(*parent), exact, kDirectoryFlags);
  if (fd >= 0 || errno != ENOENT || isSelfOrParent(name)) return fd;
  const int missed = errno;
  const std::string other = match(*parent, name);
  if (other.empty()) {
    errno = missed;
    return -1;
  }
  onDisk = inParent(other);
  return openAt(descriptor(*parent), other, kDirectoryFlags);
}

std::string DosNames::find(const std::string& path) {
  Found found;
  if (!find(path, found)) return path;
  return pathIn(*found.directory, found.name);
}

bool DosNames::find(const std::string& path, Found& found) {
  std::string_view name;
  found.directory = directoryOf(path, name);
  if (found.directory == nullptr) return false;
  found.name = name;
  // A listed directory without a name in capitals has no entry of another case to take the name's
  // place: the name stands as written, whether it is there or not.
  if (isSelfOrParent(name) ||
      (found.directory->listed && found.directory->others.empty() && !hasUpperAscii(name)))
    return true;
  struct stat info {};
  if (::fstatat(descriptor(*found.directory), found.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    return true;
  std::string other = match(*found.directory, name);
  if (!other.empty()) found.name = std::move(other);
  return true;
}

const std::string* DosNames::rememberedName(Directory& directory, std::string_view written) {
  if (directory.lastKnown && directory.lastLookedUp == written) return directory.lastRemembered;
  const auto known = directory.remembered.find(written);
  directory.lastLookedUp = written;
  directory.lastRemembered = known == directory.remembered.end() ? nullptr : &known->second;
  directory.lastKnown = true;
  return directory.lastRemembered;
}

void DosNames::remember(Directory& directory, std::string_view written, const std::string& onDisk) {
  directory.lastKnown = false;
  const bool added = directory.remembered.insert_or_assign(std::string(written), onDisk).second;
  if (added && hasUpperAscii(written)) ++directory.rememberedWithCapitals;
}

void DosNames::forget(Directory& directory, std::string_view written) {
  directory.lastKnown = false;
  if (auto known = directory.remembered.find(written); known != directory.remembered.end()) {
    if (hasUpperAscii(written)) --directory.rememberedWithCapitals;
    directory.remembered.erase(known);
  }
}

void DosNames::forgetForm(Directory& directory, std::string_view name) {
  // Only names of the same lower-case form can mean another entry now. The program writes its
  // names in lower case, and a night remembers thousands of them in a directory of news files:
  // the one of that form is forgotten, and everything only when a name with capitals was
  // remembered too.
  if (directory.rememberedWithCapitals > 0) {
    directory.lastKnown = false;
    directory.remembered.clear();
    directory.rememberedWithCapitals = 0;
    return;
  }
  forget(directory, lowerAscii(name));
}

std::string DosNames::match(Directory& directory, std::string_view name) {
  if (isSelfOrParent(name)) return "";
  if (!directory.listed) list(directory);
  std::string lower = lowerAscii(name);
  // The name itself was missing as written.
  if (const std::string_view listed = directory.others.first(lower, name); !listed.empty()) {
    return std::string(listed);
  }
  // Names in lower case are not listed: the one left to try.
  struct stat info {};
  if (lower != name &&
      ::fstatat(descriptor(directory), lower.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return lower;
  }
  return "";
}

void DosNames::list(Directory& directory) {
  directory.listed = true;
  // A directory that cannot be read lists nothing: its names are used as written.
  constexpr int kListing = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  UniqueFd fd(leaveAccessTimes_ ? openLeavingAccessTime(descriptor(directory), ".", kListing)
                                : openAt(descriptor(directory), ".", kListing));
  if (!fd) return;
  const UniqueDir stream(::fdopendir(fd.get()));
  if (!stream) return;
  (void)fd.release();  // the stream's now, closed with it
  // Read once into two buffers, each name ended by a NUL: the names with capitals go into the
  // table in one go, its room made for all of them at once, and the names in lower case wait
  // until every group is known.
  std::string upper;
  std::size_t uppers = 0;
  std::string lower;
  while (const dirent* item = ::readdir(stream.get())) {
    const std::string_view name = item->d_name;
    if (hasUpperAscii(name)) {
      upper.append(name.data(), name.size() + 1);
      ++uppers;
    } else {
      lower.append(name.data(), name.size() + 1);
    }
  }
  if (uppers == 0) return;
  directory.others.reserve(uppers, upper.size() - uppers);
  // Each of them may be remembered once it is found: room for all, so the table never rehashes.
  directory.remembered.reserve(uppers);
  for (std::size_t at = 0; at < upper.size();) {
    const std::string_view name(upper.data() + at);
    at += name.size() + 1;
    directory.others.add(name);
  }
  // The names in lower case that have a group: their own form is there too.
  for (std::size_t at = 0; at < lower.size();) {
    const std::string_view name(lower.data() + at);
    at += name.size() + 1;
    directory.others.setLowerListed(name, true);
  }
}

std::string_view DosNames::listedTwin(const Directory& directory, std::string_view written) const {
  if (!directory.listed || directory.others.empty() || hasUpperAscii(written)) return {};
  if (directory.others.lowerListed(written)) return {};
  return directory.others.first(written);
}

void DosNames::added(const Found& found) {
  if (found.directory == nullptr) return;
  Directory& directory = *found.directory;
  forgetForm(directory, found.name);
  if (!directory.listed) return;
  if (!hasUpperAscii(found.name)) {
    directory.others.setLowerListed(found.name, true);
    return;
  }
  directory.others.add(found.name);
}

void DosNames::removed(const Found& found) {
  if (found.directory == nullptr) return;
  Directory& directory = *found.directory;
  forgetForm(directory, found.name);
  if (!directory.listed) return;
  if (!hasUpperAscii(found.name)) {
    directory.others.setLowerListed(found.name, false);
    return;
  }
  directory.others.remove(found.name);
}

// ---- The listing's table ----

// The hash of a name's lower-case form, eight bytes at a time: a night may hash every name of a
// directory of tens of thousands.
std::size_t DosNames::Listing::hashOf(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  // Each byte that is an ASCII capital gets its 0x20 bit: its lower-case form.
  const auto fold = [](std::uint64_t word) {
    const std::uint64_t low = word & ~kHigh;
    const std::uint64_t fromA = low + kOnes * (0x80 - 'A');
    const std::uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);
    return word | (((fromA & ~pastZ & ~word) & kHigh) >> 2);
  };
  const auto mix = [](std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    return hash ^ (hash >> 32);
  };
  std::uint64_t hash = text.size();
  std::uint64_t word = 0;
  if (text.size() < 8) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      word |= std::uint64_t{static_cast<std::uint8_t>(text[at])} << (8 * at);
    }
    return static_cast<std::size_t>(mix(hash, fold(word)));
  }
  std::size_t at = 0;
  for (; at + 8 < text.size(); at += 8) {
    std::memcpy(&word, text.data() + at, 8);
    hash = mix(hash, fold(word));
  }
  // The last eight bytes, which may take in some of the word before.
  std::memcpy(&word, text.data() + text.size() - 8, 8);
  hash = mix(hash, fold(word));
  return static_cast<std::size_t>(hash);
}

std::size_t DosNames::Listing::slotOf(std::string_view name) const {
  return slotOf(name, hashOf(name));
}

std::size_t DosNames::Listing::slotOf(std::string_view name, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.key == 0) return at;
    if (slot.hash != static_cast<std::uint32_t>(hash)) continue;
    const std::string_view key = text(slot.key);
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return lowerAscii(a) == lowerAscii(b); })) {
      return at;
    }
  }
}

void DosNames::Listing::grow() {
  rehash(slots_.size() * 2);
}

void DosNames::Listing::rehash(std::size_t slots) {
  std::vector<Slot> old(slots);
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.key == 0) continue;
    std::size_t at = slot.hash & (slots_.size() - 1);
    while (slots_[at].key != 0) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = slot;
  }
}

void DosNames::Listing::reserve(std::size_t names, std::size_t bytes) {
  names_.reserve(names_.size() + names);
  text_.reserve(text_.size() + bytes);
  std::size_t slots = slots_.size();
  while (slots < 2 * (groups_ + names)) slots *= 2;
  if (slots != slots_.size()) rehash(slots);
}

void DosNames::Listing::add(std::string_view name) {
  // The hash and the comparison fold the case as they go: no lower-case copy of the name.
  const std::size_t hash = hashOf(name);
  std::size_t at = slotOf(name, hash);
  // Only a new group may need a larger table; a name of a known form, the replaced player file
  // say, never does.
  if (slots_[at].key == 0 && 2 * (groups_ + 1) > slots_.size()) {
    grow();
    at = slotOf(name, hash);
  }
  Slot& slot = slots_[at];
  // Where the name goes in its group's order, unless it is there: after the name before (plus
  // one), or first. An index, since the names may move as one is added.
  std::uint32_t before = 0;
  std::uint32_t after = slot.head;
  while (after != 0 && text(after) < name) {
    before = after;
    after = names_[after - 1].next;
  }
  if (after != 0 && text(after) == name) return;
  names_.push_back(
      {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size()), after});
  text_.append(name);
  const auto added = static_cast<std::uint32_t>(names_.size());
  (before == 0 ? slot.head : names_[before - 1].next) = added;
  if (slot.key == 0) {
    slot.key = added;
    slot.hash = static_cast<std::uint32_t>(hash);
    ++groups_;
  }
}

void DosNames::Listing::remove(std::string_view name) {
  Slot& slot = slots_[slotOf(name)];
  std::uint32_t* link = &slot.head;
  while (*link != 0 && text(*link) != name) link = &names_[*link - 1].next;
  if (*link != 0) *link = names_[*link - 1].next;
}

std::string_view DosNames::Listing::first(std::string_view lower, std::string_view except) const {
  for (std::uint32_t at = slots_[slotOf(lower)].head; at != 0; at = names_[at - 1].next) {
    if (text(at) != except) return text(at);
  }
  return {};
}

bool DosNames::Listing::lowerListed(std::string_view lower) const {
  return slots_[slotOf(lower)].lowerListed;
}

void DosNames::Listing::setLowerListed(std::string_view lower, bool listed) {
  Slot& slot = slots_[slotOf(lower)];
  if (slot.key != 0) slot.lowerListed = listed;
}

}  // namespace ghetto
