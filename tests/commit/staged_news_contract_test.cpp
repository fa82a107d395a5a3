// The contract run against the night's staged news, over the in-memory file system: the scene is
// set on the disk beneath, and what the place reads of a file is what the night sees of it, its
// staged writes over the disk's bytes, as they would land.

#include "commit/staged_news.hpp"
#include "doubles/memory_file_system.hpp"
#include "platform/file_system_contract.hpp"

namespace ghetto::testing {
namespace {

class StagedPlace final : public ContractPlace {
 public:
  FileSystem& files() override { return stage_; }
  std::string directory() const override { return kDirectory; }
  std::string at(const std::string& name) const override { return kDirectory + "/" + name; }

  void write(const std::string& name, const std::string& bytes) override {
    disk_.addFile(at(name), bytes);
  }
  // Opened as a step opens a news file: a file the stage refuses to open so is as the disk has it.
  std::optional<std::string> read(const std::string& name) const override {
    std::unique_ptr<File> file;
    if (stage_.open(at(name), OpenMode::kReadWrite, file) != 0) return disk_.contents(at(name));
    std::string bytes;
    std::uint8_t buffer[64];
    for (std::size_t got = 0; file->read(buffer, sizeof buffer, got) == 0 && got > 0;)
      bytes.append(buffer, buffer + got);
    (void)file->close();
    return bytes;
  }
  void makeDirectory(const std::string& name) override { disk_.addDirectory(at(name)); }
  std::vector<std::string> entries() const override {
    std::vector<std::string> names;
    const std::string inside = kDirectory + "/";
    for (const auto& paths : {disk_.filePaths(), disk_.directoryPaths()}) {
      for (const std::string& path : paths) {
        if (path.starts_with(inside) && path.find('/', inside.size()) == std::string::npos)
          names.push_back(path.substr(inside.size()));
      }
    }
    return names;
  }
  void makeReadOnly(const std::string& name) override { disk_.setReadOnly(at(name)); }

 private:
  static inline const std::string kDirectory = "/game";
  MemoryFileSystem disk_{kDirectory};
  mutable StagedNews stage_{disk_};
};

// Its writes stay in the stage until they land: an open to read only reads the disk beneath, a
// file is staged under its name as spelt, and the night watches no news file for writers.
INSTANTIATE_TEST_SUITE_P(StagedNews, FileSystemContract,
                         ::testing::Values(ContractHost{
                             .name = "staged",
                             .make = [] { return std::make_unique<StagedPlace>(); },
                             .nameTaken = 5,
                             .invalidPath = 3,
                             .links = false,
                             .specialEntries = false,
                             .readOnlyBinds = true,
                             .watchTurnsFileReadOnly = true,
                             .readsSeeWrites = false,
                             .writesFoundInAnyCase = false,
                             .watchesWriters = false}),
                         contractHostName);

}  // namespace
}  // namespace ghetto::testing
