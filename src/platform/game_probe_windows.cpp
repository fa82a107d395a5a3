/*
 * Answers the host questions on Windows from file attributes, directory searches and free-space
 * figures, without opening a file. Paths go through systemPath before reaching the wide API, and a
 * path it cannot convert yields the same result as a failed call. mayUse builds on entry, so both
 * judge an entry alike. Questions about other users and locks get a fixed "not checked", and the
 * probe itself keeps no state between calls.
 */
#include <windows.h>

#include <algorithm>

#include "platform/file_system_windows.hpp"
#include "platform/game_probe.hpp"
#include "platform/unique_handle_windows.hpp"
#include "platform/utf16_windows.hpp"

namespace ghetto {

namespace {

CalendarDate localDate(const FILETIME& written) {
  FILETIME local{};
  SYSTEMTIME time{};
  if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToSystemTime(&local, &time))
    return {0, 0, 0};
  return {time.wYear, time.wMonth, time.wDay};
}

// Windows keeps who may use a file in its security descriptor, which this probe does not read:
// only the read-only attribute is told. A lock cannot be asked about without taking one.
class WindowsProbe final : public HostProbe {
 public:
  EntryFacts entry(const std::string& path) override {
    EntryFacts facts;
    facts.path = path;
    // Tested before the system is asked, so a name such as CON is reported as kOther with no size
    // or date.
    if (isDeviceName(path)) {
      facts.type = EntryType::kOther;
      return facts;
    }
    const auto wide = systemPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Any failure, not just an absent file, leaves the type at kMissing.
    if (!wide || !GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return facts;
    const DWORD attributes = data.dwFileAttributes;
    // Tested first because a junction or directory link carries the directory attribute as well.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      facts.type = EntryType::kLink;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      facts.type = EntryType::kDirectory;
    } else {
      facts.type = EntryType::kRegular;
    }
    // Widened before the shift, which would otherwise overflow 32 bits: high 1 and low 5 give
    // 4294967301.
    facts.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // On a directory Windows does not treat this attribute as a bar to writing, so it is not
    // reported there.
    facts.readOnly =
        (attributes & FILE_ATTRIBUTE_READONLY) != 0 && facts.type != EntryType::kDirectory;
    facts.modified = localDate(data.ftLastWriteTime);
    return facts;
  }

  std::vector<std::string> names(const std::string& directory) override {
    std::vector<std::string> found;
    const auto wide = systemPath((directory.empty() ? std::string(".") : directory) + "\\*");
    if (!wide) return found;
    WIN32_FIND_DATAW item{};
    {
      const UniqueFindHandle search(FindFirstFileW(wide->c_str(), &item));
      if (!search) return found;
      do {
        const std::string name = toUtf8(item.cFileName);
        if (name != "." && name != "..") found.push_back(name);
      } while (FindNextFileW(search.get(), &item));
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Only a refusal can be certain here, so the answer is kNo or kNotChecked, never kYes.
  Answer mayUse(const std::string& path, int use) override {
    const EntryFacts facts = entry(path);
    if (facts.type == EntryType::kMissing) return Answer::kNo;
    if ((use & kMayWrite) && facts.readOnly) return Answer::kNo;
    return Answer::kNotChecked;
  }

  Answer userMayUse(std::int64_t, const EntryFacts&, int) override { return Answer::kNotChecked; }
  std::int64_t currentUser() override { return -1; }
  LockState lockState(const std::string&) override { return LockState::kNotChecked; }

  std::optional<std::uint64_t> freeBytes(const std::string& directory) override {
    const auto wide = systemPath(directory);
    ULARGE_INTEGER available{};
    // The first figure is what the calling user may still use, which a quota can make smaller than
    // the disk's free space.
    if (!wide || !GetDiskFreeSpaceExW(wide->c_str(), &available, nullptr, nullptr))
      return std::nullopt;
    return available.QuadPart;
  }

  bool outputIsTerminal() override { return false; }
  std::string hostName() const override { return "Windows"; }
};

}  // namespace

std::unique_ptr<HostProbe> makeHostProbe() {
  return std::make_unique<WindowsProbe>();
}

}  // namespace ghetto
