// A file read again and again on the host file system, as the boss step reads boss.dat for every
// record: whatever happened to the file between two reads, the next read sees what a fresh open
// would, although the host keeps the file open between them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

// One read: the file's bytes from its start, or "<code N>" when there was none to read.
std::string readOnce(RereadFile& file) {
  File* open = nullptr;
  if (IoCode code = file.start(open)) return "<code " + std::to_string(code) + ">";
  std::string bytes;
  std::uint8_t buffer[3];  // small, so a read takes several calls
  for (std::size_t got = 0; open->read(buffer, sizeof buffer, got) == 0 && got > 0;) {
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
  if (IoCode code = file.finish()) return "<close " + std::to_string(code) + ">";
  return bytes;
}

const std::string kMissing = "<code " + std::to_string(error_code::kFileNotFound) + ">";
const std::string kDenied = "<code " + std::to_string(error_code::kAccessDenied) + ">";

TEST(RereadFileTest, EveryReadSeesTheFileAsTheNameShowsItNow) {
  TempDir dir;
  const std::string path = (dir / "boss.dat").string();
  auto files = makeHostFileSystem();
  auto boss = files->openRereadable(path);

  EXPECT_EQ(readOnce(*boss), kMissing);
  dir.write("boss.dat", "The mark\r\n1500\r\n");
  EXPECT_EQ(readOnce(*boss), "The mark\r\n1500\r\n") << "appeared";
  EXPECT_EQ(readOnce(*boss), "The mark\r\n1500\r\n") << "read again from its start";

  // Changed in place within the same size, at once after the read before.
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_EQ(::pwrite(fd, "2500", 4, 10), 4);
  ::close(fd);
  EXPECT_EQ(readOnce(*boss), "The mark\r\n2500\r\n") << "changed in place";

  dir.write("new.dat", "Another\r\n99\r\n");
  std::filesystem::rename(dir / "new.dat", dir / "boss.dat");
  EXPECT_EQ(readOnce(*boss), "Another\r\n99\r\n") << "replaced by a rename";

  dir.write("boss.dat", "Shorter\r\n1\r\n");
  EXPECT_EQ(readOnce(*boss), "Shorter\r\n1\r\n") << "rewritten shorter";

  std::filesystem::remove(dir / "boss.dat");
  EXPECT_EQ(readOnce(*boss), kMissing) << "vanished";
  std::filesystem::create_directory(dir / "boss.dat");
  EXPECT_EQ(readOnce(*boss), kMissing) << "a directory is no file";
  std::filesystem::remove(dir / "boss.dat");

  dir.write("target.dat", "Linked\r\n7\r\n");
  std::filesystem::create_symlink(dir / "target.dat", dir / "boss.dat");
  EXPECT_EQ(readOnce(*boss), "Linked\r\n7\r\n") << "a link is read through";
  dir.write("other.dat", "Elsewhere\r\n8\r\n");
  std::filesystem::remove(dir / "boss.dat");
  std::filesystem::create_symlink(dir / "other.dat", dir / "boss.dat");
  EXPECT_EQ(readOnce(*boss), "Elsewhere\r\n8\r\n") << "the link points elsewhere";

  std::filesystem::remove(dir / "boss.dat");
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_EQ(readOnce(*boss), kDenied) << "a FIFO is refused without waiting";
}

// Permission lost and given back between two reads. Root reads whatever the bits say, so as root
// the steps run in a child of an unprivileged user.
void losePermissionAndGetItBack(const std::string& directory) {
  const std::string path = directory + "/boss.dat";
  auto files = makeHostFileSystem();
  auto boss = files->openRereadable(path);
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("The mark\r\n1500\r\n", out);
  std::fclose(out);
  EXPECT_EQ(readOnce(*boss), "The mark\r\n1500\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(readOnce(*boss), kDenied) << "lost its permission";
  EXPECT_EQ(readOnce(*boss), kDenied);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(readOnce(*boss), "The mark\r\n1500\r\n") << "permission given back";
  ASSERT_EQ(::chmod(directory.c_str(), 0600), 0);
  EXPECT_EQ(readOnce(*boss), kMissing) << "its directory may no longer be searched";
  ASSERT_EQ(::chmod(directory.c_str(), 0700), 0);
  EXPECT_EQ(readOnce(*boss), "The mark\r\n1500\r\n");
}

TEST(RereadFileTest, AFileThatLosesItsPermissionIsRefusedAtTheNextRead) {
  TempDir dir;
  const std::string directory = (dir / "data").string();
  std::filesystem::create_directory(directory);
  if (::geteuid() != 0) {
    losePermissionAndGetItBack(directory);
    return;
  }
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chown(directory.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    losePermissionAndGetItBack(directory);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged child saw a failure (3: no setuid)";
}

}  // namespace
}  // namespace ghetto
