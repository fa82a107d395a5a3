// The contract run against the POSIX file system, in a fresh temporary directory.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_system_contract_disk.hpp"

namespace ghetto::testing {
namespace {

// Runs the shared contract against the host's file system on a POSIX disk. The base class writes,
// reads and lists through the standard library, and this one adds permission bits, symbolic links
// and a FIFO, each inside the place's own temporary directory.
class PosixPlace final : public DiskPlace {
 public:
  std::string at(const std::string& name) const override { return (dir() / name).string(); }
  void makeReadOnly(const std::string& name) override {
    ASSERT_EQ(::chmod(at(name).c_str(), 0444), 0) << name;
  }
  // The target need not exist for the link to be made, which is how tests plant dangling links.
  void makeLink(const std::string& name, const std::string& target) override {
    std::filesystem::create_symlink(dir() / target, dir() / name);
  }
  void makeDirectoryLink(const std::string& name, const std::string& target) override {
    std::filesystem::create_directory_symlink(dir() / target, dir() / name);
  }
  std::vector<std::string> specialEntries() override {
    // Call this once per place, since mkfifo fails on a name that exists. A fatal ASSERT cannot be
    // used in a method that returns a value.
    EXPECT_EQ(::mkfifo(at("fifo.dat").c_str(), 0666), 0);
    return {at("fifo.dat"), "/dev/null"};
  }
};

// Root writes read-only files.
INSTANTIATE_TEST_SUITE_P(Posix, FileSystemContract,
                         ::testing::Values(ContractHost{
                             .name = "posix",
                             .make = [] { return std::make_unique<PosixPlace>(); },
                             .nameTaken = 5,
                             .invalidPath = 3,
                             .links = true,
                             .specialEntries = true,
                             .readOnlyBinds = ::geteuid() != 0,
                             .watchTurnsFileReadOnly = true}),
                         contractHostName);

}  // namespace
}  // namespace ghetto::testing
