#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit/night_journal.hpp"
#include "commit/stored_files.hpp"
#include "platform/file_system.hpp"

namespace ghetto {

// The last count bytes of the text, or all of it when shorter. The stage keeps a check sum of a
// file's last kEndOfFileWindow bytes as the night found it, so a late landing can tell the file
// unchanged, and as many of the night's last bytes of a file it put away, for the next append.
std::string_view lastOf(std::string_view text, std::uint64_t count);

// The night's writes to the game's news files, the raid's lines and the wall, kept from the files
// so that they land together with the new player file or not at all.
//
// The night's steps write through it as through the file system beneath, and every open, read,
// cut and write gives what it would have given on the disk. Every open that may write makes the
// same first call there that the step's own open makes, so a refusal (a missing town news file,
// a directory, a link, a file made read-only) answers as before, at the same moment: an existing
// file is opened for reading and writing (again at every open, as the step's own opens do), a
// missing one is only looked for (opened for reading and writing, so a link or a directory in its
// place is refused as a creation would be). What the steps read of the file comes from the file
// as it was, beneath what they wrote and cut, which stays here. Reads, and every other call, go
// straight on.
//
// The stage holds the night's news in memory up to its budget. Given a spill (the night's
// journal), it puts what it holds beyond that there between the records of the pass, a piece of
// each file at a time, and keeps of such a file only where its last piece is; a later open of the
// file reads back the little it needs (the last bytes, which an append looks at), and a step that
// reaches further back into the night's own bytes takes every piece of the file back first.
class StagedNews final : public ForwardingFileSystem {
 public:
  // What the stage may hold of the night's news, its own bookkeeping counted, before it puts
  // files away: with the rest of the program, the night stays within a few MiB however many
  // notices it writes.
  static constexpr std::size_t kBudget = 512 * 1024;
  // A file that holds more than this of it goes away at the next look at the budget, however
  // lately it was opened, so that no piece of news put away or landed is large.
  static constexpr std::size_t kLargestPiece = kBudget / 4;

  // One file the night changed, or one piece of it: its first keep bytes as they were, then
  // created's bytes (what the open that created it wrote), then bytes. A later piece of a file
  // finds the file as the pieces before it leave it: keep and foundSize are where it begins.
  struct Change {
    std::string path;
    std::uint64_t keep = 0;
    std::string bytes;
    bool created = false;         // the file was missing, and the night's first write made it
    std::string creation;         // what the creating open wrote (a news file's header)
    std::uint64_t foundSize = 0;  // the file's size when the night first opened it
    std::uint64_t foundTail = 0;  // check sum of its last 128 bytes then, when the night read them
    bool tailKnown = false;
    std::vector<std::uint64_t> blockEnds;  // where each open's writes end, within bytes
    EntryStage stage;                      // what the stage needs to take the file up again
  };

  // A piece the spill holds, as the stage takes it back.
  struct Piece {
    EntryStage stage;
    std::string night;                // its night's bytes; only their last 128 unless whole
    std::vector<std::uint64_t> ends;  // where its blocks end within them (whole only)
    std::uint64_t foundSize = 0;      // the file as its first piece found it
    std::uint64_t foundTail = 0;
    bool tailKnown = false;
    std::uint64_t sum = 0;  // the stored piece's check sum, by which the spill takes it back
  };

  // Where the stage puts the files it holds beyond its budget. A failure of the spill is a
  // failure of the night: it throws the run-time error.
  class Spill {
   public:
    virtual ~Spill() = default;
    // Puts the piece away; answers where it is.
    virtual std::uint64_t store(Change change) = 0;
    // The piece stored at `at`, when it is path's; false when it is another file's, which is a
    // failure when the stage knows it to be path's (mustBe).
    virtual bool load(std::uint64_t at, const std::string& path, bool whole, bool mustBe,
                      Piece& piece) = 0;
    // The piece stored at `at` lands nothing: the stage took it back to go on with it.
    virtual void takeBack(std::uint64_t at, std::uint64_t sum) = 0;
    // Where the next piece would go.
    virtual std::uint64_t end() const = 0;
    // Whether the file is one the night writes, which a look may open for reading and writing.
    virtual bool isNightsFile(const std::string& path) const = 0;
  };

  // Without a spill, the stage holds everything.
  explicit StagedNews(FileSystem& files, Spill* spill = nullptr, std::size_t budget = kBudget);
  ~StagedNews() override;

  // Whether anything staged changes a file, held or put away.
  bool hasChanges() const;
  // The last file whose open for writing was refused because another program holds it (a sharing
  // violation: a lease, a sharing mode that only reads), as the step named it; none while no open
  // was refused so. The night gives way to that program as to one that writes the player file.
  const std::optional<std::string>& heldFile() const { return heldFile_; }
  // What the stage holds now, by its own count, and how many files it keeps only the place of.
  std::size_t held() const { return held_; }
  std::size_t filesPutAway() const { return stored_.files(); }
  // When the stage holds more than its budget, puts the files that are not open in the spill,
  // those opened longest ago first, until it holds half of it; and any file not open that holds
  // more than the largest piece.
  void holdWithin();
  // Puts every file in the spill, in the order the night first opened them, and forgets them. No
  // staged file may be open then.
  void putAllAway();
  // Hands over the files changed that the stage holds, in the order the night first opened them,
  // and forgets every file staged: the stage is empty afterwards, as at its start. The bytes move
  // out rather than being copied. No staged file may be open then.
  std::vector<Change> takeChanges();

  // Every other call goes straight on; reports name the files as the disk spells them, staged or
  // not.
  bool fileExists(const std::string& path) override;
  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override;

  // A file as the night sees it: kept bytes of the old file, the night's bytes put away (their
  // last ones in before), then the night's bytes held.
  struct Staged {
    std::uint64_t keep = 0;
    std::uint64_t addedAt = 0;  // where added begins: keep, or past the pieces put away
    std::string added;
    std::string before;      // the night's bytes just before addedAt, as many as it keeps
    std::uint64_t last = 0;  // where the spill holds the file's last piece; 0: none
    bool created = false;
    bool changed = false;
    std::uint64_t foundSize = 0;
    std::uint64_t foundTail = 0;
    bool tailKnown = false;
    std::uint64_t creationEnd = 0;         // where the creating open's writes ended
    std::vector<std::uint64_t> blockEnds;  // file offsets where an open's writes ended
    // The last bytes the night read of the old file, for a later read of them again.
    std::uint64_t seenAt = 0;
    std::string seen;
    std::uint64_t order = 0;  // when the night first opened it, or took it up again
    std::uint64_t used = 0;   // when it was last opened
    int open = 0;             // how many of its opens are not closed
    std::size_t counted = 0;  // what it counts toward held()
  };

  // For the files open on the stage: what a file now holds counts toward held(); every piece
  // put away comes back, as a step reaches into the night's bytes before those held.
  void recount(const std::string& path, Staged& staged);
  void takeBackEverything(const std::string& path, Staged& staged);

 private:
  using Files = std::map<std::string, Staged>;
  // The last look for a file not staged, an open for reading and writing, and what it gave, for
  // the open of that file that follows.
  struct Look {
    bool made = false;
    std::string path;
    IoCode code = 0;
    std::unique_ptr<File> file;
  };
  // The last look when it was at path, for an open of it; any other is let go.
  Look takeLook(const std::string& path);
  Staged& stage(const std::string& path, std::uint64_t size, bool created);
  // The disk's open of a file the night may write; a sharing violation is noted in heldFile_.
  IoCode openOnDisk(const std::string& path, std::unique_ptr<File>& file);
  // The file's piece to put away or hand over: what it holds, after what it put away before.
  Change changeOf(const std::string& path, Staged& staged);
  // Puts the file away and forgets it, or only forgets it when it holds nothing to land; false
  // when the table of files put away cannot take it, and the stage keeps it. The last time, at the
  // commit, needs no table.
  bool putAway(Files::iterator staged, bool last);
  // The file among those put away, taken up again; nullptr when it is none of them.
  Staged* takeUp(const std::string& path);
  void forget(Files::iterator staged);

  Spill* spill_;
  std::size_t budget_;
  Files staged_;             // references stay valid as it grows
  Files::iterator largest_;  // a file that holds more than the largest piece, when one does
  StoredFiles stored_;
  std::uint64_t opens_ = 0;
  std::size_t held_ = 0;
  bool putAway_ = false;  // something was put in the spill
  Look look_;
  std::optional<std::string> heldFile_;
};

}  // namespace ghetto
