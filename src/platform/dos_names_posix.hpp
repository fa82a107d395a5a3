#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/unique_fd_posix.hpp"

namespace ghetto {

// Game directories copied from DOS boards keep their names in whatever case the copy gave them
// (DATA/GHETTO.DAT), while the program spells every name in lower case. DosNames finds the entry a
// name means on a file system that tells case apart, component by component: the exact name when
// it exists, otherwise the entry of that directory whose name equals it ignoring ASCII case; when
// several do, the first of them in byte order ("GHETTO.DAT" before "Ghetto.dat" before
// "ghetto.dat"). A component that matches nothing is kept as written, so a new file takes the name
// the program gives it and never doubles one that exists in another case.
//
// Every directory a path passes through is opened once and held for the run, so each operation on
// a name walks one component, whatever the length of the path: the current directory stands for
// the game directory, however long its path is. A directory found in another case stays the one
// found. In a directory, a name found in another case is remembered and tried first from then on;
// the directory is listed once, the first time a name in it is missing as written. The program's
// own creations, renames and erasures keep the listing current and drop what was remembered
// for names of their form (added(), removed()). An entry that another program makes in another case
// while this one runs is seen at the next start; exact names always are, unless the name was found
// in another case and that entry is still there. Relative paths are taken against the current
// directory, which must not change meanwhile.
class DosNames {
 public:
  struct Directory;

  // An entry: the directory it is in (nullptr when that could not be opened) and its name there.
  struct Found {
    Directory* directory = nullptr;
    std::string name;
  };

  DosNames() = default;
  // leaveAccessTimes: directories are listed without moving their access times where the host
  // allows it (for a look that must leave no trace).
  explicit DosNames(bool leaveAccessTimes) : leaveAccessTimes_(leaveAccessTimes) {}
  DosNames(const DosNames&) = delete;
  DosNames& operator=(const DosNames&) = delete;

  // The descriptor of a directory found: AT_FDCWD for the current directory.
  static int descriptor(const Directory& directory);
  // The path of the entry of that name in the directory, as found on disk.
  static std::string pathIn(const Directory& directory, std::string_view name);

  // The directory a path means, held open for the run; nullptr, with errno set, when it cannot be
  // opened. "" is the current directory.
  Directory* directory(std::string_view written);

  // The entry path means for what is to be created or replaced: the exact name when it exists,
  // otherwise the entry of another case, otherwise the name as written. False, with errno set,
  // when the directory cannot be had.
  bool find(const std::string& path, Found& found);
  // The same as a path: the directory as found on disk and the name; the path as written when
  // its directory cannot be had.
  std::string find(const std::string& path);

  // The program made, or took away, the entry found.
  void added(const Found& found);
  void removed(const Found& found);

  // Runs call(directory descriptor, name), a system call that answers true on success and sets
  // errno on failure, on the name remembered for the entry, else on the name as written; when that
  // misses (ENOENT, ENOTDIR), on the name as written, and then on the entry of another case, if
  // there is one. found holds the directory and the name of the last call, and errno says why it
  // failed.
  template <typename Call>
  bool onEntry(const std::string& path, Found& found, Call call) {
    std::string_view name;
    found.directory = directoryOf(path, name);
    if (found.directory == nullptr) return false;
    return onName(*found.directory, name, found.name, call);
  }
  template <typename Call>
  bool onEntry(const std::string& path, Call call) {
    Found found;
    return onEntry(path, found, call);
  }

  // The directory of a path, as directory() finds it, and its last component ("." for none).
  Directory* directoryOf(std::string_view path, std::string_view& name);

  // onEntry() for a name in a directory found before: tried holds the name of the last call.
  template <typename Call>
  bool onName(Directory& directory, std::string_view written, std::string& tried, Call call) {
    const int fd = descriptor(directory);
    const std::string* remembered = rememberedName(directory, written);
    if (remembered != nullptr && remembered->empty()) {
      // Found in no other case: only the name as written can be there until this program changes
      // the directory, which forgets this.
      take(tried, written);
      return call(fd, tried.c_str());
    }
    // A name the listing shows only in another case is tried in that case first.
    // Remembered once it is found there, so that the next look needs no listing.
    const std::string_view twin =
        remembered == nullptr ? listedTwin(directory, written) : std::string_view();
    const bool other = remembered != nullptr || !twin.empty();
    std::string_view name = written;
    if (remembered != nullptr) name = *remembered;
    if (!twin.empty()) name = twin;
    take(tried, name);
    if (call(fd, tried.c_str())) {
      if (!twin.empty()) remember(directory, written, tried);
      return true;
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    int missed = errno;
    std::string first = std::move(tried);
    if (other) {
      forget(directory, written);
      tried = written;
      if (call(fd, tried.c_str())) return true;
      if (errno != ENOENT && errno != ENOTDIR) return false;
      missed = errno;
    }
    std::string listed = match(directory, written);
    if (listed.empty() || listed == first) {
      // A name without capitals has no case left to try but in the listing, which changes only
      // through added() and removed(). Remembering that only spares the look in the listing, so
      // a night that looks for thousands of news files not there yet remembers the first few.
      if (listed.empty() && !hasUpperAscii(written) &&
          directory.remembered.size() < kMissingRemembered)
        remember(directory, written, listed);
      tried = listed.empty() ? std::string(written) : std::move(listed);
      errno = missed;
      return false;
    }
    tried = std::move(listed);
    if (!call(fd, tried.c_str())) return false;
    remember(directory, written, tried);
    return true;
  }

 private:
  static bool hasUpperAscii(std::string_view name);
  // tried = name, without rewriting what is there already: the same name is looked for once a
  // record.
  static void take(std::string& tried, std::string_view name) {
    if (tried != name) tried.assign(name);
  }
  const std::string* rememberedName(Directory& directory, std::string_view written);
  // The listed entry of another case of a name in lower case that the listing did not show as
  // written; empty when there is none, or no listing yet.
  std::string_view listedTwin(const Directory& directory, std::string_view written) const;
  void remember(Directory& directory, std::string_view written, const std::string& onDisk);
  void forget(Directory& directory, std::string_view written);
  // The program made or took away the entry name: what was remembered for names of its form.
  void forgetForm(Directory& directory, std::string_view name);
  int openDirectory(std::string_view written, std::string& onDisk);
  // The name of the entry in directory that is name in another case; "" when none is.
  std::string match(Directory& directory, std::string_view name);
  void list(Directory& directory);
  const std::string& currentPath();

  // Names that hold upper-case letters, in groups by their lower-case form: each group in byte
  // order, and marked when the lower-case form itself is an entry too. A group once made stays,
  // also when its last name goes. An open-addressing table over one array of names whose text
  // lies back to back in one string, so that a directory of thousands of entries is listed with a
  // few allocations and copies of a few bytes, not an allocation for each name.
  class Listing {
   public:
    bool empty() const { return groups_ == 0; }
    // The name into its group (made when missing), unless it is there already.
    void add(std::string_view name);
    // Room for that many more names of that many bytes in all, and their groups, made at once.
    void reserve(std::size_t names, std::size_t bytes);
    void remove(std::string_view name);
    // The first name of the group in byte order that is not except; empty when none is. Valid
    // until a name is added.
    std::string_view first(std::string_view lower, std::string_view except = {}) const;
    bool lowerListed(std::string_view lower) const;
    // Marks or unmarks the lower-case form of an existing group.
    void setLowerListed(std::string_view lower, bool listed);

   private:
    struct Name {
      std::uint32_t at = 0;  // where its text begins in text_
      std::uint32_t size = 0;
      std::uint32_t next = 0;  // the next name of its group in byte order, plus one; 0 at the end
    };
    // All zero when empty, so that a table of thousands of slots is made by clearing its memory.
    struct Slot {
      std::uint32_t key;   // a name ever in the group, plus one, that tells its form; 0: empty
      std::uint32_t head;  // the group's first name, plus one; 0: none left
      // The hash of its lower-case form: most other forms are told apart without reading a name.
      std::uint32_t hash;
      bool lowerListed;
    };
    static std::size_t hashOf(std::string_view text);
    // The slot of the group of that name in any case, or the empty slot where it would go; hash
    // is hashOf(name), which folds the case as the comparison does.
    std::size_t slotOf(std::string_view name) const;
    std::size_t slotOf(std::string_view name, std::size_t hash) const;
    void grow();
    void rehash(std::size_t slots);
    // The text of a name by its number plus one.
    std::string_view text(std::uint32_t name) const {
      const Name& entry = names_[name - 1];
      return {text_.data() + entry.at, entry.size};
    }

    std::vector<Name> names_;  // every name ever added; a removed one stays, out of its group
    std::string text_;         // their text, back to back
    std::vector<Slot> slots_ = std::vector<Slot>(16);  // a power of two, at most half full
    std::size_t groups_ = 0;
  };

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  template <typename Value>
  using ByName = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

 public:
  struct Directory {
    UniqueFd held;     // none for the current directory
    std::string path;  // as found on disk; "" for the current directory
    bool listed = false;
    // Its names that hold upper-case letters, by their lower-case form; names in lower case
    // already are found by trying them, and are only marked in the group of their form.
    Listing others;
    // Names as written that were found in another case, with the name on disk; "" for one found
    // in no other case.
    ByName<std::string> remembered;
    std::size_t rememberedWithCapitals = 0;  // of its names as written
    // The last name looked up in remembered and what it gave, so that the name looked for again
    // and again (boss.dat, once a record) costs one comparison; dropped with any change to it.
    std::string lastLookedUp;
    const std::string* lastRemembered = nullptr;
    bool lastKnown = false;
  };

 private:
  static constexpr std::size_t kMissingRemembered = 1024;

  Directory current_;
  ByName<Directory> directories_;  // by path on disk; a node's address never changes
  ByName<Directory*> written_;     // the same by each path as written that found them
  std::string currentPath_;
  bool currentKnown_ = false;
  // The directory of the last path, so a name looked for again finds it without hashing.
  std::string lastPath_;
  Directory* last_ = nullptr;
  bool leaveAccessTimes_ = false;
};

}  // namespace ghetto
