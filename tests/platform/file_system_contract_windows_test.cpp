// The contract run against the Windows file system (under wine in the Windows test run), in a
// fresh temporary directory.

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "platform/file_system_contract_disk.hpp"

namespace ghetto::testing {
namespace {

bool makeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target,
                      DWORD flags) {
  return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                             flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

class WindowsPlace final : public DiskPlace {
 public:
  std::string at(const std::string& name) const override {
    std::string path = dir().path().string() + "\\" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  void makeReadOnly(const std::string& name) override {
    ASSERT_TRUE(SetFileAttributesW((dir() / name).c_str(), FILE_ATTRIBUTE_READONLY)) << name;
  }
  void makeLink(const std::string& name, const std::string& target) override {
    ASSERT_TRUE(makeSymbolicLink(dir() / name, dir() / target, 0)) << name;
  }
  void makeDirectoryLink(const std::string& name, const std::string& target) override {
    ASSERT_TRUE(makeSymbolicLink(dir() / name, dir() / target, SYMBOLIC_LINK_FLAG_DIRECTORY))
        << name;
  }
  // The devices, found under their names in every directory.
  std::vector<std::string> specialEntries() override { return {at("nul"), "nul"}; }
};

// wine shows the programs it runs no links at all: a link of the host is a plain file to them.
bool linksShown() {
  TempDir dir;
  dir.write("target.dat", "x");
  if (!makeSymbolicLink(dir / "link.dat", dir / "target.dat", 0)) return false;
  const DWORD attributes = GetFileAttributesW((dir / "link.dat").c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// wine run by root writes read-only files as root may; Windows never does.
bool readOnlyBinds() {
  TempDir dir;
  dir.write("locked.dat", "x");
  SetFileAttributesW((dir / "locked.dat").c_str(), FILE_ATTRIBUTE_READONLY);
  const HANDLE probe = CreateFileW((dir / "locked.dat").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return true;
  CloseHandle(probe);
  return false;
}

// Windows' own codes pass through: a name taken is "file exists" (80), a name no file can have
// is "invalid name" (123). While the night writes a file its sharing mode keeps other writers
// out, so a watch need not turn it read-only.
INSTANTIATE_TEST_SUITE_P(Windows, FileSystemContract,
                         ::testing::Values(ContractHost{
                             .name = "windows",
                             .make = [] { return std::make_unique<WindowsPlace>(); },
                             .nameTaken = ERROR_FILE_EXISTS,
                             .invalidPath = ERROR_INVALID_NAME,
                             .links = linksShown(),
                             .specialEntries = true,
                             .readOnlyBinds = readOnlyBinds(),
                             .watchTurnsFileReadOnly = false}),
                         contractHostName);

}  // namespace
}  // namespace ghetto::testing
