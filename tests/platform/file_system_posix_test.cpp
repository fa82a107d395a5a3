#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir / name).string(); }
  IoCode openCode(const std::string& name, OpenMode mode) {
    std::unique_ptr<File> file;
    return files->open(at(name), mode, file);
  }

  TempDir dir;
  std::unique_ptr<FileSystem> files = makeHostFileSystem();
};

TEST_F(PosixFileSystemTest, FileExistsFollowsItsRules) {
  dir.write("plain.dat", "x");
  dir.write(".hidden", "x");
  dir.write("locked.dat", "x");
  ::chmod(at("locked.dat").c_str(), 0444);
  std::filesystem::create_directory(dir / "folder");
  dir.write("star*.dat", "x");

  EXPECT_TRUE(files->fileExists(at("plain.dat")));
  EXPECT_TRUE(files->fileExists(at(".hidden")));
  EXPECT_TRUE(files->fileExists(at("locked.dat")));
  EXPECT_FALSE(files->fileExists(at("folder")));
  EXPECT_FALSE(files->fileExists(at("missing.dat")));
  EXPECT_FALSE(files->fileExists(at("star*.dat"))) << "wildcards never match";
  EXPECT_FALSE(files->fileExists(at("pl?in.dat")));
  EXPECT_FALSE(files->fileExists(at("plain.dat/inside")));
  EXPECT_FALSE(files->fileExists(""));
  EXPECT_FALSE(files->fileExists(std::string("plain.dat\0x", 11)));
}

TEST_F(PosixFileSystemTest, RefusalsGetTheirDosCodes) {
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(openCode("missing.dat", OpenMode::kRead), error_code::kFileNotFound);
  EXPECT_EQ(openCode("nodir/missing.dat", OpenMode::kRead), error_code::kPathNotFound);
  EXPECT_EQ(openCode("nodir/new.dat", OpenMode::kCreateTruncate), error_code::kPathNotFound);
  EXPECT_EQ(openCode("folder", OpenMode::kRead), error_code::kAccessDenied);
  EXPECT_EQ(openCode("folder", OpenMode::kReadWrite), error_code::kAccessDenied);
  EXPECT_EQ(openCode("folder", OpenMode::kCreateTruncate), error_code::kAccessDenied);
  if (::geteuid() != 0) {  // root may write anything
    dir.write("locked.dat", "x");
    ::chmod(at("locked.dat").c_str(), 0444);
    EXPECT_EQ(openCode("locked.dat", OpenMode::kReadWrite), error_code::kAccessDenied);
  }
  EXPECT_EQ(files->erase(at("missing.dat")), error_code::kFileNotFound);
  EXPECT_EQ(files->rename(at("missing.dat"), at("other.dat")), error_code::kFileNotFound);
}

TEST_F(PosixFileSystemTest, RenameReplacesTheTargetInOneStep) {
  dir.write("new.dat", "new");
  dir.write("old.dat", "old");
  ASSERT_EQ(files->rename(at("new.dat"), at("old.dat")), 0);
  EXPECT_EQ(dir.read("old.dat"), "new");
  EXPECT_FALSE(dir.exists("new.dat"));
  EXPECT_EQ(files->syncDirectory(dir.path().string()), 0);
}

TEST_F(PosixFileSystemTest, TextRoundTripOnDisk) {
  TextWriter writer;
  ASSERT_EQ(writer.create(*files, at("t.dat")), 0);
  ASSERT_EQ(writer.writeLine("one"), 0);
  ASSERT_EQ(writer.close(), 0);
  ASSERT_EQ(writer.openAppend(*files, at("t.dat")), 0);
  ASSERT_EQ(writer.writeLine("two"), 0);
  ASSERT_EQ(writer.close(), 0);
  EXPECT_EQ(dir.read("t.dat"), "one\r\ntwo\r\n");
}

TEST_F(PosixFileSystemTest, CurrentDirectoryIsAFullPath) {
  const std::string cwd = files->currentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd[0], '/');
  EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::current_path());
}

}  // namespace
}  // namespace ghetto
