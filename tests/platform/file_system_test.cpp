#include "platform/file_system.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

}  // namespace
}  // namespace ghetto
