/*
 * Looks for what could stop the nightly run, or make it lose or misread something, and adds each
 * point to a CheckReport with a severity and, where there is something to do, advice. Both
 * findRecordHazards overloads feed recordHazards, one from bytes in memory and one from the disk a
 * block at a time; the rules exist once, and a callback supplies the records. The RecordNeeds they
 * return must be at hand before findEntryHazards runs, because they decide how grave a missing
 * town news file or an unusable news file is. findBossHazards depends on neither and can run at
 * any point.
 */
#include "check/check_hazards.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "data/extended_text.hpp"
#include "data/game_files.hpp"
#include "data/night_files.hpp"
#include "data/player_record.hpp"
#include "data/real6.hpp"
#include "platform/checked_file.hpp"
#include "platform/cp437.hpp"
#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"
#include "rules/nightly_rules.hpp"
#include "rules/safe_interest.hpp"
#include "text/number_text.hpp"
#include "text/printable_text.hpp"

namespace ghetto {

namespace {

// The remainder of wall.dat's size by this shows a partial last entry: 400 bytes are two entries
// (368) and 32 bytes left over.
constexpr std::size_t kWallEntrySize = 184;
// Besides the new player file a night writes a few lines of news for a record at most, the stamp
// and a wall entry: a margin of 512 bytes a record and 16 KiB.
constexpr std::uint64_t kSpacePerRecord = 512;
constexpr std::uint64_t kSpaceMargin = 16 * 1024;
// A Real6 keeps its exponent in the first byte with a bias of 129: 0xA9 is 169, and 169 - 129 =
// 40. The sign is not in that byte, so one comparison catches huge negative amounts as well.
constexpr std::uint8_t kExactLimitExponent = 0xA9;  // 2^40: money beyond it is no longer whole

// Takes an index counted from 0 and shows it counted from 1: index 0 reads "record 1". The name is
// stored in code page 437 and is converted, because the report's text is UTF-8.
std::string recordText(std::uint64_t index, const PlayerRecord& record) {
  return "record " + std::to_string(index + 1) + " (\"" + cp437ToUtf8(record.name()) +
         "\", player " + std::to_string(record.playerNo()) + ")";
}

// Folds A to Z only and leaves other bytes as they are, whatever the locale. The results are
// compared with the game's file names, so those must be in lower case to match.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

const char* typeText(EntryType type) {
  switch (type) {
    case EntryType::kMissing:
      return "missing";
    case EntryType::kRegular:
      return "a file";
    case EntryType::kDirectory:
      return "a directory";
    case EntryType::kLink:
      return "a symbolic link";
    case EntryType::kFifo:
      return "a FIFO";
    case EntryType::kOther:
      return "a device or socket";
  }
  // Reached only by a value outside the enumerators above; a new EntryType needs its own case, or
  // messages show an empty text for it.
  return "";
}

// The grammar of a number the night reads from boss.dat, after leading spaces.
bool isNumberText(std::string_view text) {
  // Only spaces are skipped, not tabs. An empty or all-blank text ends on the next line, so
  // text[at] below is always a valid character.
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  // Moves at past a run of digits and returns how long the run was, possibly 0; the caller decides
  // whether 0 is allowed at that place.
  const auto digits = [&]() {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - start;
  };
  // One sign at most: after "+-5" the second sign is no digit, the count stays 0 and the text is
  // refused.
  if (text[at] == '+' || text[at] == '-') ++at;
  std::size_t count = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "."
    // alone fails the test below.
    count += digits();
  }
  if (count == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // An exponent mark must be followed by at least one digit: "1e5" and "1E-5" pass, "1e" and
    // "1e+" do not.
    if (digits() == 0) return false;
  }
  // Anything left over makes it no number: "12000 " stops at the trailing blank and "12,000" at
  // the comma.
  return at == text.size();
}

// Takes the findings of the record hazards, told in their order.
struct FindingSink {
  // Decides what becomes of a finding: the in-memory overload stores it, the first walk over a
  // file only counts it, and a later walk passes it on to whoever asked.
  std::function<void(const Finding&)> found;
  void add(CheckPart part, Severity severity, std::string id, std::string message,
           std::string advice = {}, std::vector<std::pair<std::string, long long>> figures = {}) {
    found(Finding{part, severity, std::move(id), std::move(message), std::move(advice),
                  std::move(figures)});
  }
};

// The record hazards of a player file of size bytes whose whole records next gives one by one, in
// their order; false from next ends the records.
RecordNeeds recordHazards(std::uint64_t size, const std::function<bool(PlayerRecord&)>& next,
                          FindingSink report) {
  RecordNeeds needs;
  // The division drops a partial last record. The loop below asks next at most this many times,
  // and the in-memory source relies on that limit instead of checking its own bounds.
  const std::uint64_t count = size / PlayerRecord::kSize;
  // With 634-byte records, a file of 1,300 bytes has two whole records (1,268) and a rest of 32.
  if (const std::uint64_t rest = size % PlayerRecord::kSize) {
    report.add(CheckPart::kHazards, Severity::kStop, "partial-record",
               "data/ghetto.dat is " + std::to_string(size) +
                   " bytes, not a whole number of 634-byte records: the night keeps " +
                   std::to_string(count) + " records and drops the last " + std::to_string(rest) +
                   " bytes",
               "find out where the bytes came from (a copy cut short, a transfer in text mode) "
               "and mend the file from a backup before the night runs",
               {{"droppedBytes", static_cast<long long>(rest)}});
  }
  // An empty file gets this finding alone; one of 1 to 633 bytes gets the partial-record stop as
  // well.
  if (count == 0 && size < PlayerRecord::kSize) {
    report.add(CheckPart::kHazards, Severity::kWarning, "no-records",
               "data/ghetto.dat holds no whole record: the night has nothing to do",
               "restore the player file if the game had players");
  }
  // Player number to the index of the first record that carried it.
  std::map<std::int16_t, std::uint64_t> firstWithNumber;
  // One buffer serves all records, so whatever must outlive a turn of the loop has to be copied
  // out of it, as the numbers and texts below are.
  PlayerRecord record;
  for (std::uint64_t i = 0; i < count && next(record); ++i) {
    const std::string who = recordText(i, record);
    // The field's first byte holds the length, and it is read raw here so that a value beyond the
    // field's width can be seen. The checks that follow are independent of each other: one record
    // may raise several findings.
    const std::uint8_t nameLength = record.bytes[PlayerRecord::kName.offset];
    const std::uint8_t kindLength = record.bytes[PlayerRecord::kKind.offset];
    if (nameLength > 62) {
      report.add(CheckPart::kHazards, Severity::kWarning, "name-too-long",
                 who + ": its name's length byte is " + std::to_string(nameLength) +
                     ", beyond the 62 characters of the field; read as its first 62",
                 "mend the record in the game");
    }
    if (kindLength > 5) {
      report.add(CheckPart::kHazards, Severity::kWarning, "kind-too-long",
                 who + ": its kind's length byte is " + std::to_string(kindLength) +
                     ", beyond the 5 characters of the field",
                 "mend the record in the game");
    }
    if (!record.isHuman() && !record.isNpc()) {
      report.add(CheckPart::kHazards, Severity::kWarning, "unknown-kind",
                 who + ": kind \"" + printableText(std::string(record.kind())) +
                     "\" is neither HUMAN nor NPC (case counts): no interest, no NPC upkeep, "
                     "only the nightly resets",
                 "set the kind to HUMAN or NPC in the game");
    }
    const Real6 gold = record.safeGold();
    // The order of these three tests matters, and a record gets at most one money finding. An
    // exponent byte of 0 means zero whatever the other bytes hold, so it has to be told apart
    // first. The 2^40 test comes before the cap because 1,099,511,627,776 is also above
    // 50,000,000,000 and would otherwise be reported as a plain gold-cap.
    if (gold.bytes[0] == 0 && std::any_of(gold.bytes.begin() + 1, gold.bytes.end(),
                                          [](std::uint8_t b) { return b != 0; })) {
      report.add(CheckPart::kHazards, Severity::kWarning, "money-not-a-number",
                 who +
                     ": the safe's six bytes are no money value (exponent 0 with other bytes "
                     "set): the night reads 0",
                 "check the record: it may come from another version of the game");
    } else if (gold.bytes[0] >= kExactLimitExponent) {
      report.add(CheckPart::kHazards, Severity::kWarning, "money-beyond-game",
                 who + ": " + groupedMoneyText(gold) +
                     " gold in the safe, beyond any sum the game makes (2^40): the bytes are "
                     "probably not money",
                 "check the record: it may come from another version of the game");
    } else if (widen(gold) >= widen(kGoldCap)) {
      report.add(CheckPart::kHazards, Severity::kWarning, "gold-cap",
                 who + ": " + groupedMoneyText(gold) +
                     " gold in the safe, at or above the cap of 50,000,000,000: no interest",
                 "nothing to do unless the balance is wrong");
    }
    // emplace leaves an existing entry alone, so later duplicates all point to the first holder:
    // if records 3, 7 and 9 share a number, both 7 and 9 are reported as sharing with record 3.
    const auto [first, fresh] = firstWithNumber.emplace(record.playerNo(), i);
    if (!fresh) {
      report.add(CheckPart::kHazards, Severity::kWarning, "shared-player-number",
                 who + " shares its player number with record " +
                     std::to_string(first->second + 1) + ": both write into " +
                     newsFileName(record.playerNo()),
                 "give each player its own number in the game");
    }
    // What the rules say they write for the record, asked of their table.
    if (nightWrites(NightFile::kPersonalNews, record) == WriteChance::kCertain)
      needs.personalNews.insert(record.playerNo());
    // Wider than the test for personal news: a raid that is merely possible counts here, while a
    // personal notice must be certain. Both are sets, so records that share a player number add it
    // once.
    if (nightWrites(NightFile::kRaidLines, record) != WriteChance::kNever)
      needs.raidNews.insert(record.playerNo());
    const WriteChance townNews = nightWrites(NightFile::kTownNews, record);
    // The flags gather over all records and are not cleared again. A certain promotion sets both,
    // so promotionCertain implies promotionPossible, and readers must test the certain one first.
    needs.promotionCertain |= townNews == WriteChance::kCertain;
    needs.promotionPossible |= townNews != WriteChance::kNever;
  }
  return needs;
}

// The record hazards of the player file at path, walked again for every writing of the report:
// the file's records are read a block at a time, as far as its size at the first walk.
class RecordHazardWalk final : public FindingWalk {
 public:
  // Opens the file just to fix its size. If that fails, size_ stays 0 and each walk then treats
  // the file as empty instead of reporting an error.
  RecordHazardWalk(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {
    std::unique_ptr<File> file;
    if (files_.open(path_, OpenMode::kRead, file) != 0) return;
    if (file->size(size_) != 0) size_ = 0;
    (void)file->close();  // only read
  }

  // Opens the file anew and keeps its position in local variables, so each call starts at the
  // first record and no handle stays open between walks.
  RecordNeeds walkAll(const std::function<void(const Finding&)>& found) const {
    std::unique_ptr<File> file;
    // After a failed open the pointer is made null, which the tests of file below rely on.
    if (files_.open(path_, OpenMode::kRead, file) != 0) file.reset();
    std::vector<std::uint8_t> block(kBlockRecords * PlayerRecord::kSize);
    // filled is how many bytes of the block hold data, used how many of them have been handed out.
    // Both start at 0, so the first call to next reads a block.
    std::size_t filled = 0, used = 0;
    // Bytes still to be asked of the file. It is 0 when there is no file, which keeps the read
    // below from touching a null pointer.
    std::uint64_t left = file ? size_ : 0;
    const auto next = [&](PlayerRecord& record) {
      // The next block once this one is used up, as far as the size the walk began with.
      if (used == filled) {
        filled = used = 0;
        // For 1,500 records (951,000 bytes) the first block takes 649,216 bytes and the second the
        // remaining 301,784, which are 476 records.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left));
        // Nothing wanted means no read at all: this is both the normal end and the case without a
        // file.
        const IoCode code = wanted > 0 ? readBytes(*file, block.data(), wanted, filled) : 0;
        left -= filled;
        // A short read counts as a failure too. Whole records that did arrive in this block are
        // still handed out; the refill after them then wants 0 bytes and ends the walk.
        if (code != 0 || filled < wanted) left = 0;  // a failed read ends the records
      }
      // Blocks are a whole number of records long, so fewer bytes than one record can remain only
      // at the end of the data or after a short read.
      if (filled - used < PlayerRecord::kSize) return false;
      std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(used), PlayerRecord::kSize,
                  record.bytes.begin());
      used += PlayerRecord::kSize;
      return true;
    };
    // The size from the constructor is passed, not the present one, so that later walks report the
    // same record count and the same dropped bytes even if the file has grown since.
    const RecordNeeds needs = recordHazards(size_, next, FindingSink{found});
    if (file) (void)file->close();  // only read
    return needs;
  }
  // The needs are dropped here: whoever repeats the walk wants the findings, and the needs were
  // already returned by the first walk.
  void walk(const std::function<void(const Finding&)>& found) const override { walkAll(found); }

 private:
  // Whole records at a time: 1,024 of them, about 634 KiB.
  static constexpr std::size_t kBlockRecords = 1024;
  // Held by reference, while the report walks again when it is written: the FileSystem must live
  // until then.
  FileSystem& files_;
  std::string path_;
  // Set in the constructor and not changed afterwards.
  std::uint64_t size_ = 0;
};

}  // namespace

// Each finding goes straight into report.findings, so the memory used grows with the number of
// faulty records.
RecordNeeds findRecordHazards(const std::vector<std::uint8_t>& playerBytes, CheckReport& report) {
  std::size_t at = 0;
  // Does not check for the end and always returns true. That holds because recordHazards asks no
  // more often than the number of whole records in playerBytes.
  const auto next = [&](PlayerRecord& record) {
    std::copy_n(playerBytes.begin() + static_cast<std::ptrdiff_t>(at), PlayerRecord::kSize,
                record.bytes.begin());
    at += PlayerRecord::kSize;
    return true;
  };
  return recordHazards(playerBytes.size(), next, FindingSink{[&](const Finding& finding) {
                         report.findings.push_back(finding);
                       }});
}

RecordNeeds findRecordHazards(FileSystem& files, const std::string& playerPath,
                              CheckReport& report) {
  // Shared ownership lets the report keep the walk after this function has returned.
  const auto walk = std::make_shared<RecordHazardWalk>(files, playerPath);
  int stops = 0, warnings = 0;
  // The first of the walks: it counts by severity and gathers the needs, and the texts of the
  // findings are thrown away.
  const RecordNeeds needs = walk->walkAll([&](const Finding& finding) {
    stops += finding.severity == Severity::kStop;
    warnings += finding.severity == Severity::kWarning;
  });
  // The counts go along with the walk, so they are known without holding or repeating the
  // findings.
  report.addWalk(CheckPart::kHazards, walk, stops, warnings);
  return needs;
}

void findBossHazards(FileSystem& files, HostProbe& probe, const std::string& dataDir,
                     CheckReport& report) {
  const std::string path = bossFilePath(files, dataDir);
  if (!files.fileExists(path)) {
    // fileExists said no, which can also mean that something other than a file has the name. The
    // probe tells the two apart: a missing boss.dat is fine, a directory in its place is a
    // warning.
    const EntryFacts facts = probe.entry(path);
    report.add(CheckPart::kHazards,
               facts.type == EntryType::kMissing ? Severity::kFine : Severity::kWarning,
               "boss-file-missing",
               facts.type == EntryType::kMissing
                   ? "no data/boss.dat: no boss is dethroned, every boss keeps the title"
                   : "data/boss.dat is " + std::string(typeText(facts.type)) +
                         ": no mark, no boss is dethroned",
               facts.type == EntryType::kMissing ? "" : "make data/boss.dat a plain file");
    return;
  }
  TextReader reader;
  std::string first, second;
  IoCode code = reader.open(files, path, kBossReadLimit);
  if (code != 0) {
    // A failed open costs only the mark, hence a warning; a failed read further down stops the
    // night, hence a stop under the same id.
    report.add(CheckPart::kHazards, Severity::kWarning, "boss-file-unreadable",
               "data/boss.dat cannot be opened (error " + std::to_string(code) +
                   "): no mark, no boss is dethroned",
               "make it a plain file the night's user may read");
    return;
  }
  // The mark is on the second line, so the first must be read to get past it. Its error is kept,
  // and the second read is skipped if it failed.
  code = reader.readLine(kBossLineCapacity, first);
  if (code == 0) code = reader.readLine(kBossLineCapacity, second);
  // Closed before the code is looked at, so that the error path leaves no open file behind.
  reader.close();
  if (code != 0) {
    report.add(CheckPart::kHazards, Severity::kStop, "boss-file-unreadable",
               "data/boss.dat cannot be read (error " + std::to_string(code) +
                   "): every night stops there",
               "restore data/boss.dat");
    return;
  }
  // A bare LF still inside the line shows that the reader did not take it for a line end. The mark
  // is then somewhere in first, and second must not be judged, hence the return below.
  if (first.find('\n') != std::string::npos) {
    report.add(CheckPart::kHazards, Severity::kWarning, "boss-file-unix-line-end",
               "data/boss.dat has Unix line ends (LF only): the night reads it as one line, so "
               "the mark is empty and reads as 0",
               "end its lines with CR LF (unix2dos data/boss.dat)");
    return;
  }
  try {
    // Converted before the grammar is tested, so a mark too large to store leaves by the catch as
    // a stop and cannot end up as the milder finding about text that is no number.
    const Real6 mark = real6FromText(second, "mark");
    // Text that is no number does not throw but counts as 0, so it needs this test of its own:
    // "12000" passes, while "12,000" or an empty line is warned about.
    if (!isNumberText(second)) {
      report.add(CheckPart::kHazards, Severity::kWarning, "boss-mark-not-a-number",
                 "data/boss.dat: the mark \"" + printableText(second) +
                     "\" is not a number as the night reads it (no trailing blanks or "
                     "separators): it counts as 0",
                 "write the mark as plain digits on the second line");
    } else {
      report.add(CheckPart::kHazards, Severity::kFine, "boss-mark",
                 "data/boss.dat: a boss keeps the title with a standing of at least " +
                     groupedMoneyText(mark));
    }
  } catch (const RuntimeError&) {
    report.add(CheckPart::kHazards, Severity::kStop, "boss-mark-too-large",
               "data/boss.dat: the mark \"" + printableText(second) +
                   "\" is too large for six bytes: every night stops with 205 at its first "
                   "record",
               "write a mark below 1.7E38 (a standing is at most 4,294,967,294)");
  }
}

namespace {

// One of the game's names, as the night uses it.
struct GameName {
  std::string dir;        // "" for the game directory, "data/" for DataDir
  std::string name;       // as the program writes it
  bool written;           // the night writes, creates or locks it
  Severity whenUnusable;  // what it costs when the night cannot use it
  bool dropped = false;   // the night drops a failure on it without a word (raid lines, the wall)
};

// Carries what the checks of single entries share. It owns nothing: the references must outlive
// it, which they do as a local of findEntryHazards.
struct EntryCheck {
  FileSystem& files;
  HostProbe& probe;
  const std::string& dataDir;
  CheckReport& report;
  // -1 means the owner is not known, and the check on the owner's access is then left out.
  std::int64_t gameOwner = -1;

  std::string pathOf(const GameName& name) const {
    // Game directory names are used as relative paths. For the others dir is mere display text:
    // the path is built from dataDir, which need not be called data.
    return name.dir.empty() ? name.name : joinPath(files, dataDir, name.name);
  }

  void entry(const GameName& name) {
    const std::string path = pathOf(name);
    const std::string shown = name.dir + name.name;
    const EntryFacts facts = probe.entry(path);
    // Absence is no finding here. Where it matters, as for the player file, the town news or the
    // wall, the calling code judges it with its own severity.
    if (facts.type == EntryType::kMissing) return;
    if (facts.type == EntryType::kLink && !name.written) {
      // There is no return after this finding: a link that is only read still goes through the
      // access checks below.
      report.add(CheckPart::kHazards, Severity::kFine, "link",
                 shown + " is a symbolic link, read through as the night only reads it");
    } else if (facts.type != EntryType::kRegular) {
      report.add(CheckPart::kHazards, name.whenUnusable,
                 facts.type == EntryType::kLink ? "link" : "not-a-file",
                 shown + " is " + typeText(facts.type) +
                     (name.dropped   ? ": what the night writes there is lost without a word"
                      : name.written ? ": the night never writes through it (access denied, 5)"
                                     : ": the night cannot read it"),
                 "replace it with a plain file");
      // Access is not looked at for an entry of the wrong kind, since it has to be replaced
      // anyway.
      return;
    }
    const int use = name.written ? kMayRead | kMayWrite : kMayRead;
    // Only a clear no is reported; an answer the host cannot give leaves no finding.
    if (probe.mayUse(path, use) == Answer::kNo) {
      report.add(CheckPart::kHazards, name.whenUnusable, "no-access",
                 shown + ": the user running this check may not " +
                     (name.written ? "read and write" : "read") + " it",
                 "run the night as the game's user, or give that user access (chmod/chown)");
    }
    // Left out when the owner is the current user. It asks for reading and writing even for files
    // the night only reads, because it is about the game's access and not the night's.
    if (gameOwner >= 0 && gameOwner != probe.currentUser() &&
        probe.userMayUse(gameOwner, facts, kMayRead | kMayWrite) == Answer::kNo) {
      report.add(CheckPart::kHazards, Severity::kWarning, "owner-no-access",
                 shown + ": the owner of the game directory (user " + std::to_string(gameOwner) +
                     "), as whom the game runs, may not read and "
                     "write it (mode " +
                     modeText(facts) + ", owner " + std::to_string(facts.owner) + ")",
                 "chown it to the game's user, or chmod it so the game may use it");
    }
    if (facts.hasAccessList) {
      report.add(CheckPart::kHazards, Severity::kWarning, "access-list",
                 shown + " has an access list: its mode bits do not tell all of who may use it",
                 "look at it with getfacl");
    }
  }

  static std::string modeText(const EntryFacts& facts) {
    char text[8];
    // Three octal digits with leading zeros: permissions of 420 decimal show as "644", and 4 as
    // "004".
    std::snprintf(text, sizeof text, "%03o", facts.permissions);
    return text;
  }

  // Names in a directory that differ only in case, among the game's names.
  void caseTwins(const std::string& directory, const std::string& shownDir,
                 const std::vector<std::string>& gameNames) {
    // Groups the real names by their lower-case form: GHETTO.DAT and ghetto.dat both land under
    // "ghetto.dat", and a group of two or more is a twin.
    std::map<std::string, std::vector<std::string>> byLower;
    for (const std::string& name : probe.names(directory)) byLower[lower(name)].push_back(name);
    for (const auto& [folded, names] : byLower) {
      // folded is in lower case, so gameNames must be given that way too. News files are
      // recognised by their pattern, as their numbers cannot be listed beforehand.
      const bool ours = std::find(gameNames.begin(), gameNames.end(), folded) != gameNames.end() ||
                        newsFileNumber(folded).has_value();
      if (names.size() < 2 || !ours) continue;
      // The exact name first, otherwise the first in byte order, as the night finds names.
      const bool exact = std::find(names.begin(), names.end(), folded) != names.end();
      // front() is the first in byte order only as long as probe.names returns its names sorted,
      // since the groups keep that order.
      const std::string used = exact ? folded : names.front();
      std::string all;
      for (const std::string& name : names) all += (all.empty() ? "" : ", ") + shownDir + name;
      report.add(CheckPart::kHazards, Severity::kWarning, "case-twins",
                 all + " differ only in case: the night uses " + shownDir + used +
                     " and never looks at the other",
                 "keep one of them (merge what the other holds by hand)");
    }
  }
};

}  // namespace

void findEntryHazards(FileSystem& files, HostProbe& probe, const std::string& dataDir,
                      const RecordNeeds& needs, CheckReport& report) {
  EntryCheck check{files, probe, dataDir, report};
  const EntryFacts gameDir = probe.entry(files.currentDirectory());
  // The owner of the game directory stands for the user the game runs as. It must be set before
  // the first call of check.entry, which reads it.
  check.gameOwner = gameDir.owner;
  const EntryFacts data = probe.entry(dataDir);
  const std::string playerPath = playerFilePath(files, dataDir);
  const EntryFacts player = probe.entry(playerPath);

  // The directories: the night creates its stamp, lock and raid lines in the game directory, the
  // temporary file and news in the data directory, and renames there.
  if (probe.mayUse(files.currentDirectory(), kMayWrite | kMaySearch) == Answer::kNo) {
    report.add(CheckPart::kHazards, Severity::kWarning, "no-access-directory",
               "the game directory: the user running this check may not create files in it "
               "(the stamp of a first start, nightly.lck, the police raid's news files)",
               "run the night as the game's user");
  }
  // The missing directory is tested first and the access only otherwise, so that one cause does
  // not give two stops.
  if (data.type == EntryType::kMissing) {
    report.add(CheckPart::kHazards, Severity::kStop, "no-data-directory",
               "no data directory: the night shows the error screen and does nothing",
               "restore data/ with ghetto.dat");
  } else if (probe.mayUse(dataDir, kMayWrite | kMaySearch) == Answer::kNo) {
    report.add(CheckPart::kHazards, Severity::kStop, "no-access-directory",
               "data/: the user running this check may not create and rename files in it: "
               "the night stops at creating data/ghetto.$$$ (5)",
               "run the night as the game's user, or give that user write access to data/");
  }
  if (data.hasAccessList) {
    report.add(CheckPart::kHazards, Severity::kWarning, "access-list",
               "data/ has an access list: its mode bits do not tell all of who may use it",
               "look at it with getfacl");
  }
  // Reported only when the data directory exists, because its absence has already been told. The
  // advice changes if a regular temporary file is there, as it may hold the only copy of the
  // players.
  if (data.type != EntryType::kMissing && player.type == EntryType::kMissing) {
    report.add(CheckPart::kHazards, Severity::kStop, "no-player-file",
               "no data/ghetto.dat: the night shows the error screen and does nothing",
               probe.entry(temporaryFilePath(files, dataDir)).type == EntryType::kRegular
                   ? "a night stopped at the rename: data/ghetto.$$$ may hold the players; "
                     "rename it to data/ghetto.dat"
                   : "restore data/ghetto.dat from a backup");
  }

  if (probe.currentUser() < 0) {
    report.add(CheckPart::kHazards, Severity::kFine, "access-not-checked",
               "owners, access lists and the game's own user are not checked on this host (" +
                   probe.hostName() + "); only read-only files are");
  }
  // The certain case is asked first, because promotionPossible is set along with it and would hide
  // the stop.
  const Severity promotion = needs.promotionCertain    ? Severity::kStop
                             : needs.promotionPossible ? Severity::kWarning
                                                       : Severity::kFine;
  if (probe.entry(kTownNewsFileName).type == EntryType::kMissing) {
    report.add(CheckPart::kHazards, promotion, "town-news-missing",
               std::string("no bionews.dat: ") +
                   (needs.promotionCertain ? "an NPC is promoted tonight, and the night stops "
                                             "there with 2 (file not found)"
                    : needs.promotionPossible
                        ? "an NPC may be promoted tonight, by the draws; the night then stops "
                          "there with 2 (file not found)"
                        : "no NPC is near a promotion tonight, so it is not needed yet"),
               "create it empty (touch bionews.dat): the night never creates it");
  }

  // The third column says whether the night writes the file; that decides which access is checked
  // and whether a link is acceptable. The town news is raised to at least a warning: its absence
  // may be harmless tonight, but an entry that is there and cannot be used is not.
  const std::vector<GameName> names = {
      {"", kDayStampFileName, true, Severity::kStop},
      {"", kLockFileName, true, Severity::kStop},
      {"", kTownNewsFileName, true, promotion == Severity::kFine ? Severity::kWarning : promotion},
      {"", kWallFileName, true, Severity::kWarning, true},
      {"data/", kPlayerFileName, true, Severity::kStop},
      {"data/", kBossFileName, false, Severity::kWarning},
      {"data/", kOneLinerFileName, false, Severity::kWarning},
  };
  for (const GameName& name : names) check.entry(name);
  // News files: a stop when a notice is certain tonight in a file whose failure stops the night.
  for (const bool inData : {false, true}) {
    const std::string directory = inData ? dataDir : files.currentDirectory();
    const NightPlace place = inData ? NightPlace::kDataDirectory : NightPlace::kGameDirectory;
    for (const std::string& name : probe.names(directory)) {
      const std::string folded = lower(name);
      // No value means the name does not belong to a news file.
      const std::optional<std::int16_t> parsed = newsFileNumber(folded);
      if (!parsed) continue;
      const NightFileRule rule = ruleOf(nightFileOf(place, folded));
      const auto& wanted = inData ? needs.personalNews : needs.raidNews;
      // A stop needs both: a player who is wanted in this directory tonight and a file whose
      // failure the night checks. If player 7 is in needs.personalNews, his unusable file in data/
      // is a stop under a checked rule; for a player not in the set it is a warning.
      const Severity severity =
          wanted.count(*parsed) && rule.checked ? Severity::kStop : Severity::kWarning;
      // An unchecked rule becomes the dropped flag, so the message says that the text is lost
      // silently instead of speaking of an access error.
      check.entry({inData ? "data/" : "", folded, true, severity, !rule.checked});
    }
  }
  // "data" is in the list because the directory itself can have a twin, such as DATA beside data.
  check.caseTwins(files.currentDirectory(), "",
                  {kDayStampFileName, kLockFileName, kTownNewsFileName, kWallFileName, "data"});
  if (data.type != EntryType::kMissing) {
    check.caseTwins(dataDir, "data/",
                    {kPlayerFileName, kTemporaryFileName, kBossFileName, kOneLinerFileName});
  }

  const EntryFacts temporary = probe.entry(temporaryFilePath(files, dataDir));
  // Asks for the player file as well: without it the temporary file may be the only copy, and the
  // advice of the no-player-file stop covers that case.
  if (temporary.type != EntryType::kMissing && player.type != EntryType::kMissing) {
    report.add(CheckPart::kHazards, Severity::kWarning, "leftover-temporary",
               "data/ghetto.$$$ is there (" + std::string(typeText(temporary.type)) + ", " +
                   std::to_string(temporary.size) +
                   " bytes), left by a night that stopped: the next night removes it",
               "nothing to do unless data/ghetto.dat is damaged; then it may hold a night's "
               "players");
  }

  // A host that cannot tell gets a finding of its own, so that silence here means a free lock and
  // not an unknown one.
  switch (probe.lockState(kLockFileName)) {
    case LockState::kHeld:
      report.add(CheckPart::kHazards, Severity::kWarning, "lock-held",
                 "nightly.lck is held (or its stand-in nightly.lck.pid is there): a start is "
                 "running the night right now, so the files may be half way through it, or a "
                 "stopped start left the entry, which the next start clears",
                 "run --check again when that start has ended");
      break;
    case LockState::kNotChecked:
      report.add(CheckPart::kHazards, Severity::kFine, "lock-not-checked",
                 "whether a start holds nightly.lck is not checked on this host (" +
                     probe.hostName() + ")",
                 "make sure no start is running before you change files");
      break;
    case LockState::kFree:
      break;
  }

  // No value means the host cannot tell the free space, and nothing is reported. Without a data
  // directory the file system of the game directory is measured instead.
  if (const auto free =
          probe.freeBytes(data.type == EntryType::kMissing ? files.currentDirectory() : dataDir)) {
    const std::uint64_t needed = player.size + kSpaceMargin;
    if (*free < needed) {
      report.add(
          CheckPart::kHazards, Severity::kStop, "disk-full",
          std::to_string(*free) + " bytes free beside the player file, which needs " +
              std::to_string(player.size) + " for its new copy and a margin of " +
              std::to_string(kSpaceMargin) + ": the night may stop with 101 (disk write error)",
          "free some space on that file system", {{"freeBytes", static_cast<long long>(*free)}});
    }
  }

  const EntryFacts wall = probe.entry(kWallFileName);
  if (wall.type == EntryType::kMissing) {
    report.add(CheckPart::kHazards, Severity::kFine, "no-wall",
               "no wall.dat: no graffiti is ever written (the night never creates it)");
  } else if (wall.type == EntryType::kRegular && wall.size % kWallEntrySize != 0) {
    report.add(CheckPart::kHazards, Severity::kWarning, "wall-partial-entry",
               "wall.dat ends in a partial entry of " + std::to_string(wall.size % kWallEntrySize) +
                   " bytes: the next graffiti overwrites it",
               "nothing to do unless those bytes matter to the game");
  }
  // Said only when there is a wall: without wall.dat no graffiti is written anyway, and the
  // no-wall finding has told that.
  if (probe.entry(oneLinerFilePath(files, dataDir)).type == EntryType::kMissing &&
      wall.type != EntryType::kMissing) {
    report.add(CheckPart::kHazards, Severity::kWarning, "no-one-liners",
               "no data/1line.dat: the wall never gets graffiti", "restore data/1line.dat");
  }
}

}  // namespace ghetto
