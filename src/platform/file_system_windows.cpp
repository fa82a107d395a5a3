#include "platform/file_system_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "platform/unique_handle_windows.hpp"
#include "platform/utf16_windows.hpp"

namespace ghetto {

IoCode windowsRefusal(unsigned long error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return error_code::kDiskWrite;
    case ERROR_SUCCESS:  // refused without a reason
      return error_code::kAccessDenied;
    default:
      return static_cast<IoCode>(error);
  }
}

bool isDeviceName(std::string_view path) {
  const auto slash = path.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

std::optional<std::wstring> systemPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  const auto wide = toUtf16(path);
  if (!wide) return std::nullopt;
  const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;  // let the operation itself say what is wrong with it
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  // The plain form stops at MAX_PATH characters; a directory's at 12 fewer.
  if (full.size() < MAX_PATH - 12 || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
    return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

namespace {

IoCode lastRefusal() {
  return windowsRefusal(GetLastError());
}

// A file on a disk that is neither a directory nor a link: no device, pipe or console.
bool isPlainFile(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// The attributes a person may have set on a file, handed on to the file that replaces it. Who
// may use a file is kept in its security descriptor, which a new file takes from its directory.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The lock on a lock file: the first byte, locked through the file's own handle. Closing the
// handle, or the end of the process, drops it.
class WindowsFileLock final : public FileLock {
 public:
  explicit WindowsFileLock(UniqueHandle handle) : handle_(std::move(handle)) {}

 private:
  UniqueHandle handle_;
};

// Windows keeps writers out by itself: the player file is open for the night without write sharing,
// so the game's open for writing is refused for as long as the night holds it.
class WindowsWriterWatch final : public WriterWatch {
 public:
  bool writerCame() override { return false; }
};

class WindowsFile final : public File {
 public:
  WindowsFile(UniqueHandle handle, bool writable)
      : handle_(std::move(handle)), writable_(writable) {}

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    while (got < size) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
      DWORD n = 0;
      if (!ReadFile(handle(), buffer + got, chunk, &n, nullptr)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return error_code::kDiskRead;
      }
      if (n == 0) break;
      got += n;
    }
    return 0;
  }

  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
      DWORD n = 0;
      // A full disk or any other failure: all a disk write error.
      if (!WriteFile(handle(), buffer + done, chunk, &n, nullptr)) return error_code::kDiskWrite;
      if (n == 0) return error_code::kDiskWrite;
      done += n;
    }
    return 0;
  }

  IoCode seek(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return error_code::kDiskRead;
    return moveTo(static_cast<LONGLONG>(offset)) ? 0 : error_code::kDiskRead;
  }

  IoCode tell(std::uint64_t& offset) override {
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(handle(), LARGE_INTEGER{}, &at, FILE_CURRENT))
      return error_code::kDiskRead;
    offset = static_cast<std::uint64_t>(at.QuadPart);
    return 0;
  }

  IoCode size(std::uint64_t& bytes) override {
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(handle(), &length)) return error_code::kDiskRead;
    bytes = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
  }

  // The end of the file moves; the position stays where it was.
  IoCode truncate(std::uint64_t bytes) override {
    std::uint64_t position = 0;
    if (tell(position) != 0 || bytes > static_cast<std::uint64_t>(INT64_MAX))
      return error_code::kDiskWrite;
    const bool cut = moveTo(static_cast<LONGLONG>(bytes)) && SetEndOfFile(handle());
    const bool back = moveTo(static_cast<LONGLONG>(position));
    return cut && back ? 0 : error_code::kDiskWrite;
  }

  IoCode sync() override { return FlushFileBuffers(handle()) ? 0 : error_code::kDiskWrite; }

  // origin() stays the default, no owners kept: who may write a file here is its security
  // descriptor, which a new file takes from its directory, and the program gives its files no
  // access of their own, so nothing tells a file it made from one another user made in the same
  // directory. The game directory's ACL is what keeps strangers out on this host.

  IoCode access(FileAccess& access) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle(), &info)) return error_code::kDiskRead;
    access.permissions = info.dwFileAttributes & (kCarriedAttributes | FILE_ATTRIBUTE_READONLY);
    access.owner = -1;
    access.group = -1;
    return 0;
  }

  IoCode identity(FileIdentity& identity) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle(), &info)) return error_code::kDiskRead;
    identity.volume = info.dwVolumeSerialNumber;
    identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 0;
  }

  // The read-only attribute is given at the close, after the last write.
  IoCode setAccess(const FileAccess& access) override {
    readOnlyAtClose_ = (access.permissions & FILE_ATTRIBUTE_READONLY) != 0;
    return setAttributes(access.permissions & kCarriedAttributes) ? 0 : error_code::kAccessDenied;
  }

  IoCode close() override {
    if (!handle_) return error_code::kFileNotOpen;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool marked =
        !readOnlyAtClose_ ||
        (GetFileInformationByHandle(handle(), &info) &&
         setAttributes((info.dwFileAttributes & kCarriedAttributes) | FILE_ATTRIBUTE_READONLY));
    // The handle goes either way; only a close after a mark that held is a close to report.
    const bool closed = handle_.close();
    if (!marked) return error_code::kAccessDenied;
    return closed ? 0 : error_code::kDiskWrite;
  }

  // A file open here for writing is shared with no writer (see WindowsFileSystem::open).
  WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) override {
    watch.reset();
    if (!handle_ || !writable_) return WriterCheck::kCannotTell;
    watch = std::make_unique<WindowsWriterWatch>();
    return WriterCheck::kNoWriter;
  }

 private:
  bool setAttributes(DWORD attributes) {
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle(), FileBasicInfo, &basic, sizeof basic);
  }

  bool moveTo(LONGLONG offset) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    return SetFilePointerEx(handle(), to, nullptr, FILE_BEGIN);
  }

  HANDLE handle() const { return handle_.get(); }

  UniqueHandle handle_;
  bool writable_;
  bool readOnlyAtClose_ = false;
};

class WindowsFileSystem final : public FileSystem {
 public:
  std::string currentDirectory() override {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return ".";
    std::wstring path(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, path.data());
    if (length == 0 || length >= needed) return ".";
    path.resize(length);
    return toUtf8(path);
  }

  char separator() const override { return '\\'; }

  bool fileExists(const std::string& path) override {
    if (!nameable(path) || isDeviceName(path)) return false;
    const auto wide = systemPath(path);
    if (!wide) return false;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  // Others may read a file while the night has it open, as under DOS's sharing rules; while the
  // night writes a file, nobody else writes it, and a file the night only reads stays open to
  // writers. A file made new for the night may also be removed while open, so that a stop can
  // take it away. Only plain files are kept, and the modes that may write, and the read of a file
  // of the program's own, never go through a symbolic link or other reparse point at the end of
  // the path.
  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override {
    file.reset();
    const auto wide = systemPath(path);
    if (!wide) return ERROR_INVALID_NAME;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    switch (mode) {
      case OpenMode::kRead:
        access = GENERIC_READ;
        share |= FILE_SHARE_WRITE;
        flags = FILE_ATTRIBUTE_NORMAL;
        break;
      case OpenMode::kReadOwn:
        // Never a link's target: a reparse point is opened itself, and refused below.
        access = GENERIC_READ;
        share |= FILE_SHARE_WRITE;
        break;
      case OpenMode::kReadWrite:
        break;
      case OpenMode::kCreateTruncate:
        disposition = OPEN_ALWAYS;  // emptied once it is known to be a plain file
        break;
      case OpenMode::kCreateNew:
      case OpenMode::kCreateOwn:
        disposition = CREATE_NEW;
        share |= FILE_SHARE_DELETE;
        break;
    }
    UniqueHandle handle(
        CreateFileW(wide->c_str(), access, share, nullptr, disposition, flags, nullptr));
    if (!handle) return lastRefusal();
    if (!isPlainFile(handle.get())) return error_code::kAccessDenied;
    auto opened = std::make_unique<WindowsFile>(std::move(handle), !readsOnly(mode));
    if (mode == OpenMode::kCreateTruncate && opened->truncate(0) != 0)
      return error_code::kDiskWrite;
    file = std::move(opened);
    return 0;
  }

  IoCode erase(const std::string& path) override {
    const auto wide = systemPath(path);
    if (!wide) return ERROR_INVALID_NAME;
    if (DeleteFileW(wide->c_str())) return 0;
    // A read-only entry goes too, as on other hosts: a temporary file that took the read-only
    // attribute of a read-only player file must not keep every later night from starting afresh.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_READONLY) || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return windowsRefusal(error);
    if (!SetFileAttributesW(wide->c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
      return windowsRefusal(error);
    if (DeleteFileW(wide->c_str())) return 0;
    const IoCode refused = lastRefusal();
    SetFileAttributesW(wide->c_str(), attributes);
    return refused;
  }

  // One call replaces the target: at no moment is there no file of that name. The move is on the
  // disk when the call returns.
  IoCode rename(const std::string& from, const std::string& to) override {
    const auto source = systemPath(from);
    const auto target = systemPath(to);
    if (!source || !target) return ERROR_INVALID_NAME;
    if (MoveFileExW(source->c_str(), target->c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    const IoCode refused = lastRefusal();
    // The game opened the target between the night's close of it and the move: it keeps it.
    return checkWriters(to) == WriterCheck::kWriterHolds ? error_code::kSharingViolation : refused;
  }

  // An open for reading that shares the file with readers only: refused while anyone writes it.
  WriterCheck checkWriters(const std::string& path) override {
    const auto wide = systemPath(path);
    if (!wide || isDeviceName(path)) return WriterCheck::kNoWriter;
    const UniqueHandle handle(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
      return GetLastError() == ERROR_SHARING_VIOLATION ? WriterCheck::kWriterHolds
                                                       : WriterCheck::kNoWriter;
    }
    return WriterCheck::kNoWriter;
  }

  // The rename was written through already; Windows offers no flush of a directory.
  IoCode syncDirectory(const std::string& path) override {
    (void)path;
    return 0;
  }

  // The handle is not inherited, so no program the night might start holds the lock.
  IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) override {
    lock.reset();
    const auto wide = systemPath(path);
    if (!wide) return ERROR_INVALID_NAME;
    UniqueHandle handle(CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
      // A program that opened the lock file letting others only read holds it as another start
      // would: the start waits for it alike.
      const DWORD error = GetLastError();
      return error == ERROR_SHARING_VIOLATION ? 0 : windowsRefusal(error);
    }
    if (!isPlainFile(handle.get())) return error_code::kAccessDenied;
    OVERLAPPED first{};
    if (!LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &first)) {
      const DWORD error = GetLastError();
      return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? 0 : windowsRefusal(error);
    }
    lock = std::make_unique<WindowsFileLock>(std::move(handle));
    return 0;
  }
};

}  // namespace

// Windows keeps a file's last access time only where it is turned on for the volume, and leaving
// it unmoved would need an open with the right to write attributes: reads here move it as any
// reader's do.
std::unique_ptr<FileSystem> makeHostFileSystem(AccessTimes) {
  return std::make_unique<WindowsFileSystem>();
}

}  // namespace ghetto
