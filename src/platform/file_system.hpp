#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ghetto {

// Every file operation answers with a code in the DOS convention: 0 for success, otherwise one of
// error_code (platform/runtime_error.hpp). Callers decide whether a failure is checked, handled or
// dropped; nothing here throws.
using IoCode = int;

// A named value the host keeps with a file beside its bytes (on POSIX the extended attributes, the
// access ACL among them).
struct ExtendedAttribute {
  std::string name;
  std::string value;
};

// Who may use a file, in the host's terms: its permission bits, its owner and group, and what else
// the host keeps of it (extended attributes). Kept only to be handed on to another file.
struct FileAccess {
  std::uint32_t permissions = 0;
  std::int64_t owner = -1;
  std::int64_t group = -1;
  std::vector<ExtendedAttribute> extendedAttributes = {};
};

// Which file an entry names, as the host tells files apart: the same for as long as the file
// exists, kept by a rename inside its directory, never shared by two files that exist at the same
// time.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Who can have made and written an open file, as the host tells it: what judges whether a file
// the program wrote for itself and reads back (its journal, its lock entry) is its own (see
// isTheProgramsOwn). Numbers the host does not know are -1.
struct FileOrigin {
  bool ownersKept = false;  // false: the host keeps no owners or permission bits of files
  // Whether its file system keeps the bits the program gives a file: one that shows bits of its
  // own for every file (a share of a Windows server, some FUSE file systems) tells nothing by them.
  bool bitsKept = true;
  std::int64_t owner = -1;
  std::int64_t group = -1;
  std::uint32_t permissions = 0;  // its permission bits, the set-id and sticky bits among them
  bool namedWriters = false;      // an access list lets a user or group of its own write it
  std::int64_t processUser = -1;  // the user this process runs as
  // The directory it was opened in: its owner and group, and whether every file made in it takes
  // that group whoever makes it (set-group-id).
  std::int64_t directoryOwner = -1;
  std::int64_t directoryGroup = -1;
  bool directoryGivesGroup = false;
  // The permission bits the host gives such a file when it makes one now; none where they follow
  // no file of the game (then they are whatever the process's umask left).
  std::optional<std::uint32_t> ownFileBits;
  bool operator==(const FileOrigin&) const = default;
};

// Whether only this program, run for this game, can have made the file and written what it holds:
// a host that keeps no owners cannot tell otherwise. Its owner is the user this process runs as,
// the owner of the game directory it is in, or a member of that directory's group (a user who may
// run the night where the game's files are group-writable), told by the file having that group
// where the directory does not give it to every new file; nobody else may write it (no bits for
// others, the group's only where it is the directory's, no access list that names another
// writer); and it has the bits the program gives such a file. Where the file system does not keep
// the bits, the owner alone tells.
bool isTheProgramsOwn(const FileOrigin& origin);

// What a host can tell about other programs that have a file open for writing (the game, on the
// other nodes of the board).
enum class WriterCheck {
  kNoWriter,     // nobody has it open for writing
  kWriterHolds,  // another program has it open for writing
  // The host cannot tell here (no right to watch the file, no way on its disk, or a disk that
  // others reach where the host cannot see them: another view of it, another machine).
  kCannotTell,
};

// Tells whether another program has opened a file for writing since the watch began. While a
// watch lives, the file system's rename onto the watched file moves nothing and answers
// kSharingViolation when a writer came before the rename or comes while the file is replaced, so
// that the writer keeps the live file. Destroying the watch lets every waiting writer in.
class WriterWatch {
 public:
  virtual ~WriterWatch() = default;
  virtual bool writerCame() = 0;
};

// An open file: plain bytes at a position.
class File {
 public:
  virtual ~File() = default;
  // Reads up to size bytes; got is the number read, 0 at the end of the file.
  virtual IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) = 0;
  // Writes all bytes or fails; a short write is a failure.
  virtual IoCode write(const std::uint8_t* buffer, std::size_t size) = 0;
  virtual IoCode seek(std::uint64_t offset) = 0;
  // A read and a write at an offset. The position afterwards is the host's to choose: one that
  // reads or writes at an offset in one call leaves it where it was; this one seeks first.
  virtual IoCode readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                        std::size_t& got) {
    got = 0;
    if (IoCode code = seek(offset)) return code;
    return read(buffer, size, got);
  }
  virtual IoCode writeAt(std::uint64_t offset, const std::uint8_t* buffer, std::size_t size) {
    if (IoCode code = seek(offset)) return code;
    return write(buffer, size);
  }
  virtual IoCode tell(std::uint64_t& offset) = 0;
  virtual IoCode size(std::uint64_t& bytes) = 0;
  virtual IoCode truncate(std::uint64_t bytes) = 0;
  // Forces the written bytes to stable storage.
  virtual IoCode sync() = 0;
  // The file's permission bits, owner, group and extended attributes.
  virtual IoCode access(FileAccess& access) = 0;
  // Gives the file those permission bits and extended attributes, and that owner and group, as far
  // as the process may set them: an owner, group or attribute the host refuses to this process is
  // not a failure.
  virtual IoCode setAccess(const FileAccess& access) = 0;
  // Which file this is.
  virtual IoCode identity(FileIdentity& identity) = 0;
  // Who can have made and written it (see FileOrigin). A host that keeps no owners (this one)
  // says so, and its files count as the program's own.
  virtual IoCode origin(FileOrigin& origin) {
    origin = FileOrigin{};
    return 0;
  }
  // Releases the file; every later call fails. A file not closed is released by its destructor.
  virtual IoCode close() = 0;
  // Holds this file against writers until watch is destroyed, and watch tells when another
  // program opens it for writing. Where the hold is a lease (POSIX), this process has the file
  // open for reading only from now on (reads go on where they were; writes fail); where it is the
  // sharing mode the file was opened with (Windows), the file stays as it was opened. kNoWriter
  // sets watch; kWriterHolds and kCannotTell leave it empty. The watch outlives a close() of this
  // file. A host without such watches cannot tell. Where the host sees only the writers that
  // reach the file as this program does (see checkWriters), the watch is set for those.
  virtual WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) {
    watch.reset();
    return WriterCheck::kCannotTell;
  }
};

// An exclusive lock on a lock file, held until this object is destroyed. The system drops it when
// the process ends in any way, a crash or a kill included, so no lock is ever left behind.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A file read from its start again and again, each time as its path names it at that moment: a
// file that appeared, changed, was replaced, lost its permission or vanished since the last read
// is seen so at the next. A host may keep the file open between reads while it can tell that the
// path still names that same, unchanged file.
class RereadFile {
 public:
  virtual ~RereadFile() = default;
  // The file as the path names it now, to be read from its start through file until finish(); or
  // why there is none to read: kFileNotFound when fileExists() would say false, otherwise the
  // code of the refused open.
  virtual IoCode start(File*& file) = 0;
  // Done with the file until the next start(): the code of its close where it was closed.
  virtual IoCode finish() = 0;
};

// Files whose written bytes are to reach stable storage, handed over one by one and synced and
// closed together: every file handed to add() is synced and closed by the time finish() returns.
// A host that makes many files durable faster together than one after another keeps them open
// until then; this one syncs and closes each file as it is handed over. What failed is told by
// the tag its file was handed over with, in the order handed over.
class SyncBatch {
 public:
  struct Failure {
    std::size_t tag = 0;
    IoCode code = 0;
    const char* operation = "";  // "sync" or "close"
  };
  virtual ~SyncBatch() = default;
  // Takes the file; appends to failed what failed of it or of the files handed over before.
  virtual void add(std::unique_ptr<File> file, std::size_t tag, std::vector<Failure>& failed);
  // Syncs and closes every file still held; appends to failed what failed of them.
  virtual void finish(std::vector<Failure>& failed) { (void)failed; }

 protected:
  // The sync, then the close, of one file.
  static void syncAndClose(File& file, std::size_t tag, std::vector<Failure>& failed);
};

// Every open refuses, as access denied, anything but a regular file (a directory, a device, a FIFO,
// a socket), without waiting on it. The modes that may write, and kReadOwn, also refuse, as
// access denied, a symbolic link in the last component of the path, so that nobody who can write
// the game's directories makes the program write elsewhere; links among the directories of the
// path are followed.
enum class OpenMode {
  kRead,            // an existing file, read only
  kReadWrite,       // an existing file, read and write
  kCreateTruncate,  // created, or emptied when it exists; read and write
  kCreateNew,       // created; refused when any entry of that name exists; read and write
  // A file the program writes for itself and reads back (its journal): created as kCreateNew, and
  // private to the game as the lock file is (see followAccessOf), with no access list of its own.
  kCreateOwn,
  // Such a file, read only, never through a symbolic link in the last component: what is opened
  // is judged by its origin (see File::origin), on the file that is read.
  kReadOwn,
};

// The modes that never write, and those that create a file that must not exist yet.
constexpr bool readsOnly(OpenMode mode) {
  return mode == OpenMode::kRead || mode == OpenMode::kReadOwn;
}
constexpr bool createsNew(OpenMode mode) {
  return mode == OpenMode::kCreateNew || mode == OpenMode::kCreateOwn;
}

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The full path of the current directory.
  virtual std::string currentDirectory() = 0;
  virtual char separator() const = 0;
  // True for an entry of exactly that name that is not a directory; hidden and read-only files
  // count. Directories, missing entries, invalid paths and wildcard names give false.
  virtual bool fileExists(const std::string& path) = 0;
  virtual IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) = 0;
  // Removes the entry of that name (a symbolic link itself, never its target); a directory is
  // refused.
  virtual IoCode erase(const std::string& path) = 0;
  // Replaces an existing target in one step. A target under a WriterWatch is only replaced while
  // no writer came (see WriterWatch).
  virtual IoCode rename(const std::string& from, const std::string& to) = 0;
  // Makes a rename inside the directory durable.
  virtual IoCode syncDirectory(const std::string& path) = 0;
  // Tries once, without waiting, to take the exclusive lock kept on the file at path. Answers 0
  // with lock set when taken, 0 with lock empty while another process holds it (or holds the file
  // itself against writers: a lease, a sharing mode that lets others only read), and otherwise
  // the code of the refused lock file. What a host must do:
  // - create the file empty when it is missing; never write, truncate or erase it;
  // - refuse (access denied) a path whose last component is a symbolic link, or that is not a
  //   regular file, without blocking on it (a FIFO);
  // - exclude every other process that locks the same file, also from other machines sharing the
  //   directory where the host's locks reach that far; where the file system takes no locks at
  //   all, the host stands in for them with an entry of its own beside the file;
  // - keep the lock until the FileLock is destroyed, and let the system drop it when the process
  //   ends in any way; no child process inherits it.
  virtual IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) = 0;
  // The file at path, to be read again and again (see RereadFile). This one tests that the file
  // exists and opens it (kRead) at every start(), and closes it at every finish().
  virtual std::unique_ptr<RereadFile> openRereadable(const std::string& path);
  // A batch of files to sync together (see SyncBatch); this one syncs each as it is handed over.
  virtual std::unique_ptr<SyncBatch> syncBatch();
  // Looks once, without waiting and without changing anything, whether another program has the
  // file at path open for writing. A file that cannot be opened for reading has no writer to wait
  // for: whatever opens it next reports why. Where the host would see only the writers that reach
  // the file as this program does (a user-space or network file system, which others reach
  // another way), no writer seen is kCannotTell; a writer seen is kWriterHolds.
  virtual WriterCheck checkWriters(const std::string& path) = 0;

  // Files this file system creates from now on (the lock file included) are the game's, as the
  // file at path (the player file) is, whoever runs the program: they take the owner and group of
  // the directory they are made in where the process may set them, and permission bits that
  // follow that file's. A host whose new files take their access from their directory by itself
  // has nothing to do.
  virtual void followAccessOf(const std::string& path) { (void)path; }

  // The path as the entry it names is spelt on disk, for reports: where names are found whatever
  // their case, the directories and name found (DATA/GHETTO.DAT); otherwise the path itself.
  virtual std::string spelledOnDisk(const std::string& path) { return path; }
};

// ---- Passing calls on ------------------------------------------------------------------------
//
// A file system that changes or watches a few calls of another (the night's staged news, the
// tests' doubles that fail, count or record calls) derives from ForwardingFileSystem, which passes
// every call of FileSystem, and of every File it opens, on to the target and through its hooks on
// the way. A call added to FileSystem or File is passed on here, beside its declaration, so that
// every such file system has it with no edit of its own.

// One call as a ForwardingFileSystem or a ForwardingFile passes it on: what its hooks see of it.
struct ForwardedCall {
  std::string_view name;  // the call as the interfaces name it: "open", "read", "tryLock", ...
  // The path it is about; a file's calls are about the path the file was opened by. Empty for a
  // call that names none.
  std::string_view path = {};
  std::string_view to = {};                     // rename: the new name
  std::optional<OpenMode> mode = std::nullopt;  // open's mode; a file's calls: its open's
  std::uint64_t offset = 0;                     // seek, readAt, writeAt: where; truncate: the size
  std::size_t size = 0;                         // read, write and the like: how many bytes
  const std::uint8_t* bytes = nullptr;          // write, writeAt: the bytes written
  bool answersCode = false;                     // it answers with an IoCode, so it can fail
  std::size_t got = 0;                          // read, readAt: the bytes read, for after()
};

// What a hook makes of a call before it goes on.
struct CallVerdict {
  // Not 0: the call answers this instead of going on to the target (ignored for a call that
  // answers no code). A close goes on all the same: a failed close still releases the file.
  IoCode fail = 0;
  // A write that fails: how many of its first bytes still reach the file (a disk that fills up
  // part-way, a write torn by a kill).
  std::size_t landed = 0;
};

// Every forwarded call passes through these: before() sees it and may fail it, after() sees what
// it answered (0 for a call that answers no code). By default they do nothing.
class CallHooks {
 public:
  virtual CallVerdict before(const ForwardedCall& call) {
    (void)call;
    return {};
  }
  virtual void after(const ForwardedCall& call, IoCode code) {
    (void)call;
    (void)code;
  }

 protected:
  ~CallHooks() = default;
};

// Passes every call on to a file it owns. Alone, it passes them straight on; as a file of a
// ForwardingFileSystem (its route), every call goes through that file system's hooks, and the
// file counts among its open files until it is closed or destroyed. A double that changes what a
// few calls do derives from it and overrides only those.
class ForwardingFile : public File {
 public:
  struct Route {
    CallHooks* hooks = nullptr;
    std::string path;  // as its open named it
    OpenMode mode = OpenMode::kRead;
    std::shared_ptr<int> openFiles;  // the file system's count, which a file may outlive
  };

  explicit ForwardingFile(std::unique_ptr<File> target) : target_(std::move(target)) {}
  ForwardingFile(std::unique_ptr<File> target, Route route)
      : target_(std::move(target)), route_(std::move(route)) {
    if (route_.openFiles) ++*route_.openFiles;
  }
  ~ForwardingFile() override { release(); }
  ForwardingFile(const ForwardingFile&) = delete;
  ForwardingFile& operator=(const ForwardingFile&) = delete;

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    ForwardedCall call = on("read", 0, size);
    return pass(call, [&] {
      const IoCode code = target_->read(buffer, size, got);
      call.got = got;
      return code;
    });
  }
  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    ForwardedCall call = on("write", 0, size, buffer);
    return passWrite(call, [&](std::size_t bytes) { return target_->write(buffer, bytes); });
  }
  IoCode seek(std::uint64_t offset) override {
    ForwardedCall call = on("seek", offset);
    return pass(call, [&] { return target_->seek(offset); });
  }
  IoCode readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                std::size_t& got) override {
    got = 0;
    ForwardedCall call = on("readAt", offset, size);
    return pass(call, [&] {
      const IoCode code = target_->readAt(offset, buffer, size, got);
      call.got = got;
      return code;
    });
  }
  IoCode writeAt(std::uint64_t offset, const std::uint8_t* buffer, std::size_t size) override {
    ForwardedCall call = on("writeAt", offset, size, buffer);
    return passWrite(call,
                     [&](std::size_t bytes) { return target_->writeAt(offset, buffer, bytes); });
  }
  IoCode tell(std::uint64_t& offset) override {
    ForwardedCall call = on("tell");
    return pass(call, [&] { return target_->tell(offset); });
  }
  IoCode size(std::uint64_t& bytes) override {
    ForwardedCall call = on("size");
    return pass(call, [&] { return target_->size(bytes); });
  }
  IoCode truncate(std::uint64_t bytes) override {
    ForwardedCall call = on("truncate", bytes);
    return pass(call, [&] { return target_->truncate(bytes); });
  }
  IoCode sync() override {
    ForwardedCall call = on("sync");
    return pass(call, [&] { return target_->sync(); });
  }
  IoCode access(FileAccess& access) override {
    ForwardedCall call = on("access");
    return pass(call, [&] { return target_->access(access); });
  }
  IoCode setAccess(const FileAccess& access) override {
    ForwardedCall call = on("setAccess");
    return pass(call, [&] { return target_->setAccess(access); });
  }
  IoCode identity(FileIdentity& identity) override {
    ForwardedCall call = on("identity");
    return pass(call, [&] { return target_->identity(identity); });
  }
  IoCode origin(FileOrigin& origin) override {
    ForwardedCall call = on("origin");
    return pass(call, [&] { return target_->origin(origin); });
  }
  IoCode close() override {
    ForwardedCall call = on("close");
    call.answersCode = true;
    const CallVerdict verdict = route_.hooks ? route_.hooks->before(call) : CallVerdict{};
    const IoCode closed = target_->close();  // released whatever the hooks say
    release();
    const IoCode code = verdict.fail != 0 ? verdict.fail : closed;
    if (route_.hooks) route_.hooks->after(call, code);
    return code;
  }
  WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) override {
    ForwardedCall call = on("watchWriters");
    if (route_.hooks) (void)route_.hooks->before(call);
    const WriterCheck check = target_->watchWriters(watch);
    if (route_.hooks) route_.hooks->after(call, 0);
    return check;
  }

 protected:
  File& target() const { return *target_; }

 private:
  ForwardedCall on(std::string_view name, std::uint64_t offset = 0, std::size_t size = 0,
                   const std::uint8_t* bytes = nullptr) const {
    return {.name = name,
            .path = route_.path,
            .mode = route_.mode,
            .offset = offset,
            .size = size,
            .bytes = bytes};
  }
  template <typename Onward>
  IoCode pass(ForwardedCall& call, Onward onward) {
    if (!route_.hooks) return onward();
    call.answersCode = true;
    const CallVerdict verdict = route_.hooks->before(call);
    const IoCode code = verdict.fail != 0 ? verdict.fail : onward();
    route_.hooks->after(call, code);
    return code;
  }
  // A write, which a hook may fail after some of its bytes.
  template <typename Write>
  IoCode passWrite(ForwardedCall& call, Write write) {
    if (!route_.hooks) return write(call.size);
    call.answersCode = true;
    const CallVerdict verdict = route_.hooks->before(call);
    IoCode code = 0;
    if (verdict.fail == 0) {
      code = write(call.size);
    } else {
      if (verdict.landed > 0) (void)write(std::min(verdict.landed, call.size));
      code = verdict.fail;
    }
    route_.hooks->after(call, code);
    return code;
  }
  void release() {
    if (route_.openFiles && !released_) --*route_.openFiles;
    released_ = true;
  }

  std::unique_ptr<File> target_;
  Route route_;
  bool released_ = false;
};

// Passes every call on to a target file system, and wraps every file it opens in a
// ForwardingFile, so that its calls and theirs all pass through the hooks (the CallHooks this
// derives from, which a double overrides). The target must outlive it. openRereadable and
// syncBatch are built here from the calls above (FileSystem's own), so that their calls pass
// through the hooks too; separator, a constant of the host, goes straight on.
class ForwardingFileSystem : public FileSystem, public CallHooks {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  std::string currentDirectory() override {
    return look({.name = "currentDirectory"}, [&] { return target_.currentDirectory(); });
  }
  char separator() const override { return target_.separator(); }
  bool fileExists(const std::string& path) override {
    return look({.name = "fileExists", .path = path}, [&] { return target_.fileExists(path); });
  }
  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override {
    file.reset();
    return pass({.name = "open", .path = path, .mode = mode}, [&] {
      std::unique_ptr<File> opened;
      const IoCode code = target_.open(path, mode, opened);
      if (code == 0) file = fileFor(std::move(opened), {this, path, mode, openFiles_});
      return code;
    });
  }
  IoCode erase(const std::string& path) override {
    return pass({.name = "erase", .path = path}, [&] { return target_.erase(path); });
  }
  IoCode rename(const std::string& from, const std::string& to) override {
    return pass({.name = "rename", .path = from, .to = to},
                [&] { return target_.rename(from, to); });
  }
  IoCode syncDirectory(const std::string& path) override {
    return pass({.name = "syncDirectory", .path = path},
                [&] { return target_.syncDirectory(path); });
  }
  IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) override {
    lock.reset();
    return pass({.name = "tryLock", .path = path}, [&] { return target_.tryLock(path, lock); });
  }
  WriterCheck checkWriters(const std::string& path) override {
    return look({.name = "checkWriters", .path = path}, [&] { return target_.checkWriters(path); });
  }
  void followAccessOf(const std::string& path) override {
    look({.name = "followAccessOf", .path = path}, [&] {
      target_.followAccessOf(path);
      return 0;
    });
  }
  std::string spelledOnDisk(const std::string& path) override {
    return look({.name = "spelledOnDisk", .path = path},
                [&] { return target_.spelledOnDisk(path); });
  }

  // Files opened through this and neither closed nor destroyed.
  int openFiles() const { return *openFiles_; }

 protected:
  FileSystem& target() const { return target_; }
  // The file this hands out for one the target opened; a double that changes what some calls of
  // its files do gives its own ForwardingFile on that route.
  virtual std::unique_ptr<File> fileFor(std::unique_ptr<File> opened, ForwardingFile::Route route) {
    return std::make_unique<ForwardingFile>(std::move(opened), std::move(route));
  }

 private:
  template <typename Onward>
  IoCode pass(ForwardedCall call, Onward onward) {
    call.answersCode = true;
    const CallVerdict verdict = before(call);
    const IoCode code = verdict.fail != 0 ? verdict.fail : onward();
    after(call, code);
    return code;
  }
  // A call that answers no code: the hooks see it, and cannot fail it.
  template <typename Onward>
  auto look(ForwardedCall call, Onward onward) -> decltype(onward()) {
    (void)before(call);
    auto answer = onward();
    after(call, 0);
    return answer;
  }

  FileSystem& target_;
  std::shared_ptr<int> openFiles_ = std::make_shared<int>(0);
};

// Whether a path can name a file at all: not empty, without a NUL, and without the wildcards * and
// ?, which make a DOS name a pattern. fileExists is false for every other path on every host.
bool nameable(std::string_view path);

// dir + separator + name.
std::string joinPath(const FileSystem& files, std::string_view dir, std::string_view name);
// The path as a person should see it in a report: bare names are shown inside the current
// directory, and every name as it is spelt on disk.
std::string fullPath(FileSystem& files, const std::string& path);

}  // namespace ghetto
