// The contract run against the view `--check` runs the night on, over the in-memory file system:
// the scene is set on the disk below, and what the place reads is the view's, which keeps every
// change to itself.

#include <cctype>
#include <set>

#include "doubles/memory_file_system.hpp"
#include "doubles/memory_probe.hpp"
#include "platform/file_system_contract.hpp"
#include "platform/overlay_file_system.hpp"

namespace ghetto::testing {
namespace {

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class OverlayPlace final : public ContractPlace {
 public:
  FileSystem& files() override { return view_; }
  std::string directory() const override { return kDirectory; }
  std::string at(const std::string& name) const override { return kDirectory + "/" + name; }

  void write(const std::string& name, const std::string& bytes) override {
    disk_.addFile(at(name), bytes);
  }
  // The file as the view holds it, read without counting as a read of it.
  std::optional<std::string> read(const std::string& name) const override {
    const OverlayFileSystem::Kept* kept = view_.keptAt(at(name));
    if (kept == nullptr) return disk_.contents(at(name));
    if (!kept->exists) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(kept->contents->size()), '\0');
    std::size_t got = 0;
    if (view_.readKept(*kept, 0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(),
                       got) != 0) {
      return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
  }
  void makeDirectory(const std::string& name) override { disk_.addDirectory(at(name)); }
  // The disk's names the view did not erase, then those the view made, each file once.
  std::vector<std::string> entries() const override {
    std::vector<std::string> names;
    std::set<std::string> seen;
    const std::string inside = kDirectory + "/";
    const auto take = [&](const std::string& path) {
      if (!path.starts_with(inside) || path.find('/', inside.size()) != std::string::npos) return;
      const std::string name = path.substr(inside.size());
      const OverlayFileSystem::Kept* kept = view_.keptAt(path);
      if ((kept == nullptr || kept->exists) && seen.insert(lowerCase(name)).second)
        names.push_back(name);
    };
    for (const auto& paths : {disk_.filePaths(), disk_.directoryPaths()}) {
      for (const std::string& path : paths) take(path);
    }
    for (const auto& [path, kept] : view_.kept()) take(path);
    return names;
  }
  void makeReadOnly(const std::string& name) override { disk_.setReadOnly(at(name)); }

 private:
  static inline const std::string kDirectory = "/game";
  MemoryFileSystem disk_{kDirectory};
  MemoryProbe probe_{disk_};
  mutable OverlayFileSystem view_{disk_, probe_};
};

// Over the in-memory disk, which knows no links and no devices. Files of the view are watched by
// nobody, and a watch leaves them writable: the view's own files are written by nobody else.
INSTANTIATE_TEST_SUITE_P(Overlay, FileSystemContract,
                         ::testing::Values(ContractHost{
                             .name = "overlay",
                             .make = [] { return std::make_unique<OverlayPlace>(); },
                             .nameTaken = 5,
                             .invalidPath = 3,
                             .links = false,
                             .specialEntries = false,
                             .readOnlyBinds = true,
                             .watchTurnsFileReadOnly = false}),
                         contractHostName);

}  // namespace
}  // namespace ghetto::testing
