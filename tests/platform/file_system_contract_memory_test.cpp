// The contract run against the in-memory file system that most tests rest on.

#include "doubles/memory_file_system.hpp"
#include "platform/file_system_contract.hpp"

namespace ghetto::testing {
namespace {

// Runs the shared contract against an in-memory double, with no disk involved. Tests act through
// files(), while scenes are set and checked with the double's own calls, such as addFile and
// contents, on the same object. The fixture makes a new place before each test, so state does not
// carry over from one to the next.
class MemoryPlace final : public ContractPlace {
 public:
  FileSystem& files() override { return files_; }
  std::string directory() const override { return kDirectory; }
  std::string at(const std::string& name) const override { return kDirectory + "/" + name; }

  void write(const std::string& name, const std::string& bytes) override {
    files_.addFile(at(name), bytes);
  }
  std::optional<std::string> read(const std::string& name) const override {
    return files_.contents(at(name));
  }
  void makeDirectory(const std::string& name) override { files_.addDirectory(at(name)); }
  std::vector<std::string> entries() const override {
    std::vector<std::string> names;
    const std::string inside = kDirectory + "/";
    // Both lists hold full paths, so this keeps direct children and strips the prefix:
    // "/game/news.dat" gives "news.dat", "/game/real/new.dat" is dropped for its further slash,
    // and "/game" itself fails the prefix for want of a trailing slash. Files come before
    // directories.
    for (const auto& paths : {files_.filePaths(), files_.directoryPaths()}) {
      for (const std::string& path : paths) {
        if (path.starts_with(inside) && path.find('/', inside.size()) == std::string::npos)
          names.push_back(path.substr(inside.size()));
      }
    }
    return names;
  }
  void makeReadOnly(const std::string& name) override { files_.setReadOnly(at(name)); }

 private:
  static inline const std::string kDirectory = "/game";
  MemoryFileSystem files_{kDirectory};
};

// The double knows no links and no devices: nobody can plant one in it.
INSTANTIATE_TEST_SUITE_P(Memory, FileSystemContract,
                         ::testing::Values(ContractHost{
                             .name = "memory",
                             .make = [] { return std::make_unique<MemoryPlace>(); },
                             .nameTaken = 5,
                             .invalidPath = 3,
                             .links = false,
                             .specialEntries = false,
                             .readOnlyBinds = true,
                             .watchTurnsFileReadOnly = true}),
                         contractHostName);

}  // namespace
}  // namespace ghetto::testing
