/*
 * Runs the Windows file system on real files in a temporary directory and checks what depends on
 * Windows itself: attributes, device names, sharing modes, long paths and UTF-16 names. Calls go
 * through the FileSystem that makeHostFileSystem gives, while raw CreateFileW handles play the
 * other program, with access and sharing picked by the test. An open handle changes what the next
 * call may do, so the order of opening and closing is part of each sharing test. The name, code
 * and UTF-16 helpers are also called directly, for inputs that need no file on disk.
 */
#include "platform/file_system_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"
#include "platform/utf16_windows.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

// Members are destroyed in reverse order, so files goes before the directory it worked in.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  // Joins as plain bytes, so a name that is not valid UTF-8 reaches the file system unchanged.
  std::string at(const std::string& name) const { return dir.path().string() + "\\" + name; }
  // Keeps just the answer: the File is local and gone on return, so a successful open leaves
  // nothing for the caller to close. With kCreateTruncate a success would still leave a file on
  // disk.
  IoCode openCode(const std::string& name, OpenMode mode) {
    std::unique_ptr<File> file;
    return files->open(at(name), mode, file);
  }
  // A failed ASSERT in here leaves this helper alone; the calling test is marked failed but runs
  // on.
  void setAttributes(const std::string& name, DWORD attributes) const {
    ASSERT_TRUE(SetFileAttributesW((dir / name).c_str(), attributes)) << name;
  }
  // Opens the file as another program would, with the given sharing.
  HANDLE holdOpen(const std::string& name, DWORD access, DWORD share) const {
    // Sharing is checked both ways: share must allow the access of handles already open, and their
    // sharing must allow the access asked for here. The caller owns the handle and must close it,
    // or it goes on blocking later calls.
    return CreateFileW((dir / name).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  TempDir dir;
  std::unique_ptr<FileSystem> files = makeHostFileSystem();
};

// What the contract cannot say for every host: Windows' own attributes, names no Windows file can
// have, and the devices.
TEST_F(WindowsFileSystemTest, FileExistsThroughTheAttributes) {
  dir.write("hidden.dat", "x");
  setAttributes("hidden.dat", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

  EXPECT_TRUE(files->fileExists(at("hidden.dat")));
  EXPECT_FALSE(files->fileExists(at("bad<name>.dat")));
  EXPECT_FALSE(files->fileExists("\xff\xfe.dat")) << "not UTF-8";
  // The spellings cover upper and lower case, an extension after the device name and a trailing
  // space; none of these makes it an ordinary file.
  for (const char* device : {"nul", "NUL", "con.txt", "aux.dat", "com1", "lpt9.dat", "prn "}) {
    EXPECT_FALSE(files->fileExists(at(device))) << device;
  }
}

// What counts is the last part of the path without its extension, in either case: Nul.dat is a
// device, but a directory called nul on the way is not. The drive prefix in c:lpt1 is passed over
// too. The name must match whole, so console and nul1 are plain names, and com0 is not among the
// ports.
TEST_F(WindowsFileSystemTest, DeviceNamesAreKnownInAnyDirectory) {
  EXPECT_TRUE(isDeviceName("C:\\game\\data\\Nul.dat"));
  EXPECT_TRUE(isDeviceName("COM9"));
  EXPECT_TRUE(isDeviceName("c:lpt1"));
  EXPECT_FALSE(isDeviceName("C:\\nul\\ghetto.dat"));
  EXPECT_FALSE(isDeviceName("com0"));
  EXPECT_FALSE(isDeviceName("console.dat"));
  EXPECT_FALSE(isDeviceName("nul1"));
}

// The codes of the contract are in its suite; here, the names only Windows refuses.
TEST_F(WindowsFileSystemTest, RefusalsKeepTheSystemsCodes) {
  EXPECT_EQ(openCode("bad<name>.dat", OpenMode::kCreateTruncate), ERROR_INVALID_NAME);
  // Even a read, which would create nothing, answers invalid name here and not file not found.
  EXPECT_EQ(openCode("bad|name.dat", OpenMode::kRead), ERROR_INVALID_NAME);
  // The byte FF occurs in no UTF-8 text, so this name has no UTF-16 form; it gets the same code as
  // a name Windows refuses.
  EXPECT_EQ(openCode("\xff.dat", OpenMode::kCreateTruncate), ERROR_INVALID_NAME);

  // Codes no test can bring about here: a full disk is a disk write error, the rest pass as they
  // are.
  EXPECT_EQ(windowsRefusal(ERROR_DISK_FULL), error_code::kDiskWrite);
  // Windows has two codes for a full disk, and both must come out as the one write error.
  EXPECT_EQ(windowsRefusal(ERROR_HANDLE_DISK_FULL), error_code::kDiskWrite);
  EXPECT_EQ(windowsRefusal(ERROR_TOO_MANY_OPEN_FILES), error_code::kTooManyOpenFiles);
  EXPECT_EQ(windowsRefusal(ERROR_SHARING_VIOLATION), 32);
}

// The night's read-write open lets readers in and keeps writers out; its read-only open lets
// writers stay.
TEST_F(WindowsFileSystemTest, OthersMayReadWhileTheNightHasAFileOpen) {
  dir.write("ghetto.dat", "players");
  std::unique_ptr<File> ours;
  ASSERT_EQ(files->open(at("ghetto.dat"), OpenMode::kReadWrite, ours), 0);
  // The reader must itself share writing, because the night's handle already has write access;
  // without that flag its own open would fail.
  const HANDLE reader = holdOpen("ghetto.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "the game can read the player file";
  CloseHandle(reader);
  // This handle shares reading and writing, so the refusal comes from the night's sharing and not
  // from its own.
  const HANDLE writer = holdOpen("ghetto.dat", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "nobody else writes it meanwhile";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_EQ(ours->close(), 0);

  // A file the night only reads stays open to a game that writes it.
  dir.write("boss.dat", "mark");
  const HANDLE game =
      holdOpen("boss.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(game, INVALID_HANDLE_VALUE);
  // The game's handle already has write access, so this open succeeds only if the night shares
  // writing when it reads.
  EXPECT_EQ(openCode("boss.dat", OpenMode::kRead), 0);
  CloseHandle(game);
}

TEST_F(WindowsFileSystemTest, ReplaceIsOneMoveAndARefusalKeepsBothFiles) {
  dir.write("ghetto.$$$", "new");
  dir.write("ghetto.dat", "old");
  // The handle does not share deletion, which is what stops another file from being moved over
  // this one.
  const HANDLE game = holdOpen("ghetto.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(game, INVALID_HANDLE_VALUE);
  // A reader's hold answers access denied; a writer's hold, in the next test, answers sharing
  // violation.
  EXPECT_EQ(files->rename(at("ghetto.$$$"), at("ghetto.dat")), error_code::kAccessDenied);
  CloseHandle(game);
  EXPECT_EQ(dir.read("ghetto.dat"), "old");
  EXPECT_EQ(dir.read("ghetto.$$$"), "new");

  // The same call goes through once the handle is closed, so the refusal left nothing behind that
  // blocks a second try.
  ASSERT_EQ(files->rename(at("ghetto.$$$"), at("ghetto.dat")), 0);
  EXPECT_EQ(dir.read("ghetto.dat"), "new");
  EXPECT_FALSE(dir.exists("ghetto.$$$"));
  EXPECT_EQ(files->syncDirectory(dir.path().string()), 0);
}

// The sharing modes tell who writes a file: a handle open for writing refuses the look that keeps
// writers out, a reader does not.
TEST_F(WindowsFileSystemTest, WritersOfAFileAreSeenAndKeepWhatTheyHold) {
  dir.write("ghetto.dat", "old");
  dir.write("ghetto.$$$", "new");
  EXPECT_EQ(files->checkWriters(at("ghetto.dat")), WriterCheck::kNoWriter);
  // A file that does not exist counts as having no writer, not as an error.
  EXPECT_EQ(files->checkWriters(at("missing.dat")), WriterCheck::kNoWriter);

  const HANDLE reader = holdOpen("ghetto.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(files->checkWriters(at("ghetto.dat")), WriterCheck::kNoWriter) << "a reader";
  CloseHandle(reader);

  const HANDLE writer =
      holdOpen("ghetto.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(files->checkWriters(at("ghetto.dat")), WriterCheck::kWriterHolds);
  EXPECT_EQ(openCode("ghetto.dat", OpenMode::kReadWrite), error_code::kSharingViolation);
  EXPECT_EQ(files->rename(at("ghetto.$$$"), at("ghetto.dat")), error_code::kSharingViolation)
      << "the game keeps the live file";
  CloseHandle(writer);
  EXPECT_EQ(dir.read("ghetto.dat"), "old");
  EXPECT_EQ(dir.read("ghetto.$$$"), "new");

  // Held for the night: no writer gets in until the night lets go.
  std::unique_ptr<File> night;
  ASSERT_EQ(files->open(at("ghetto.dat"), OpenMode::kReadWrite, night), 0);
  std::unique_ptr<WriterWatch> watch;
  // The night's own read-write handle is not taken for a foreign writer.
  ASSERT_EQ(night->watchWriters(watch), WriterCheck::kNoWriter);
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(holdOpen("ghetto.dat", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // The open just refused never became a writer, so the watch has nothing to report.
  EXPECT_FALSE(watch->writerCame());
  night->close();
}

// A program that opened the lock file letting others only read holds it as another start would.
TEST_F(WindowsFileSystemTest, ALockFileAReaderHoldsIsHeldUntilItCloses) {
  dir.write("nightly.lck", "");
  const HANDLE reader = holdOpen("nightly.lck", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::unique_ptr<FileLock> lock;
  // A lock held elsewhere is no error: the answer is 0 and the lock stays null, so a caller must
  // look at both.
  EXPECT_EQ(files->tryLock(at("nightly.lck"), lock), 0);
  EXPECT_EQ(lock, nullptr);
  CloseHandle(reader);
  // The lock file was there all along; it is the open handle that holds the lock, not the file's
  // presence.
  EXPECT_EQ(files->tryLock(at("nightly.lck"), lock), 0);
  EXPECT_NE(lock, nullptr);
}

// MAX_PATH is 260 characters; creating, appending, renaming, reading, looking up and erasing must
// each work beyond it.
TEST_F(WindowsFileSystemTest, PathsLongerThanMaxPathWork) {
  std::string deep = dir.path().string();
  // Each round adds 61 characters and makes one directory, as CreateDirectoryW makes no missing
  // parents. From a start of 50 the lengths run 111, 172, 233, 294, 355, and the loop ends there.
  while (deep.size() < 300) {
    deep += "\\" + std::string(60, 'd');
    ASSERT_TRUE(CreateDirectoryW(systemPath(deep)->c_str(), nullptr)) << deep.size();
  }
  const std::string news = deep + "\\robv1.dat";
  TextWriter writer;
  ASSERT_EQ(writer.create(*files, news), 0);
  ASSERT_EQ(writer.writeLine("one"), 0);
  ASSERT_EQ(writer.close(), 0);
  ASSERT_EQ(writer.openAppend(*files, news), 0);
  ASSERT_EQ(writer.writeLine("two"), 0);
  ASSERT_EQ(writer.close(), 0);
  EXPECT_TRUE(files->fileExists(news));
  ASSERT_EQ(files->rename(news, deep + "\\robv2.dat"), 0);
  TextReader reader;
  std::string line;
  ASSERT_EQ(reader.open(*files, deep + "\\robv2.dat"), 0);
  ASSERT_EQ(reader.readLine(255, line), 0);
  // The first line is still there, so openAppend did not cut the file off.
  EXPECT_EQ(line, "one");
  ASSERT_EQ(reader.close(), 0);
  EXPECT_EQ(files->erase(deep + "\\robv2.dat"), 0);
  EXPECT_FALSE(files->fileExists(deep + "\\robv2.dat"));
}

// nul is refused in the contract's suite; a serial port with an extension is never opened either.
TEST_F(WindowsFileSystemTest, OnlyPlainFilesAreOpened) {
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreateTruncate}) {
    // Any refusal will do; the code may differ between modes.
    EXPECT_NE(openCode("com1.dat", mode), 0);
  }
}

TEST_F(WindowsFileSystemTest, TheNewFileTakesTheOldOnesAttributes) {
  dir.write("ghetto.dat", "old");
  setAttributes("ghetto.dat", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  std::unique_ptr<File> old;
  std::unique_ptr<File> fresh;
  ASSERT_EQ(files->open(at("ghetto.dat"), OpenMode::kReadWrite, old), 0);
  ASSERT_EQ(files->open(at("ghetto.$$$"), OpenMode::kCreateNew, fresh), 0);
  FileAccess access;
  ASSERT_EQ(old->access(access), 0);
  // Windows access carries no owner number, and -1 stands for that.
  EXPECT_EQ(access.owner, -1);
  ASSERT_EQ(fresh->setAccess(access), 0);
  ASSERT_EQ(fresh->close(), 0);
  const DWORD attributes = GetFileAttributesW((dir / "ghetto.$$$").c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << std::hex << attributes;
  EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);
}

// A read-only player file comes back read-only; the attribute comes at the close, so every write
// before it goes in. A read-only leftover of that name can still be erased for a fresh start.
TEST_F(WindowsFileSystemTest, TheNewFileKeepsTheReadOnlyAttributeAndCanStillBeErased) {
  dir.write("ghetto.dat", "old");
  setAttributes("ghetto.dat", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  std::unique_ptr<File> old;
  // Opened for reading, since Windows refuses write access to a file marked read-only.
  ASSERT_EQ(files->open(at("ghetto.dat"), OpenMode::kRead, old), 0);
  FileAccess access;
  ASSERT_EQ(old->access(access), 0);
  ASSERT_EQ(old->close(), 0);
  std::unique_ptr<File> fresh;
  ASSERT_EQ(files->open(at("ghetto.$$$"), OpenMode::kCreateNew, fresh), 0);
  // Set before the write on purpose: were the attribute to take hold at once, it could get in the
  // way of the bytes that follow.
  ASSERT_EQ(fresh->setAccess(access), 0);
  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  ASSERT_EQ(fresh->write(bytes, 3), 0);
  ASSERT_EQ(fresh->close(), 0);
  const DWORD attributes = GetFileAttributesW((dir / "ghetto.$$$").c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << std::hex << attributes;
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE) << std::hex << attributes;
  EXPECT_EQ(dir.read("ghetto.$$$"), "new");

  // A plain Windows delete refuses a read-only file, so erase has to get past the attribute
  // itself.
  EXPECT_EQ(files->erase(at("ghetto.$$$")), 0);
  EXPECT_FALSE(dir.exists("ghetto.$$$"));
  EXPECT_EQ(files->erase(at("ghetto.$$$")), error_code::kFileNotFound);
}

TEST_F(WindowsFileSystemTest, CurrentDirectoryHasItsDriveLetter) {
  const std::string cwd = files->currentDirectory();
  // The shortest full path is a drive root such as C:\, three characters.
  ASSERT_GE(cwd.size(), 3u);
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(cwd[0]))) << cwd;
  EXPECT_EQ(cwd.substr(1, 2), ":\\") << cwd;
  EXPECT_EQ(std::filesystem::path(*toUtf16(cwd)), std::filesystem::current_path());
  EXPECT_EQ(joinPath(*files, cwd, "data"), cwd + (cwd.back() == '\\' ? "" : "\\") + "data");
}

TEST(Utf16Test, RoundTripAndRefusal) {
  // Mixes lengths: C3 BC and C3 9F are two-byte characters, U+00FC and U+00DF, and E2 98 BA is the
  // three-byte U+263A. Each becomes one UTF-16 unit.
  const std::string text = "Z:\\spiel\\gr\xC3\xBC\xC3\x9F\\\xE2\x98\xBA";
  ASSERT_TRUE(toUtf16(text));
  EXPECT_EQ(*toUtf16(text), L"Z:\\spiel\\gr\u00fc\u00df\\\u263a");
  EXPECT_EQ(toUtf8(*toUtf16(text)), text);
  // C3 opens a two-byte character whose second byte is absent, so there is no result at all,
  // unlike the empty text below, which converts to an empty string.
  EXPECT_FALSE(toUtf16("\xC3"));
  EXPECT_EQ(toUtf16(""), std::wstring());
}

}  // namespace
}  // namespace ghetto
