#include "support/land_staged.hpp"

#include <memory>

#include "pass/night_commit.hpp"
#include "platform/checked_file.hpp"

namespace ghetto::testing {

LandingLog freshLog(const NightJournal& journal, std::uint64_t end) {
  LandingLog log;
  log.steps.resize(journal.entries.size());
  log.written.resize(journal.entries.size());
  log.landed.resize(journal.entries.size());
  log.end = end;
  return log;
}

std::vector<std::string> storeAndLand(FileSystem& files, const NightJournal& journal) {
  const std::string path = nightJournalPath(files);
  const std::string bytes = journalBytes(journal);
  std::unique_ptr<File> file;
  check(files.open(path, OpenMode::kCreateTruncate, file), "create", files, path);
  check(file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "write",
        files, path);
  check(file->close(), "close", files, path);
  std::vector<std::string> notes;
  landNightJournal(files, path, journal, freshLog(journal, bytes.size()), notes);
  return notes;
}

std::vector<std::string> landStaged(FileSystem& files, StagedNews& news) {
  return storeAndLand(files, nightJournal(files, news, {}));
}

}  // namespace ghetto::testing
