// What every FileSystem promises, whatever the host: run against each of them by the small
// instantiations beside this file (POSIX, Windows, the in-memory double the other tests use, the
// view `--check` runs the night on) and beside the night's staged news (tests/commit).

#include "platform/file_system_contract.hpp"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"

namespace ghetto::testing {
namespace {

// Checks one set of promises against whichever file system an instantiation hands over in its
// ContractHost. The tests set a scene through the place, act through files(), then look again
// through the place, so the result does not rest on the answers of the file system under test
// alone. SetUp builds a new place for each test, so nothing carries over from one to the next.
// Where hosts differ by design, the fields of GetParam() pick the expected code or leave out a
// part. The small helpers below turn writes, reads and locks into values that an expectation can
// compare.
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The cast to unsigned char comes first because std::toupper is undefined for a negative value
// other than EOF, which a plain char may hold.
std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Writes at the file's current position and hands the code back unchecked, so that callers can
// expect a refusal as well as a success.
IoCode writeText(File& file, const std::string& text) {
  return file.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Reads from the current position to the end, not from the start: after a write, callers seek
// first. A failed read ends the loop like the end of the file does, so a failure shows as missing
// text, not as a code.
std::string readAll(File& file) {
  std::string text;
  // The 11 bytes of "the night's" need at least two reads, and one more that gets nothing ends the
  // loop.
  std::uint8_t buffer[7];  // several reads for most files
  for (;;) {
    std::size_t got = 0;
    if (file.read(buffer, sizeof buffer, got) != 0 || got == 0) return text;
    text.append(reinterpret_cast<const char*>(buffer), got);
  }
}

// A lock held elsewhere is not an error: tryLock still answers 0 and leaves the pointer null. A
// code other than 0 therefore fails the test here, while the result tells held from free. EXPECT
// is used because ASSERT needs a function that returns void.
bool lockTaken(FileSystem& files, const std::string& path, std::unique_ptr<FileLock>& lock) {
  EXPECT_EQ(files.tryLock(path, lock), 0) << path;
  return lock != nullptr;
}

TEST_P(FileSystemContract, FileExistsIsTrueForAFileOfThatNameOnly) {
  place->write("plain.dat", "x");
  place->write("locked.dat", "x");
  place->makeReadOnly("locked.dat");
  place->makeDirectory("folder");

  EXPECT_TRUE(files().fileExists(at("plain.dat")));
  EXPECT_TRUE(files().fileExists(at("PLAIN.DAT"))) << "names are found whatever their case";
  EXPECT_TRUE(files().fileExists(at("Plain.Dat")));
  EXPECT_TRUE(files().fileExists(at("locked.dat"))) << "read-only files count";
  EXPECT_FALSE(files().fileExists(at("folder")));
  EXPECT_FALSE(files().fileExists(at("missing.dat")));
  // A missing directory, and a file standing where a directory should be, are plain answers of
  // false here; an open tells them apart from a missing file by code 3.
  EXPECT_FALSE(files().fileExists(at("nodir/plain.dat")));
  EXPECT_FALSE(files().fileExists(at("plain.dat/inside")));
  EXPECT_FALSE(files().fileExists(at("pl?in.dat"))) << "wildcards never match";
  EXPECT_FALSE(files().fileExists(at("*.dat")));
  EXPECT_FALSE(files().fileExists(""));
  // The length is given because a plain C string would end at the NUL. The path is "plain.dat", a
  // NUL and "x": a host that cut it at the NUL would find plain.dat and wrongly answer true.
  EXPECT_FALSE(files().fileExists(at("plain.dat") + std::string("\0x", 2)));
}

// One row of the table of failures. The attempt is kept as a function so that building the table
// touches no file; the loop runs the rows in order on one scene.
struct Refusal {
  const char* what;
  std::function<IoCode()> attempt;
  IoCode code;  // 0: the host's nameTaken
};

// Each failure of an open, erase or rename answers with its code in the DOS convention.
TEST_P(FileSystemContract, EveryRefusalHasItsDosCode) {
  place->write("plain.dat", "kept");
  place->makeDirectory("folder");
  // The inner function copies the name and mode, since the parameters are gone by the time it
  // runs. Keeping a bare pointer works because the names are string literals.
  const auto open = [this](const char* name, OpenMode mode) {
    return [this, name, mode] { return openCode(name, mode); };
  };
  const auto erase = [this](const char* name) {
    return [this, name] { return files().erase(at(name)); };
  };
  const auto rename = [this](const char* from, const char* to) {
    return [this, from, to] { return files().rename(at(from), at(to)); };
  };
  // A missing last component gives 2 and a missing directory before it gives 3, so "missing.dat"
  // and "nodir/missing.dat" differ. All rows share the scene: a rename of plain.dat that went
  // through would spoil the rows after it.
  const Refusal refusals[] = {
      {"read a missing file", open("missing.dat", OpenMode::kRead), 2},
      {"read back a missing file", open("missing.dat", OpenMode::kReadOwn), 2},
      {"update a missing file", open("missing.dat", OpenMode::kReadWrite), 2},
      {"read in a missing directory", open("nodir/missing.dat", OpenMode::kRead), 3},
      {"update in a missing directory", open("nodir/missing.dat", OpenMode::kReadWrite), 3},
      {"create in a missing directory", open("nodir/new.dat", OpenMode::kCreateTruncate), 3},
      {"create new in a missing directory", open("nodir/new.dat", OpenMode::kCreateNew), 3},
      {"read below a file", open("plain.dat/inside", OpenMode::kRead), 3},
      {"read a directory", open("folder", OpenMode::kRead), 5},
      {"read back a directory", open("folder", OpenMode::kReadOwn), 5},
      {"update a directory", open("folder", OpenMode::kReadWrite), 5},
      {"create over a directory", open("folder", OpenMode::kCreateTruncate), 5},
      {"create new over a directory", open("folder", OpenMode::kCreateNew), 0},
      {"create one's own over a directory", open("folder", OpenMode::kCreateOwn), 0},
      {"erase a missing file", erase("missing.dat"), 2},
      {"erase in a missing directory", erase("nodir/missing.dat"), 3},
      {"erase a directory", erase("folder"), 5},
      {"rename a missing file", rename("missing.dat", "other.dat"), 2},
      {"rename from a missing directory", rename("nodir/missing.dat", "other.dat"), 3},
      {"rename into a missing directory", rename("plain.dat", "nodir/other.dat"), 3},
      {"rename over a directory", rename("plain.dat", "folder"), 5},
  };
  for (const Refusal& refusal : refusals) {
    // A row with 0 takes the host's own code: 5 by default, 80 where the host keeps "file exists".
    // No row can therefore expect success.
    const IoCode expected = refusal.code != 0 ? refusal.code : GetParam().nameTaken;
    EXPECT_EQ(refusal.attempt(), expected) << refusal.what;
  }
  // plain.dat was the source of two refused renames and the target of none that could succeed, so
  // its bytes show that a refusal changes nothing.
  EXPECT_EQ(place->read("plain.dat"), "kept");
  EXPECT_FALSE(place->read("other.dat").has_value());

  // These opens bypass openCode, which would put the directory in front and so never pass on an
  // empty path.
  std::unique_ptr<File> file;
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kCreateTruncate}) {
    EXPECT_EQ(files().open("", mode, file), GetParam().invalidPath) << "an empty path";
    EXPECT_EQ(files().open(at("new.dat") + std::string("\0x", 2), mode, file),
              GetParam().invalidPath)
        << "a NUL in the path";
  }
  // A path cut at its NUL would have let the kCreateTruncate pass make this file.
  EXPECT_FALSE(place->read("new.dat").has_value());
}

TEST_P(FileSystemContract, ACreateNewFileIsMadeOnlyWhereNoEntryOfThatNameIs) {
  // Both modes run in the same place, so each pass has to leave new.dat free for the next.
  for (const OpenMode mode : {OpenMode::kCreateNew, OpenMode::kCreateOwn}) {
    SCOPED_TRACE(mode == OpenMode::kCreateNew ? "a new file" : "a file of the program's own");
    place->write("old.dat", "old");
    EXPECT_EQ(openCode("old.dat", mode), GetParam().nameTaken);
    EXPECT_EQ(openCode("OLD.DAT", mode), GetParam().nameTaken) << "in another case";
    EXPECT_EQ(place->read("old.dat"), "old");

    std::unique_ptr<File> fresh;
    ASSERT_EQ(files().open(at("new.dat"), mode, fresh), 0);
    ASSERT_EQ(writeText(*fresh, "made"), 0);
    // The write leaves the position at 4, the end of "made"; without the seek the read would get
    // nothing.
    ASSERT_EQ(fresh->seek(0), 0);
    EXPECT_EQ(readAll(*fresh), "made") << "open for reading and writing";
    ASSERT_EQ(fresh->close(), 0);
    EXPECT_EQ(place->read("new.dat"), "made");
    // The file just made now takes the name itself, and a second open of the same mode must
    // neither succeed nor empty it.
    EXPECT_EQ(openCode("new.dat", mode), GetParam().nameTaken);
    EXPECT_EQ(place->read("new.dat"), "made");
    // Without this the second pass would be refused when it opens new.dat.
    ASSERT_EQ(files().erase(at("new.dat")), 0);
  }
}

// What the program makes for itself reads back as its own, through a read that writes nothing.
TEST_P(FileSystemContract, AFileOfTheProgramsOwnReadsBackAsItsOwn) {
  // The file is made, closed and opened again by name, so the answer about its origin comes from a
  // second handle and not from the one that made it.
  std::unique_ptr<File> made;
  ASSERT_EQ(files().open(at("own.jnl"), OpenMode::kCreateOwn, made), 0);
  ASSERT_EQ(writeText(*made, "the night's"), 0);
  ASSERT_EQ(made->close(), 0);
  std::unique_ptr<File> read;
  ASSERT_EQ(files().open(at("own.jnl"), OpenMode::kReadOwn, read), 0);
  FileOrigin origin;
  ASSERT_EQ(read->origin(origin), 0);
  EXPECT_TRUE(isTheProgramsOwn(origin));
  EXPECT_EQ(readAll(*read), "the night's");
  // Any code but 0 will do here; the read below from outside shows that "more" did not land.
  EXPECT_NE(writeText(*read, "more"), 0) << "read only";
  ASSERT_EQ(read->close(), 0);
  EXPECT_EQ(place->read("own.jnl"), "the night's");
}

// A file made new may be removed while it is open: a stop takes the night's temporary file.
TEST_P(FileSystemContract, AFileMadeNewMayBeErasedWhileItIsOpen) {
  std::unique_ptr<File> temporary;
  ASSERT_EQ(files().open(at("ghetto.$$$"), OpenMode::kCreateNew, temporary), 0);
  ASSERT_EQ(writeText(*temporary, "part"), 0);
  EXPECT_EQ(files().erase(at("ghetto.$$$")), 0);
  // The handle is dropped without a close, after its file is gone. The name is looked for only
  // afterwards, since on Windows an erased file may keep its name until the last handle to it
  // closes.
  temporary.reset();
  EXPECT_FALSE(place->read("ghetto.$$$").has_value());
  EXPECT_FALSE(files().fileExists(at("ghetto.$$$")));
}

// Names are found whatever their ASCII case; a file made under a name in another case is the
// file of that name, never a second one.
TEST_P(FileSystemContract, NamesAreFoundWhateverTheirCase) {
  place->write("news.dat", "old news");
  std::unique_ptr<File> file;
  ASSERT_EQ(files().open(at("NEWS.DAT"), OpenMode::kRead, file), 0);
  EXPECT_EQ(readAll(*file), "old news");
  ASSERT_EQ(file->close(), 0);
  // The skip comes after the read in another case, so that part is still checked on such a host;
  // everything below writes under varied spellings.
  if (!GetParam().writesFoundInAnyCase)
    GTEST_SKIP() << GetParam().name << " takes each file's name in one spelling";

  ASSERT_EQ(files().open(at("News.Dat"), OpenMode::kCreateTruncate, file), 0);
  ASSERT_EQ(writeText(*file, "new news"), 0);
  ASSERT_EQ(file->close(), 0);
  // The list is compared exactly: one entry, still spelt as it was first made, though the open
  // said "News.Dat".
  EXPECT_EQ(place->entries(), std::vector<std::string>{"news.dat"}) << "no second file";
  EXPECT_EQ(place->read("news.dat"), "new news");

  ASSERT_EQ(files().open(at("NEWS.dat"), OpenMode::kReadWrite, file), 0);
  // Position 4 is just past "new ", so the four bytes replace "news" and give "new NEWS". It also
  // shows that kReadWrite does not empty the file.
  ASSERT_EQ(file->seek(4), 0);
  ASSERT_EQ(writeText(*file, "NEWS"), 0);
  ASSERT_EQ(file->close(), 0);
  EXPECT_EQ(place->read("news.dat"), "new NEWS");

  place->write("ghetto.$$$", "replacement");
  ASSERT_EQ(files().rename(at("GHETTO.$$$"), at("NEWS.DAT")), 0);
  const std::vector<std::string> left = place->entries();
  ASSERT_EQ(left.size(), 1u) << "the target replaced, the source gone";
  // Which spelling survives a rename is left to the host, so the name is compared in lower case
  // and the file is then read by the spelling found.
  EXPECT_EQ(lowerCase(left[0]), "news.dat");
  EXPECT_EQ(place->read(left[0]), "replacement");

  EXPECT_EQ(files().erase(at(upperCase(left[0]))), 0);
  EXPECT_TRUE(place->entries().empty());
}

TEST_P(FileSystemContract, CreateTruncateEmptiesAnExistingFile) {
  place->write("news.dat", "old");
  std::unique_ptr<File> file;
  ASSERT_EQ(files().open(at("news.dat"), OpenMode::kCreateTruncate, file), 0);
  // Looked at while the file is still open: the emptying belongs to the open and does not wait for
  // the close.
  EXPECT_EQ(place->read("news.dat"), "");
  // Starts at 1 so that a size() which answers 0 without setting the value is caught.
  std::uint64_t size = 1;
  ASSERT_EQ(file->size(size), 0);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(file->close(), 0);
  // Opened and closed with no write between, the file must still exist: the place gives an empty
  // string for it, and nothing for a missing one.
  ASSERT_EQ(files().open(at("made.dat"), OpenMode::kCreateTruncate, file), 0);
  ASSERT_EQ(file->close(), 0);
  EXPECT_EQ(place->read("made.dat"), "");
}

// An open file: bytes at a position, read, written, cut and synced in place; the end of the file
// is a read of nothing; a closed file refuses everything.
TEST_P(FileSystemContract, AnOpenFileIsBytesAtAPosition) {
  std::unique_ptr<File> file;
  ASSERT_EQ(files().open(at("t.dat"), OpenMode::kCreateTruncate, file), 0);
  ASSERT_EQ(writeText(*file, "abcde"), 0);
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  ASSERT_EQ(file->tell(position), 0);
  EXPECT_EQ(position, 5u);
  // Writing "B" at 1 turns "abcde" into "aBcde" and moves the position to 2; the seek to 3 then
  // leaves "de" to read.
  ASSERT_EQ(file->seek(1), 0);
  ASSERT_EQ(writeText(*file, "B"), 0);
  ASSERT_EQ(file->seek(3), 0);
  std::uint8_t buffer[8] = {};
  // 9 is more than the buffer holds, so a read that leaves the count unset cannot pass. A short
  // read, 2 bytes of 8 asked for, is a success.
  std::size_t got = 9;
  ASSERT_EQ(file->read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 2u) << "what is left";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), got), "de");
  ASSERT_EQ(file->read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u) << "the end";

  // The position stays at 5, now beyond the end at 2. A caller that means to write on after a cut
  // has to seek first, or it writes past the end.
  ASSERT_EQ(file->truncate(2), 0);
  ASSERT_EQ(file->tell(position), 0);
  ASSERT_EQ(file->size(size), 0);
  EXPECT_EQ(position, 5u) << "a cut keeps the position";
  EXPECT_EQ(size, 2u);
  ASSERT_EQ(file->sync(), 0);
  ASSERT_EQ(file->close(), 0);
  EXPECT_EQ(place->read("t.dat"), "aB");

  // Closing twice has a code of its own; for the other calls any code but 0 is accepted. The File
  // object itself lives on after the close, so these calls are made on a valid object.
  EXPECT_EQ(file->close(), error_code::kFileNotOpen);
  EXPECT_NE(file->read(buffer, sizeof buffer, got), 0);
  EXPECT_NE(writeText(*file, "x"), 0);
  EXPECT_NE(file->size(size), 0);
  EXPECT_EQ(place->read("t.dat"), "aB");
}

TEST_P(FileSystemContract, AFileOpenForReadingIsNeverWritten) {
  place->write("boss.dat", "mark");
  std::unique_ptr<File> file;
  ASSERT_EQ(files().open(at("boss.dat"), OpenMode::kRead, file), 0);
  // The open succeeds and the write is what fails. The refused write must not move the position
  // either: the next read still gets all of "mark".
  EXPECT_EQ(writeText(*file, "over"), error_code::kDiskWrite);
  EXPECT_EQ(readAll(*file), "mark");
  ASSERT_EQ(file->close(), 0);
  EXPECT_EQ(place->read("boss.dat"), "mark");
}

// The night's journal names the new player file by its identity: the rename must keep it, and
// another file that exists at the same time never has it.
TEST_P(FileSystemContract, RenameReplacesTheTargetInOneStepAndKeepsTheIdentity) {
  place->write("ghetto.$$$", "new");
  place->write("ghetto.dat", "old");
  // Opens the file afresh each time, so the identity is tied to the file and not to a handle. A
  // lambda that returns a value cannot use ASSERT, hence the guard against a null file after a
  // failed open.
  const auto identityOf = [&](const std::string& name) {
    std::unique_ptr<File> file;
    EXPECT_EQ(files().open(at(name), OpenMode::kRead, file), 0) << name;
    FileIdentity identity;
    if (file) {
      EXPECT_EQ(file->identity(identity), 0) << name;
      EXPECT_EQ(file->close(), 0) << name;
    }
    return identity;
  };
  // Both identities are taken before the rename, while both files exist; only then are they bound
  // to differ.
  const FileIdentity made = identityOf("ghetto.$$$");
  const FileIdentity old = identityOf("ghetto.dat");
  EXPECT_FALSE(made == old);
  EXPECT_TRUE(identityOf("ghetto.dat") == old) << "the same while it exists";

  ASSERT_EQ(files().rename(at("ghetto.$$$"), at("ghetto.dat")), 0);
  EXPECT_EQ(place->read("ghetto.dat"), "new");
  EXPECT_FALSE(place->read("ghetto.$$$").has_value());
  EXPECT_FALSE(files().fileExists(at("ghetto.$$$")));
  EXPECT_TRUE(identityOf("ghetto.dat") == made);
  // On POSIX a rename is sure to outlast a crash only once its directory is synced, which is why
  // the call takes the directory and not the file.
  EXPECT_EQ(files().syncDirectory(place->directory()), 0);

  ASSERT_EQ(files().rename(at("ghetto.dat"), at("moved.dat")), 0) << "onto a free name";
  EXPECT_EQ(place->read("moved.dat"), "new");
  EXPECT_TRUE(identityOf("moved.dat") == made);
}

// A read-only file is still read, and still erased (a leftover temporary file that took a
// read-only player file's mark must not keep later nights from starting afresh).
TEST_P(FileSystemContract, AReadOnlyFileIsReadAndErasedButNeverWritten) {
  place->write("locked.dat", "x");
  place->makeReadOnly("locked.dat");
  EXPECT_EQ(openCode("locked.dat", OpenMode::kRead), 0);
  if (GetParam().readOnlyBinds) {
    EXPECT_EQ(openCode("locked.dat", OpenMode::kReadWrite), error_code::kAccessDenied);
    EXPECT_EQ(openCode("locked.dat", OpenMode::kCreateTruncate), error_code::kAccessDenied);
    // Catches a kCreateTruncate that empties the file before it is refused.
    EXPECT_EQ(place->read("locked.dat"), "x");
  } else {
    std::cout << "[ NOTE     ] " << GetParam().name
              << ": the read-only mark does not bind this process; its writes are not checked\n";
  }
  // Erasing must work with the mark still set. The second erase then answers "not found", which
  // shows that the first really removed the entry.
  EXPECT_EQ(files().erase(at("locked.dat")), 0);
  EXPECT_FALSE(place->read("locked.dat").has_value());
  EXPECT_EQ(files().erase(at("locked.dat")), error_code::kFileNotFound);
}

// What one file's access() tells, another file's setAccess() takes: the new player file is given
// the old one's.
TEST_P(FileSystemContract, AFileTakesTheAccessOfAnother) {
  place->write("ghetto.dat", "old");
  std::unique_ptr<File> old;
  std::unique_ptr<File> fresh;
  ASSERT_EQ(files().open(at("ghetto.dat"), OpenMode::kRead, old), 0);
  // The new file is open alongside the old one, so the access passes from handle to handle and no
  // name is looked up again between the two calls.
  ASSERT_EQ(files().open(at("ghetto.$$$"), OpenMode::kCreateNew, fresh), 0);
  FileAccess access;
  ASSERT_EQ(old->access(access), 0);
  ASSERT_EQ(fresh->setAccess(access), 0);
  // Read back from the file, so a setAccess() that answers 0 but changes nothing is caught.
  FileAccess taken;
  ASSERT_EQ(fresh->access(taken), 0);
  EXPECT_EQ(taken.permissions, access.permissions);
  ASSERT_EQ(fresh->close(), 0);
  ASSERT_EQ(old->close(), 0);
}

TEST_P(FileSystemContract, TextRoundTrip) {
  TextWriter writer;
  ASSERT_EQ(writer.create(files(), at("t.dat")), 0);
  ASSERT_EQ(writer.writeLine("one"), 0);
  ASSERT_EQ(writer.close(), 0);
  ASSERT_EQ(writer.openAppend(files(), at("t.dat")), 0);
  ASSERT_EQ(writer.writeLine("two"), 0);
  ASSERT_EQ(writer.close(), 0);
  // Each line ends in CR LF whatever the host, and the append starts after the first line: "one"
  // and "two" make 10 bytes. This is checked from outside, so it also holds for hosts skipped
  // below.
  EXPECT_EQ(place->read("t.dat"), "one\r\ntwo\r\n");
  if (!GetParam().readsSeeWrites)
    GTEST_SKIP() << GetParam().name << " reads the disk beneath what it holds";
  TextReader reader;
  std::string line;
  ASSERT_EQ(reader.open(files(), at("T.DAT")), 0);
  ASSERT_EQ(reader.readLine(255, line), 0);
  // The line comes back without its CR LF.
  EXPECT_EQ(line, "one");
  ASSERT_EQ(reader.close(), 0);
}

TEST_P(FileSystemContract, ALockExcludesEveryOtherUntilItIsReleased) {
  std::unique_ptr<FileLock> first;
  std::unique_ptr<FileLock> second;
  ASSERT_TRUE(lockTaken(files(), at("game.lck"), first));
  EXPECT_EQ(place->read("game.lck"), "") << "created empty";
  EXPECT_FALSE(lockTaken(files(), at("game.lck"), second)) << "even inside one process";
  EXPECT_FALSE(lockTaken(files(), at("GAME.LCK"), second)) << "under its name in another case";
  // Compared before any other file is written, as the list must be exact. The try under "GAME.LCK"
  // must not have left an entry of its own.
  EXPECT_EQ(place->entries(), std::vector<std::string>{"game.lck"}) << "no second lock file";
  // Destroying the FileLock is what releases it; there is no separate call.
  first.reset();
  EXPECT_TRUE(lockTaken(files(), at("game.lck"), second)) << "free again";
  second.reset();

  place->write("kept.lck", "not ours to change");
  EXPECT_TRUE(lockTaken(files(), at("kept.lck"), first));
  first.reset();
  // Read after the release, so it covers taking the lock and letting it go.
  EXPECT_EQ(place->read("kept.lck"), "not ours to change") << "never written, cut or erased";
}

TEST_P(FileSystemContract, ALockFileIsARegularFileInADirectoryThatExists) {
  // Unlike a lock that is merely held, which answers 0 with a null pointer, a path that can be no
  // lock file gives an error code.
  place->makeDirectory("folder.lck");
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(files().tryLock(at("folder.lck"), lock), error_code::kAccessDenied);
  EXPECT_EQ(lock, nullptr);
  EXPECT_EQ(files().tryLock(at("nodir/game.lck"), lock), error_code::kPathNotFound);
  EXPECT_EQ(lock, nullptr);
}

// Reads follow a link, but for the read of a file of the program's own; every mode that may write
// refuses one in the last component, dangling or not, and writes nothing through it; an erase
// takes the link, not its target. Links among the directories of the path are followed.
TEST_P(FileSystemContract, OnlyReadsGoThroughALinkInTheLastComponent) {
  // The place's link makers do nothing by default, so without the skip the opens below would fail
  // for want of the links.
  if (!GetParam().links) GTEST_SKIP() << GetParam().name << " shows the program no links";
  place->write("target.dat", "kept");
  place->makeLink("link.dat", "target.dat");
  // The target is never made, so if nowhere.dat turns up later, something was created through the
  // link.
  place->makeLink("dangling.dat", "nowhere.dat");
  place->makeDirectory("real");
  place->makeDirectoryLink("linked", "real");
  EXPECT_EQ(openCode("link.dat", OpenMode::kRead), 0);
  for (OpenMode mode : {OpenMode::kReadOwn, OpenMode::kReadWrite, OpenMode::kCreateTruncate}) {
    EXPECT_EQ(openCode("link.dat", mode), error_code::kAccessDenied);
    EXPECT_EQ(openCode("dangling.dat", mode), error_code::kAccessDenied);
  }
  // The create-new modes count the link itself as an entry that takes the name, even when it leads
  // nowhere; the modes above answer access denied instead.
  EXPECT_EQ(openCode("link.dat", OpenMode::kCreateNew), GetParam().nameTaken);
  EXPECT_EQ(openCode("dangling.dat", OpenMode::kCreateNew), GetParam().nameTaken);
  EXPECT_EQ(openCode("dangling.dat", OpenMode::kCreateOwn), GetParam().nameTaken);
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kCreateTruncate, OpenMode::kCreateNew}) {
    // kReadWrite needs a file that exists, while the two create modes make theirs. The erase ends
    // each pass, so kCreateNew finds the name free, and by naming "real" it shows that the file
    // landed in the real directory.
    if (mode == OpenMode::kReadWrite) place->write("real/new.dat", "");
    EXPECT_EQ(openCode("linked/new.dat", mode), 0) << "through a linked directory";
    EXPECT_EQ(files().erase(at("real/new.dat")), 0);
  }
  EXPECT_EQ(place->read("target.dat"), "kept");
  EXPECT_FALSE(place->read("nowhere.dat").has_value());
  EXPECT_EQ(files().erase(at("link.dat")), 0) << "the link goes, not its target";
  EXPECT_EQ(place->read("target.dat"), "kept");
}

TEST_P(FileSystemContract, ALockIsNeverTakenThroughALink) {
  if (!GetParam().links) GTEST_SKIP() << GetParam().name << " shows the program no links";
  place->write("target.dat", "game data");
  place->makeLink("link.lck", "target.dat");
  place->makeLink("dangling.lck", "nowhere.dat");
  std::unique_ptr<FileLock> lock;
  for (const char* name : {"link.lck", "dangling.lck"}) {
    EXPECT_EQ(files().tryLock(at(name), lock), error_code::kAccessDenied) << name;
    EXPECT_EQ(lock, nullptr) << name;
  }
  // The target's bytes show that the refused lock neither emptied nor wrote the file behind the
  // link.
  EXPECT_EQ(place->read("target.dat"), "game data");
  EXPECT_FALSE(place->read("nowhere.dat").has_value()) << "created through a link";
}

// A FIFO or a device named like a game file is refused at once, never waited on.
TEST_P(FileSystemContract, AnythingButARegularFileIsRefusedWithoutWaiting) {
  if (!GetParam().specialEntries)
    GTEST_SKIP() << GetParam().name << " has no entries but files and directories";
  const std::vector<std::string> specials = place->specialEntries();
  // With an empty list the loop would check nothing and the test would pass.
  ASSERT_FALSE(specials.empty());
  for (const std::string& path : specials) {
    // On POSIX a plain open of a FIFO for reading waits until a writer comes, so a host that did
    // that would hang here instead of failing. The paths are used as given, without at(), because
    // they may lie outside the directory.
    for (OpenMode mode :
         {OpenMode::kRead, OpenMode::kReadOwn, OpenMode::kReadWrite, OpenMode::kCreateTruncate}) {
      std::unique_ptr<File> file;
      EXPECT_EQ(files().open(path, mode, file), error_code::kAccessDenied) << path;
      EXPECT_EQ(file, nullptr) << path;
    }
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(files().tryLock(path, lock), error_code::kAccessDenied) << path;
    EXPECT_EQ(lock, nullptr) << path;
  }
}

// Where nobody else has a file open, a host that can tell says so, and a watch of the night's
// own file sees no writer come.
TEST_P(FileSystemContract, AFileNobodyElseOpenedHasNoWriter) {
  place->write("ghetto.dat", "players");
  EXPECT_EQ(files().checkWriters(at("ghetto.dat")), WriterCheck::kNoWriter);
  // A file that does not exist has no writer, which is a firm answer and not kCannotTell.
  EXPECT_EQ(files().checkWriters(at("missing.dat")), WriterCheck::kNoWriter);

  std::unique_ptr<File> night;
  ASSERT_EQ(files().open(at("ghetto.dat"), OpenMode::kReadWrite, night), 0);
  // Three bytes of "players" are read before the watch is asked for, so "yers" is left. Getting
  // exactly that afterwards shows that taking the watch did not move the position.
  std::uint8_t buffer[3];
  std::size_t got = 0;
  ASSERT_EQ(night->read(buffer, sizeof buffer, got), 0);
  std::unique_ptr<WriterWatch> watch;
  // A host that cannot watch says so and gives no watch, but the file has to stay usable.
  if (!GetParam().watchesWriters) {
    EXPECT_EQ(night->watchWriters(watch), WriterCheck::kCannotTell);
    EXPECT_EQ(watch, nullptr);
    EXPECT_EQ(readAll(*night), "yers") << "reads go on where they were";
    ASSERT_EQ(night->close(), 0);
    EXPECT_EQ(place->read("ghetto.dat"), "players");
    return;
  }
  ASSERT_EQ(night->watchWriters(watch), WriterCheck::kNoWriter);
  ASSERT_NE(watch, nullptr);
  EXPECT_FALSE(watch->writerCame());
  EXPECT_EQ(readAll(*night), "yers") << "reads go on where they were";
  if (GetParam().watchTurnsFileReadOnly) {
    // The file was opened with kReadWrite, yet once watched it refuses writes, so a caller has to
    // finish writing first. The position is at the end by now: a write that got through would
    // leave "playersx" for the last check.
    EXPECT_NE(writeText(*night, "x"), 0) << "open for reading only";
  }
  ASSERT_EQ(night->close(), 0);
  // Asked after the close on purpose: the watch must not depend on the handle it was taken from.
  EXPECT_FALSE(watch->writerCame()) << "the watch outlives the close";
  watch.reset();
  EXPECT_EQ(place->read("ghetto.dat"), "players");
}

}  // namespace
}  // namespace ghetto::testing
