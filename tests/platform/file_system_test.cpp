#include "platform/file_system.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "doubles/memory_file_system.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

// A file a night made in a game directory of user 100 and group 50, the start running as user
// 200, with the bits a night gives its own files beside a player file the group may write.
FileOrigin nightsOwn() {
  FileOrigin origin;
  origin.ownersKept = true;
  origin.owner = 100;
  origin.group = 50;
  origin.permissions = 0660;
  origin.processUser = 200;
  origin.directoryOwner = 100;
  origin.directoryGroup = 50;
  origin.ownFileBits = 0660;
  return origin;
}

struct OriginCase {
  const char* name;
  std::function<void(FileOrigin&)> change;
  bool own;
};

void PrintTo(const OriginCase& origin, std::ostream* out) {
  *out << origin.name;
}

class ProgramsOwnTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ProgramsOwnTest, OnlyWhatANightOfThisGameCanHaveMadeIsItsOwn) {
  FileOrigin origin = nightsOwn();
  GetParam().change(origin);
  EXPECT_EQ(isTheProgramsOwn(origin), GetParam().own);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, ProgramsOwnTest,
    ::testing::Values(
        OriginCase{"OfTheGameDirectorysOwner", [](FileOrigin&) {}, true},
        OriginCase{"OfTheUserTheStartRunsAs", [](FileOrigin& o) { o.owner = 200; }, true},
        // Only a member of a group may give a file that group, where the directory does not.
        OriginCase{"OfAMemberOfTheGamesGroup", [](FileOrigin& o) { o.owner = 300; }, true},
        OriginCase{"OfAnotherUserWhereTheDirectoryGivesEveryFileItsGroup",
                   [](FileOrigin& o) {
                     o.owner = 300;
                     o.directoryGivesGroup = true;
                   },
                   false},
        OriginCase{"OfAnotherUserAndGroup",
                   [](FileOrigin& o) {
                     o.owner = 65534;
                     o.group = 65534;
                   },
                   false},
        OriginCase{"OfNoOwnerTheHostTells", [](FileOrigin& o) { o.owner = -1; }, false},
        OriginCase{"InADirectoryOfNoOwnerTheHostTells",
                   [](FileOrigin& o) {
                     o.directoryOwner = -1;
                     o.directoryGroup = -1;
                   },
                   false},
        OriginCase{"WritableByOthers", [](FileOrigin& o) { o.permissions = 0662; }, false},
        OriginCase{"WritableByAGroupNotTheGames", [](FileOrigin& o) { o.group = 77; }, false},
        OriginCase{"WithAnAccessListNamingAWriter", [](FileOrigin& o) { o.namedWriters = true; },
                   false},
        OriginCase{"WithOtherBitsThanANightGivesIt", [](FileOrigin& o) { o.permissions = 0640; },
                   false},
        OriginCase{"WithSetIdBits", [](FileOrigin& o) { o.permissions = 04660; }, false},
        // Without a player file the bits follow the umask: then any that keep others out do.
        OriginCase{"WhereNoBitsAreKnown",
                   [](FileOrigin& o) {
                     o.ownFileBits.reset();
                     o.permissions = 0600;
                   },
                   true},
        OriginCase{"WhereNoBitsAreKnownButOthersMayWrite",
                   [](FileOrigin& o) {
                     o.ownFileBits.reset();
                     o.permissions = 0602;
                   },
                   false},
        // A file system that shows bits of its own for every file: the owner alone tells.
        OriginCase{"OnAFileSystemThatKeepsNoBits",
                   [](FileOrigin& o) {
                     o.bitsKept = false;
                     o.permissions = 0777;
                   },
                   true},
        OriginCase{"OfAnotherUserOnAFileSystemThatKeepsNoBits",
                   [](FileOrigin& o) {
                     o.bitsKept = false;
                     o.owner = 65534;
                     o.group = 65534;
                   },
                   false},
        // Windows: who may write is the directory's access list, which the program does not set.
        OriginCase{"OnAHostThatKeepsNoOwners", [](FileOrigin& o) { o = FileOrigin{}; }, true}),
    [](const ::testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

// Notes every call it passes on, "name path", and fails the calls it is told to by name.
class NotingFiles final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  CallVerdict before(const ForwardedCall& call) override {
    std::string line(call.name);
    if (!call.path.empty()) line += " " + std::string(call.path);
    if (!call.to.empty()) line += " -> " + std::string(call.to);
    if (call.answersCode) line += " (code)";
    seen.push_back(line);
    const auto failed = fail.find(std::string(call.name));
    return failed == fail.end() ? CallVerdict{} : failed->second;
  }
  void after(const ForwardedCall& call, IoCode code) override {
    if (call.name == "readAt") readAtGot = call.got;
    if (code != 0) seen.push_back("  answered " + std::to_string(code));
  }
  std::vector<std::string> seen;
  std::map<std::string, CallVerdict> fail;
  std::size_t readAtGot = 0;
};

IoCode writeText(File& file, const std::string& text) {
  return file.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Every call of the file system and of the files it opened goes on to the target through the
// hooks, by its own name, a file's calls by the path the file was opened by; positioned calls go
// on as positioned calls.
TEST(ForwardingFileSystemTest, EveryCallGoesOnThroughTheHooks) {
  testing::MemoryFileSystem memory("/game");
  NotingFiles files(memory);
  std::unique_ptr<File> file;
  ASSERT_EQ(files.open("news.dat", OpenMode::kCreateTruncate, file), 0);
  ASSERT_EQ(writeText(*file, "abcdef"), 0);
  ASSERT_EQ(file->writeAt(1, reinterpret_cast<const std::uint8_t*>("BC"), 2), 0);
  std::uint8_t bytes[4] = {};
  std::size_t got = 0;
  ASSERT_EQ(file->readAt(2, bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, bytes + got), "Cdef");
  EXPECT_EQ(files.readAtGot, 4u);
  std::unique_ptr<WriterWatch> watch;
  (void)file->watchWriters(watch);
  watch.reset();
  EXPECT_EQ(files.openFiles(), 1);
  ASSERT_EQ(file->close(), 0);
  EXPECT_EQ(files.openFiles(), 0);
  EXPECT_TRUE(files.fileExists("news.dat"));
  ASSERT_EQ(files.rename("news.dat", "old.dat"), 0);
  EXPECT_EQ(memory.contents("/game/old.dat"), "aBCdef");
  EXPECT_EQ(files.seen, (std::vector<std::string>{
                            "open news.dat (code)",
                            "write news.dat (code)",
                            "writeAt news.dat (code)",
                            "readAt news.dat (code)",
                            "watchWriters news.dat",
                            "close news.dat (code)",
                            "fileExists news.dat",
                            "rename news.dat -> old.dat (code)",
                        }));
}

// A call a hook fails answers the hook's code and does not go on, but a close still releases the
// file and a failed write still lands the bytes the hook lets through.
TEST(ForwardingFileSystemTest, AFailedCallAnswersTheHooksCode) {
  testing::MemoryFileSystem memory("/game");
  memory.addFile("/game/kept.dat", "kept");
  NotingFiles files(memory);
  files.fail["erase"] = {error_code::kAccessDenied};
  EXPECT_EQ(files.erase("kept.dat"), error_code::kAccessDenied);
  EXPECT_EQ(memory.contents("/game/kept.dat"), "kept");

  std::unique_ptr<File> file;
  files.fail["open"] = {error_code::kTooManyOpenFiles};
  EXPECT_EQ(files.open("kept.dat", OpenMode::kReadWrite, file), error_code::kTooManyOpenFiles);
  EXPECT_EQ(file, nullptr);
  files.fail.erase("open");

  ASSERT_EQ(files.open("kept.dat", OpenMode::kReadWrite, file), 0);
  files.fail["write"] = {error_code::kDiskWrite, 2};
  EXPECT_EQ(writeText(*file, "KEPT"), error_code::kDiskWrite);
  files.fail["writeAt"] = {error_code::kDiskWrite, 1};
  EXPECT_EQ(file->writeAt(3, reinterpret_cast<const std::uint8_t*>("TX"), 2),
            error_code::kDiskWrite);
  EXPECT_EQ(memory.contents("/game/kept.dat"), "KEpT");
  files.fail["close"] = {error_code::kDiskWrite};
  EXPECT_EQ(file->close(), error_code::kDiskWrite);
  EXPECT_EQ(memory.openFiles(), 0) << "the target's file is closed all the same";
  EXPECT_EQ(files.openFiles(), 0);
}

}  // namespace
}  // namespace ghetto
