// The contract run against the POSIX file system, in a fresh temporary directory.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_system_contract.hpp"
#include "platform/host.hpp"
#include "support/temp_dir.hpp"

namespace ghetto::testing {
namespace {

class PosixPlace final : public ContractPlace {
 public:
  FileSystem& files() override { return *files_; }
  std::string directory() const override { return dir_.path().string(); }
  std::string at(const std::string& name) const override { return (dir_ / name).string(); }

  void write(const std::string& name, const std::string& bytes) override {
    dir_.write(name, bytes);
  }
  std::optional<std::string> read(const std::string& name) const override {
    std::error_code error;
    if (!std::filesystem::is_regular_file(dir_ / name, error)) return std::nullopt;
    return dir_.read(name);
  }
  void makeDirectory(const std::string& name) override {
    std::filesystem::create_directories(dir_ / name);
  }
  std::vector<std::string> entries() const override {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }
  void makeReadOnly(const std::string& name) override {
    ASSERT_EQ(::chmod(at(name).c_str(), 0444), 0) << name;
  }
  void makeLink(const std::string& name, const std::string& target) override {
    std::filesystem::create_symlink(dir_ / target, dir_ / name);
  }
  void makeDirectoryLink(const std::string& name, const std::string& target) override {
    std::filesystem::create_directory_symlink(dir_ / target, dir_ / name);
  }
  std::vector<std::string> specialEntries() override {
    EXPECT_EQ(::mkfifo(at("fifo.dat").c_str(), 0666), 0);
    return {at("fifo.dat"), "/dev/null"};
  }

 private:
  TempDir dir_;
  std::unique_ptr<FileSystem> files_ = makeHostFileSystem();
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
