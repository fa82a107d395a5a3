#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commit/night_journal.hpp"
#include "commit/staged_news.hpp"
#include "platform/file_system.hpp"

namespace ghetto {

// How the night's files are named in its journal, and what a journal may change: by place and
// bare name, the personal and town news checked, the raid's lines and the wall dropped on
// failure, the wall as records.
class NightEntries {
 public:
  explicit NightEntries(FileSystem& files);

  // The journal's entry for a change (or a piece of one) the night staged; its bytes move in.
  JournalEntry entryFor(StagedNews::Change change) const;
  // Whether the entry names the file the stage knows by that path.
  bool names(const JournalEntry& entry, const std::string& path) const;
  // Whether the path names one of the files the night writes its news to.
  bool isNightsFile(const std::string& path) const;
  // The full path of an entry's file in this game directory.
  std::string pathOf(const JournalEntry& entry) const;

 private:
  // Where the night's path of a file is, and its bare name there.
  struct Placed {
    NightPlace place;
    std::string_view name;
  };
  Placed placeOf(std::string_view path) const;

  FileSystem& files_;
  std::string gamePrefix_;
  std::string dataDir_;
  std::string dataPrefix_;
};

// A journal is only ever trusted to change the files a night changes, the way it changes them:
// anyone who may write the game directory could plant one, and boards run the night as root. The
// entry comes without its bytes, of which there are bytesSize.
bool isTheNightsChange(const JournalEntry& entry, std::uint64_t bytesSize);

}  // namespace ghetto
