/*
 * Builds the stored journal of one night record by record, keeping only its unwritten end in
 * memory. store turns a piece of news into a record and returns its offset, which load and
 * takeBack take later to read the piece again or keep it from landing. Offsets run over the
 * written_ bytes of the file and on into pending_, so a piece can be reached before or after its
 * flush. finish closes the journal with the trailer and syncs it, so it comes after the last store
 * and takeBack.
 */
#include "commit/night_journal_file.hpp"

#include <algorithm>
#include <utility>

#include "data/game_files.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"

namespace ghetto {

namespace {

// A piece is looked at through its first bytes: its names, its stage part, and for most pieces
// its bytes too.
constexpr std::uint64_t kHead = 4096;

}  // namespace

std::string nightJournalPath(FileSystem& files) {
  return joinPath(files, files.currentDirectory(), kJournalFileName);
}

// The mark waits in pending_ like a record, so nothing is created here. It also puts the first
// entry at offset 16, which leaves 0 free to mean that a file has no piece before.
NightJournalFile::NightJournalFile(Services& services, std::size_t writeSize)
    : services_(services),
      writeSize_(writeSize),
      entries_(services.files),
      file_(services.files, services.stops, nightJournalPath(services.files)),
      pending_(kJournalMark) {}

NightJournalFile::~NightJournalFile() = default;

void NightJournalFile::create() {
  // The program's own, private to the game: the next start trusts only such a journal.
  file_.create(OpenMode::kCreateOwn);
}

void NightJournalFile::append(std::string_view bytes) {
  FileSystem& files = services_.files;
  if (!file_.isOpen()) create();
  // Reads and tag changes leave the file position elsewhere; without this seek the new bytes would
  // land on top of stored records.
  if (!atEnd_) {
    check(file().seek(written_), "write", files, path());
    atEnd_ = true;
  }
  check(file().write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "write",
        files, path());
  written_ += bytes.size();
}

void NightJournalFile::flush() {
  if (pending_.empty()) return;
  append(pending_);
  pending_.clear();
  if (pending_.capacity() > 2 * writeSize_) pending_.shrink_to_fit();
}

std::uint64_t NightJournalFile::store(StagedNews::Change change) {
  const std::string record = entryRecord(entries_.entryFor(std::move(change)));
  const std::uint64_t at = end();
  digest_ += digestTerm(at, kLands, recordSum(record));
  ++count_;
  ++lands_;
  // With a writeSize_ of 1000 and 700 bytes pending, a record of 400 flushes the 700 and waits
  // alone; one of 1200 flushes them and is written directly. Either way the file keeps the order
  // of the offsets.
  if (pending_.size() + record.size() > writeSize_) flush();
  if (record.size() >= writeSize_) {
    append(record);
  } else {
    pending_ += record;
  }
  return at;
}

// A range may straddle the flushed part: with written_ at 1000, 300 bytes from 900 are 100 from
// the file and 200 from the start of pending_. Past the end the answer is shorter than size.
std::string NightJournalFile::readAt(std::uint64_t at, std::uint64_t size) {
  std::string bytes;
  if (at < written_) {
    FileSystem& files = services_.files;
    const auto wanted = static_cast<std::size_t>(std::min(size, written_ - at));
    atEnd_ = false;
    check(file().seek(at), "read", files, path());
    check(readBytes(file(), bytes, wanted), "read", files, path());
    if (bytes.size() < wanted) broken();
  }
  if (bytes.size() < size) {
    // The rest waits to be written: every byte before it is in the file.
    const std::uint64_t from = at + bytes.size() - written_;
    if (from <= pending_.size()) {
      bytes += std::string_view(pending_).substr(static_cast<std::size_t>(from),
                                                 static_cast<std::size_t>(size - bytes.size()));
    }
  }
  return bytes;
}

// A piece that does not read back as it was written: the disk gave other bytes.
void NightJournalFile::broken() {
  throw RuntimeError(error_code::kDiskRead, "read " + fullPath(services_.files, path()));
}

bool NightJournalFile::load(std::uint64_t at, const std::string& path, bool whole, bool mustBe,
                            StagedNews::Piece& piece) {
  const std::string head = readAt(at, std::min(kHead, end() - std::min(end(), at)));
  JournalEntry entry;
  std::uint64_t recordSize = 0;
  std::uint64_t bytesAt = 0;
  std::uint64_t bytesSize = 0;
  if (!parseEntryHead(head, entry, recordSize, bytesAt, bytesSize)) broken();
  if (!entries_.names(entry, path)) {
    if (mustBe) broken();
    return false;
  }
  const std::uint64_t nightLength = entry.stage.nightLength;
  piece.ends.clear();
  if (whole) {
    const std::string record =
        recordSize <= head.size() ? head.substr(0, recordSize) : readAt(at, recordSize);
    // The bounds on nightLength keep the shift of the block ends below from wrapping under zero.
    if (!parseEntryRecord(record, entry) ||
        nightLength > entry.header.size() + entry.bytes.size() || nightLength < entry.bytes.size())
      broken();
    piece.sum = recordSum(record);
    piece.night = std::string(lastOf(entry.header + entry.bytes, nightLength));
    // Block ends count within bytes, but night may start with header bytes: with 50 bytes and a
    // nightLength of 60, an end at 50 becomes 60.
    for (const std::uint64_t end : entry.blockEnds)
      piece.ends.push_back(end + nightLength - entry.bytes.size());
  } else {
    // Only the end of the night's bytes is wanted here, so a long piece costs one short read more;
    // the header matters only when bytes is shorter than the window.
    const std::uint64_t tailSize = std::min(bytesSize, kEndOfFileWindow);
    const std::uint64_t tailAt = bytesAt + bytesSize - tailSize;
    const std::string tail =
        tailAt + tailSize <= head.size()
            ? head.substr(static_cast<std::size_t>(tailAt), static_cast<std::size_t>(tailSize))
            : readAt(at + tailAt, tailSize);
    piece.night = std::string(lastOf(entry.header + tail, std::min(nightLength, kEndOfFileWindow)));
  }
  piece.stage = std::move(entry.stage);
  piece.foundSize = entry.foundSize;
  piece.foundTail = entry.foundTail;
  piece.tailKnown = entry.tailKnown;
  return true;
}

void NightJournalFile::takeBack(std::uint64_t at, std::uint64_t sum) {
  // The unsigned sum swaps one term for the other even if it wraps. count_ stays, as the record is
  // still in the journal.
  digest_ += digestTerm(at, kTakenBack, sum) - digestTerm(at, kLands, sum);
  --lands_;
  if (at >= written_) {
    pending_[static_cast<std::size_t>(at - written_)] = kTakenBack;
    return;
  }
  // The journal is trusted only once its trailer is there, so the tag may change in place.
  FileSystem& files = services_.files;
  atEnd_ = false;
  check(file().seek(at), "write", files, path());
  check(file().write(reinterpret_cast<const std::uint8_t*>(&kTakenBack), 1), "write", files,
        path());
}

JournalOutline NightJournalFile::finish(const PlayerFileMark& mark) {
  FileSystem& files = services_.files;
  pending_ += trailerRecord(mark, count_, digest_);
  flush();
  std::string().swap(pending_);  // the landing needs the room
  file_.sync();
  const std::string gameDir = files.currentDirectory();
  // Syncing the file alone need not make its name in the directory durable.
  check(files.syncDirectory(gameDir), "sync", files, gameDir);
  JournalOutline outline;
  outline.playerFile = mark;
  outline.entriesAt = kJournalMark.size();
  // The trailer counts every record, the outline only those that land.
  outline.entries = lands_;
  outline.log.end = written_;
  return outline;
}

void NightJournalFile::remove() {
  file_.abandon();
  // The file is created by the first flush, so there may be none yet.
  if (services_.files.fileExists(path())) file_.remove();
}

}  // namespace ghetto
