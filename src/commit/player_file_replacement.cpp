#include "commit/player_file_replacement.hpp"

#include "commit/night_commit.hpp"
#include "data/game_files.hpp"
#include "data/player_record.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

PlayerFileReplacement::PlayerFileReplacement(Services& services, StagedNews& news,
                                             NightJournalFile& journal, CheckedRecordFile& player,
                                             const std::string& dataDir)
    : services_(services),
      news_(news),
      journal_(journal),
      player_(player),
      dataDir_(dataDir),
      temporary_(services.files, services.stops, temporaryFilePath(services.files, dataDir)),
      records_(services.files, temporary_.path(), PlayerRecord::kSize) {}

WriterCheck PlayerFileReplacement::watchWriters() {
  return player_.watchWriters(writers_);
}

// The temporary file is always made afresh: a leftover of a stopped night, or anything planted
// under that name, is removed first, and the new file is created exclusively. Every entry of the
// name goes, whatever its case (a stopped night of this program may leave ghetto.$$$ beside the
// GHETTO.$$$ of a DOS-era one): each erase takes away the one the name finds, until none is left.
// A stop from the moment the old entries are gone removes the new file. The new file is the
// game's as the old one was: same permission bits, owner and group.
void PlayerFileReplacement::create() {
  temporary_.create(OpenMode::kCreateNew);
  records_.borrow(temporary_.file());
  records_.setAccess(player_.access());
}

void PlayerFileReplacement::writeRecords(const std::uint8_t* records, std::size_t count) {
  records_.writeRecords(records, count);
}

bool PlayerFileReplacement::writerCame() const {
  return writers_ && writers_->writerCame();
}

// The order of the replace. Each step has reached the disk before the next begins, so that a stop
// or a power cut at any moment leaves either the old player file and no news of the night, or the
// new one with the journal of its news, which this night or the next start lands.
bool PlayerFileReplacement::commit(std::vector<RecordSample> samples) {
  FileSystem& files = services_.files;
  const bool hasNews = news_.hasChanges();
  PlayerFileMark mark;
  if (hasNews) {
    mark.before = player_.identity();
    mark.size = player_.recordCount() * PlayerRecord::kSize;
    mark.samples = std::move(samples);
  }
  // The night has read it; a host whose files exclude each other does not replace an open one.
  player_.close();
  // The last records reach the file before it is synced, so a full disk reports as a write.
  records_.flush();
  temporary_.sync();
  // The journal names the new file, which the rename keeps, and holds a few of its records, so a
  // later start can tell whether this night replaced the player file.
  if (hasNews) {
    mark.after = records_.identity();
    news_.putAllAway();
  }
  records_.close();  // written out already: it only lets the file go
  temporary_.close();
  const JournalOutline outline = hasNews ? journal_.finish(mark) : JournalOutline{};
  // May we replace? Not while a writer came: its writes must stay in the live file.
  if (writerCame()) {
    giveWay();
    return false;
  }
  // From the rename on, the night is done: a stop request no longer cuts it short.
  services_.stops.holdUntilEnd();
  if (!temporary_.replaceUnlessInUse(player_.path())) {
    giveWay();
    return false;
  }
  check(files.syncDirectory(dataDir_), "sync", files, dataDir_);
  // Writers waiting for the watch get the new player file.
  writers_.reset();
  if (hasNews) landNightJournal(files, journal_.path(), journal_.file(), true, outline, notes_);
  return true;
}

// The player file was never touched by the night, whatever it had made by then.
void PlayerFileReplacement::giveWay() {
  temporary_.remove();
  // The journal of the night's news, when it was written: its night never replaced the file.
  journal_.remove();
  services_.stops.releaseHold();
}

}  // namespace ghetto
