/*
 * Models what a disk could hold after a power cut at a chosen step of a run. A change goes to the
 * memory file system first; once it succeeds, PowerCutFile or after() repeats it on now_, which
 * maps paths to file numbers and numbers to lists of contents, and keep() copies now_ into
 * moments_. Later build() turns such a moment into files by asking a Choice about entries and
 * contents, and restoreFiles() loads the result for another run. Changes made directly on the
 * target after construction bypass the model.
 */
#include "doubles/power_cut_file_system.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

namespace ghetto::testing {

namespace {

// Expects an absolute path: "/game/data/x" gives "/game/data", and "/x" gives "/" because its one
// slash stands at index 0.
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Mirrors every change of the target file into the owner's model of its contents.
class PowerCutFile final : public ForwardingFile {
 public:
  PowerCutFile(std::unique_ptr<File> target, Route route, PowerCutFileSystem& owner, int file,
               std::string path)
      : ForwardingFile(std::move(target), std::move(route)),
        owner_(owner),
        file_(file),
        path_(std::move(path)) {}

  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    std::uint64_t at = 0;
    // The position is read before the write moves it; afterwards the model could not tell where
    // the bytes went.
    if (IoCode code = target().tell(at)) return code;
    if (IoCode code = ForwardingFile::write(buffer, size)) return code;
    wrote(at, buffer, size);
    return 0;
  }
  IoCode writeAt(std::uint64_t offset, const std::uint8_t* buffer, std::size_t size) override {
    if (IoCode code = ForwardingFile::writeAt(offset, buffer, size)) return code;
    wrote(offset, buffer, size);
    return 0;
  }
  IoCode truncate(std::uint64_t bytes) override {
    if (IoCode code = ForwardingFile::truncate(bytes)) return code;
    std::string contents = owner_.written(file_);
    // Works both ways, as a truncate does: a smaller size cuts the tail off, a larger one fills up
    // with zero bytes.
    contents.resize(bytes, '\0');
    owner_.changed(file_, std::move(contents), "truncate " + path_);
    return 0;
  }
  IoCode sync() override {
    // The older contents may be dropped from the model only once the target's sync has succeeded;
    // after a failure a cut can still bring them back.
    if (IoCode code = ForwardingFile::sync()) return code;
    owner_.synced(file_, "sync " + path_);
    return 0;
  }
  // The model's own number for the file, which a restored disk gives it back.
  IoCode identity(FileIdentity& identity) override {
    if (IoCode code = ForwardingFile::identity(identity)) return code;
    identity = FileIdentity{0, static_cast<std::uint64_t>(file_)};
    return 0;
  }

 private:
  void wrote(std::uint64_t at, const std::uint8_t* buffer, std::size_t size) {
    std::string contents = owner_.written(file_);
    // A write past the end leaves a gap of zeros: 2 bytes at offset 5 of a 3-byte file make 7
    // bytes, with bytes 3 and 4 zero.
    if (contents.size() < at + size) contents.resize(at + size, '\0');
    std::memcpy(contents.data() + at, buffer, size);
    owner_.changed(file_, std::move(contents), "write " + path_);
  }

  PowerCutFileSystem& owner_;
  int file_;
  std::string path_;
};

// Holds every file until finish(), the most a host may put off a batch's syncs: a cut before then
// may find any of them unsynced.
class HeldSyncBatch final : public SyncBatch {
 public:
  // Nothing is synced here, so there is no failure to report yet; the tag waits with the file
  // until finish() passes both to syncAndClose.
  void add(std::unique_ptr<File> file, std::size_t tag, std::vector<Failure>&) override {
    files_.emplace_back(std::move(file), tag);
  }
  void finish(std::vector<Failure>& failed) override {
    for (auto& [file, tag] : files_) syncAndClose(*file, tag, failed);
    files_.clear();
  }

 private:
  std::vector<std::pair<std::unique_ptr<File>, std::size_t>> files_;
};

// Which entries a cut keeps as written, and which of a file's contents it leaves.
struct Choice {
  std::function<bool(const std::string& path)> keepsEntry;
  // Returns an index into the file's list of versions: 0 is the durable contents, versions - 1 the
  // last written.
  std::function<std::size_t(int file, std::size_t versions)> version;
};

Choice choiceOf(PowerCut cut) {
  const bool entries = cut == PowerCut::kAllKept || cut == PowerCut::kEntriesKept;
  const bool data = cut == PowerCut::kAllKept || cut == PowerCut::kDataKept;
  // The flags are captured by value because the returned Choice outlives this call.
  return {[entries](const std::string&) { return entries; },
          [data](int, std::size_t versions) { return data ? versions - 1 : 0; }};
}

DiskFiles build(const DiskMoment& moment, const Choice& choice) {
  // Both maps are needed: a path created since its directory's sync stands only among the written
  // entries, an erased one only among the durable.
  std::set<std::string> paths;
  for (const auto& [path, file] : moment.durableEntries) paths.insert(path);
  for (const auto& [path, file] : moment.writtenEntries) paths.insert(path);
  DiskFiles files;
  for (const std::string& path : paths) {
    const auto& entries = choice.keepsEntry(path) ? moment.writtenEntries : moment.durableEntries;
    const auto found = entries.find(path);
    // The chosen side has no such path: its creation was lost, or its erase was kept.
    if (found == entries.end()) continue;
    // Versions belong to the file, not the path. If a rename's new entry is kept and its old one
    // is still there, both paths show the same contents and the same identity.
    const std::vector<std::string>& versions = moment.versions.at(found->second);
    files[path] = versions[choice.version(found->second, versions.size())];
    files.identities[path] = found->second;
  }
  return files;
}

// 0 can stand for "no entry" because file numbers start at 1.
int entryOf(const std::map<std::string, int>& entries, const std::string& path) {
  const auto found = entries.find(path);
  return found == entries.end() ? 0 : found->second;
}

}  // namespace

PowerCutFileSystem::PowerCutFileSystem(MemoryFileSystem& target)
    : ForwardingFileSystem(target), memory_(target) {
  // A file present at the start has one number on both sides and a single version, so no kind of
  // cut can change it.
  for (const std::string& path : memory_.filePaths()) {
    const int file = nextFile_++;
    now_.durableEntries[path] = file;
    now_.writtenEntries[path] = file;
    now_.versions[file] = {*memory_.contents(path)};
  }
  keep("start");
}

// Must follow the change to now_, since the copy stored is the state right after the operation.
void PowerCutFileSystem::keep(const std::string& operation) {
  now_.operation = operation;
  moments_.push_back(now_);
}

void PowerCutFileSystem::changed(int file, std::string contents, const std::string& operation) {
  now_.versions[file].push_back(std::move(contents));
  keep(operation);
}

void PowerCutFileSystem::synced(int file, const std::string& operation) {
  std::vector<std::string>& versions = now_.versions[file];
  // Leaves the last contents as the durable ones: {"a", "ab", "abc"} becomes {"abc"}. The list
  // must not be empty. The file's entry stays as it was; a new file can still vanish until its
  // directory is synced.
  versions.erase(versions.begin(), versions.end() - 1);
  keep(operation);
}

int PowerCutFileSystem::created(const std::string& full) {
  // An existing entry keeps its number and adds no moment. A path erased and made again gets a new
  // number, while its durable entry may still name the old file.
  if (const int file = entryOf(now_.writtenEntries, full)) return file;
  const int file = nextFile_++;
  now_.writtenEntries[full] = file;
  // Never synced: a cut that keeps the entry but not the data leaves it empty.
  now_.versions[file] = {""};
  keep("create " + full);
  return file;
}

std::unique_ptr<File> PowerCutFileSystem::fileFor(std::unique_ptr<File> opened,
                                                  ForwardingFile::Route route) {
  // Taken from the route before the route is moved into the wrapper below.
  const std::string full = memory_.absolute(route.path);
  int id = entryOf(now_.writtenEntries, full);
  if (route.mode == OpenMode::kCreateTruncate || createsNew(route.mode)) {
    id = created(full);
    // Emptying an existing file is a change of its data: {"old"} becomes {"old", ""}, so a cut may
    // bring "old" back. A new or already empty file needs no further moment.
    if (!written(id).empty()) changed(id, "", "truncate " + full);
  }
  return std::make_unique<PowerCutFile>(std::move(opened), std::move(route), *this, id, full);
}

void PowerCutFileSystem::after(const ForwardedCall& call, IoCode code) {
  // A failed call leaves the model as it was and adds no moment.
  if (code != 0) return;
  const std::string path(call.path);
  if (call.name == "erase") {
    const std::string full = memory_.absolute(path);
    // The durable entry and the file's versions stay, since a cut before the directory's sync may
    // bring the file back.
    now_.writtenEntries.erase(full);
    keep("erase " + full);
  } else if (call.name == "rename") {
    const std::string source = memory_.absolute(path);
    const std::string target = memory_.absolute(std::string(call.to));
    // The number moves with the name, so unsynced data stays unsynced under the new one. A file
    // replaced at the target is still named by the durable entry there.
    now_.writtenEntries[target] = now_.writtenEntries.at(source);
    now_.writtenEntries.erase(source);
    keep("rename " + source + " -> " + target);
  } else if (call.name == "syncDirectory") {
    const std::string directory = memory_.absolute(path);
    // Durable entries are cleared before the copy, or names erased or renamed away would survive
    // the sync. Just the direct children count: syncing /game does not cover /game/data/x.
    std::erase_if(now_.durableEntries,
                  [&](const auto& entry) { return parentOf(entry.first) == directory; });
    for (const auto& [entry, file] : now_.writtenEntries) {
      if (parentOf(entry) == directory) now_.durableEntries[entry] = file;
    }
    keep("syncdir " + directory);
  } else if (call.name == "tryLock") {
    created(memory_.absolute(path));  // the lock file is made when missing
  }
}

std::unique_ptr<SyncBatch> PowerCutFileSystem::syncBatch() {
  return std::make_unique<HeldSyncBatch>();
}

DiskFiles PowerCutFileSystem::remains(const DiskMoment& moment, PowerCut cut) {
  return build(moment, choiceOf(cut));
}

std::vector<DiskFiles> PowerCutFileSystem::everyRemainder(const DiskMoment& moment, PowerCut rest,
                                                          const std::vector<std::string>& paths) {
  // The open choices: the entries of the paths that differ, the files they may name that changed.
  std::vector<std::string> entries;
  std::vector<int> files;
  for (const std::string& path : paths) {
    const int durable = entryOf(moment.durableEntries, path);
    const int written = entryOf(moment.writtenEntries, path);
    if (durable != written) entries.push_back(path);
    for (const int file : {durable, written}) {
      // File 0 has no versions to look up, and a file with one version offers no choice. A file
      // named by two paths, as after a rename, is listed once so that the odometer turns it once.
      if (file != 0 && moment.versions.at(file).size() > 1 &&
          std::find(files.begin(), files.end(), file) == files.end()) {
        files.push_back(file);
      }
    }
  }

  const Choice base = choiceOf(rest);
  std::vector<DiskFiles> remainders;
  std::map<int, std::size_t> version;
  // Every subset of the entries, and for each of them every combination of the files' contents.
  for (std::size_t kept = 0; kept < (std::size_t{1} << entries.size()); ++kept) {
    // Also puts the open files into the map; a file not found there falls back to the given cut.
    for (const int file : files) version[file] = 0;
    while (true) {
      const Choice choice{[&](const std::string& path) {
                            const auto at = std::find(entries.begin(), entries.end(), path);
                            if (at == entries.end()) return base.keepsEntry(path);
                            return ((kept >> (at - entries.begin())) & 1) != 0;
                          },
                          [&](int file, std::size_t versions) {
                            const auto at = version.find(file);
                            return at == version.end() ? base.version(file, versions) : at->second;
                          }};
      // Equal states are not merged: a new file with three versions gives six results, three of
      // them without the file because its entry is undone.
      remainders.push_back(build(moment, choice));
      // The next combination of contents, like an odometer.
      std::size_t turned = 0;
      // Files with 2 and 3 versions run through (0,0), (1,0), (0,1), (1,1), (0,2), (1,2). A wheel
      // that wraps to 0 carries on to the next.
      for (; turned < files.size(); ++turned) {
        const int file = files[turned];
        if (++version[file] < moment.versions.at(file).size()) break;
        version[file] = 0;
      }
      // Every wheel has wrapped, so this subset is done; with no open files that is so after one
      // build.
      if (turned == files.size()) break;
    }
  }
  return remainders;
}

void restoreFiles(const DiskFiles& files, MemoryFileSystem& into) {
  // Files are added or set by path; others already in the target are not removed, so a true
  // restart needs an empty one.
  for (const auto& [path, contents] : files) {
    into.addFile(path, contents);
    if (const auto identity = files.identities.find(path); identity != files.identities.end()) {
      into.setIdentity(path, static_cast<std::uint64_t>(identity->second));
    }
  }
}

}  // namespace ghetto::testing
