#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ghetto {

// Game directories copied from DOS boards keep their names in whatever case the copy gave them
// (DATA/GHETTO.DAT), while the program spells every name in lower case. DosNames finds the entry a
// name means on a file system that tells case apart, component by component: the exact name when
// it exists, otherwise the entry of that directory whose name equals it ignoring ASCII case; when
// several do, the first of them in byte order ("GHETTO.DAT" before "Ghetto.dat" before
// "ghetto.dat"). A component that matches nothing is kept as written, so a new file takes the name
// the program gives it and never doubles one that exists in another case.
//
// A directory is listed once, the first time a name in it is missing as written; the program's own
// creations, renames and erasures keep the list current (added(), removed()). An entry that another
// program makes in another case while this one runs is seen at the next start; exact names always
// are. Relative paths are taken against the current directory, which must not change meanwhile.
class DosNames {
 public:
  // The path of the entry path means: path itself when it exists as written; the path as the
  // program writes it, in the directory found, when nothing matches. For what is to be created or
  // replaced.
  std::string find(const std::string& path);

  // The program made, or took away, the entry at the path (as found).
  void added(const std::string& path);
  void removed(const std::string& path);

  // Runs call(path), a system call that answers true on success and sets errno on failure, on the
  // path as written; when that misses the name (ENOENT, ENOTDIR), runs it again on the path in the
  // directory found, when that differs, and then on the entry of another case, if there is one.
  // tried names the path of the last call, and errno says why it failed.
  template <typename Call>
  bool onEntry(const std::string& path, std::string& tried, Call call) {
    tried = path;
    if (call(tried)) return true;
    return onMissedEntry(path, tried, call);
  }
  // The same for a caller that wants only the answer: a name found as written costs no copy.
  template <typename Call>
  bool onEntry(const std::string& path, Call call) {
    if (call(path)) return true;
    std::string tried;
    return onMissedEntry(path, tried, call);
  }

 private:
  // The rest of onEntry once the name as written has missed.
  template <typename Call>
  bool onMissedEntry(const std::string& path, std::string& tried, Call call) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    // A name looked for again, as the boss step does for every record, that had no other case
    // last time and still cannot have one.
    if (path == missingInEveryCase_) return false;
    const Place place = locate(path);
    if (place.path != path) {
      tried = place.path;
      if (call(tried)) return true;
      if (errno != ENOENT && errno != ENOTDIR) return false;
    }
    const int missed = errno;
    const std::string other = match(place.directory, place.name);
    if (other.empty()) {
      // Without capitals the name has no case left to try but in the listing, which changes only
      // through added() and removed().
      if (place.path == path && !hasUpperAscii(place.name)) missingInEveryCase_ = path;
      errno = missed;
      return false;
    }
    tried = join(place.directory, other);
    return call(tried);
  }

  // A path with its directory as found on disk and its last component as written.
  struct Place {
    std::string directory;  // "" for the current directory
    std::string name;
    std::string path;
  };
  Place locate(const std::string& path);
  static std::string join(const std::string& directory, const std::string& name);
  // The directory on disk that a directory path as written means (found once, then remembered).
  const std::string& directory(const std::string& written);
  // The name of the entry in directory that is name in another case; "" when none is.
  std::string match(const std::string& directory, const std::string& name);
  // The directory's names that hold upper-case letters, sorted by their lower-case form, then by
  // their bytes; names in lower case already are found by trying them.
  std::vector<std::string>& listing(const std::string& directory);

  static bool hasUpperAscii(std::string_view name);

  std::string missingInEveryCase_;  // the last name found in no case; cleared by any change
  std::unordered_map<std::string, std::string> directories_;
  std::unordered_map<std::string, std::vector<std::string>> listings_;
};

}  // namespace ghetto
