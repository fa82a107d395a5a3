/*
 * Turns a night's journal into bytes and back. journalBytes writes a mark, a length, the night and
 * a check sum over all of these; stepBytes, writtenBytes and landedBytes make the notes that
 * follow it, each sealed with a sum of its own. parseJournal takes the night through
 * parseJournalNight, whose entries size the landing log, and then lets readJournalNotes fill that
 * log in. The stored layout exists only as the order of the put and get calls, so each writer and
 * its reader must change together.
 */
#include "data/night_journal.hpp"

#include <array>

#include "data/check_sum.hpp"
#include "data/little_endian.hpp"

namespace ghetto {

namespace {

constexpr std::string_view kMark = "GHETTO NIGHT 2\r\n";
// Bits of an entry's flag byte as stored: an entry both checked and found, with the other two
// unset, has 1 | 4 = 5.
constexpr std::uint8_t kChecked = 1;
constexpr std::uint8_t kMayCreate = 2;
constexpr std::uint8_t kFound = 4;
constexpr std::uint8_t kTailKnown = 8;
// The first byte of a note, from which readJournalNotes knows the note's length.
constexpr char kStepNote = 'P';
constexpr char kWrittenNote = 'W';
constexpr char kLandedNote = 'L';
// The mark's 16 characters and the 8 bytes of the length: journalNightLength can judge a journal
// from these 24 bytes alone.
static_assert(kJournalHeadSize == kMark.size() + sizeof(std::uint64_t));

template <typename T>
void put(std::string& out, T value) {
  std::array<std::uint8_t, sizeof(T)> bytes{};
  storeLittleEndian(bytes.data(), value);
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The length goes in front, so a text may hold line ends or zero bytes without being cut short
// when getText reads it.
void putText(std::string& out, std::string_view text) {
  put(out, static_cast<std::uint64_t>(text.size()));
  out += text;
}

void putIdentity(std::string& out, const FileIdentity& identity) {
  put(out, identity.volume);
  put(out, identity.file);
}

// Reads stored bytes front to back; any read past their end makes them not whole.
class JournalReader {
 public:
  explicit JournalReader(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  T get() {
    // A read past the end gives zero and the failure sticks, so a caller can read a run of fields
    // and ask once afterwards whether all of them were there.
    if (!has(sizeof(T))) return T{};
    const T value = loadLittleEndian<T>(reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at_);
    at_ += sizeof(T);
    return value;
  }
  std::string getText() {
    const auto size = get<std::uint64_t>();
    if (!has(size)) return {};
    std::string text(bytes_.substr(at_, static_cast<std::size_t>(size)));
    at_ += static_cast<std::size_t>(size);
    return text;
  }
  FileIdentity getIdentity() {
    FileIdentity identity;
    identity.volume = get<std::uint64_t>();
    identity.file = get<std::uint64_t>();
    return identity;
  }
  // A count of items of at least itemSize bytes each: one larger than the bytes left can hold
  // makes the bytes not whole, before anything is made room for.
  std::uint64_t getCount(std::size_t itemSize) {
    const auto count = get<std::uint64_t>();
    // Dividing the bytes left, rather than multiplying the count, cannot overflow on a huge stored
    // count. With 50 bytes left and items of 24, a count of 2 passes and 3 fails.
    if (!failed_ && count > (bytes_.size() - at_) / itemSize) failed_ = true;
    return failed_ ? 0 : count;
  }
  // Bytes left over count against it too, not only missing ones.
  bool whole() const { return !failed_ && at_ == bytes_.size(); }
  bool failed() const { return failed_; }
  std::size_t at() const { return at_; }

 private:
  bool has(std::uint64_t size) {
    // at_ never passes the end, so the subtraction cannot wrap; at_ + size could, with a size read
    // from damaged bytes.
    if (failed_ || size > bytes_.size() - at_) failed_ = true;
    return !failed_;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// The stored journal's length, so that its bytes are made in one allocation of exactly that size
// rather than grown by doubling (the night's news may be megabytes).
std::size_t storedSize(const NightJournal& journal) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  std::size_t size = kMark.size() + kWord + 5 * kWord +
                     3 * kWord * journal.playerFile.samples.size() + kWord + kWord;
  for (const JournalEntry& entry : journal.entries) {
    size += 1 + 1 + sizeof(std::uint32_t) + 4 * kWord + 4 * kWord + entry.name.size() +
            entry.header.size() + entry.bytes.size() + kWord * entry.blockEnds.size();
  }
  return size;
}

// A note after the journal: its kind, its fields, a check sum over both.
std::string sealed(std::string note) {
  // The sum is worked out before put appends it, so it covers the note alone.
  put(note, checkSum(note));
  return note;
}

}  // namespace

std::string journalBytes(const NightJournal& journal) {
  std::string out;
  out.reserve(storedSize(journal));
  out += kMark;
  // Holds the place of eight bytes, so that the real length can be written over them without
  // moving what follows.
  put(out, std::uint64_t{0});  // the night's length, known at its end
  const PlayerFileMark& mark = journal.playerFile;
  putIdentity(out, mark.before);
  putIdentity(out, mark.after);
  put(out, mark.size);
  put(out, static_cast<std::uint64_t>(mark.samples.size()));
  for (const RecordSample& sample : mark.samples) {
    put(out, sample.index);
    put(out, sample.before);
    put(out, sample.after);
  }
  put(out, static_cast<std::uint64_t>(journal.entries.size()));
  for (const JournalEntry& entry : journal.entries) {
    const auto flags = static_cast<std::uint8_t>(
        (entry.checked ? kChecked : 0) | (entry.mayCreate ? kMayCreate : 0) |
        (entry.found ? kFound : 0) | (entry.tailKnown ? kTailKnown : 0));
    put(out, static_cast<std::uint8_t>(entry.place));
    put(out, flags);
    put(out, entry.recordSize);
    put(out, entry.foundSize);
    put(out, entry.foundTail);
    put(out, entry.keep);
    putText(out, entry.name);
    putText(out, entry.header);
    putText(out, entry.bytes);
    put(out, static_cast<std::uint64_t>(entry.blockEnds.size()));
    for (const std::uint64_t end : entry.blockEnds) put(out, end);
  }
  std::array<std::uint8_t, sizeof(std::uint64_t)> length{};
  // The length counts neither the head nor the closing sum. If out holds 200 bytes here, 200 - 16
  // - 8 = 176 is stored; the finished night has 208, and parseJournalNight finds 208 - 24 - 8 =
  // 176 again. It must be in place before the sum is taken, which covers it.
  storeLittleEndian(length.data(),
                    static_cast<std::uint64_t>(out.size() - kMark.size() - length.size()));
  out.replace(kMark.size(), length.size(), reinterpret_cast<const char*>(length.data()),
              length.size());
  put(out, checkSum(out));
  return out;
}

std::string stepBytes(const LandingStep& step) {
  std::string note(1, kStepNote);
  put(note, step.entry);
  putIdentity(note, step.file);
  put(note, step.at);
  put(note, step.from);
  put(note, static_cast<std::uint8_t>(step.withHeader ? 1 : 0));
  put(note, step.size);
  return sealed(std::move(note));
}

// Counts only after a step note for the same entry; readJournalNotes stops at one that has no step
// before it.
std::string writtenBytes(std::uint64_t entry) {
  std::string note(1, kWrittenNote);
  put(note, entry);
  return sealed(std::move(note));
}

// Marks the entries from first to last, both included, so one note can cover a whole run; a single
// entry is given as both.
std::string landedBytes(std::uint64_t first, std::uint64_t last) {
  std::string note(1, kLandedNote);
  put(note, first);
  put(note, last);
  return sealed(std::move(note));
}

namespace {

// The night as stored, up to its check sum; nothing when it is not whole.
std::optional<NightJournal> parseNight(std::string_view body) {
  JournalReader reader(body);
  NightJournal journal;
  PlayerFileMark& mark = journal.playerFile;
  mark.before = reader.getIdentity();
  mark.after = reader.getIdentity();
  mark.size = reader.get<std::uint64_t>();
  const std::uint64_t samples = reader.getCount(3 * sizeof(std::uint64_t));
  mark.samples.reserve(static_cast<std::size_t>(samples));
  for (std::uint64_t i = 0; i < samples; ++i) {
    RecordSample sample;
    sample.index = reader.get<std::uint64_t>();
    sample.before = reader.get<std::uint64_t>();
    sample.after = reader.get<std::uint64_t>();
    mark.samples.push_back(sample);
  }
  const std::uint64_t count = reader.getCount(1);
  for (std::uint64_t i = 0; i < count && !reader.failed(); ++i) {
    JournalEntry entry;
    const auto place = reader.get<std::uint8_t>();
    // Checked before the cast, so that an entry never carries a place outside the enum.
    if (place > static_cast<std::uint8_t>(NightPlace::kDataDirectory)) return std::nullopt;
    entry.place = static_cast<NightPlace>(place);
    const auto flags = reader.get<std::uint8_t>();
    entry.checked = (flags & kChecked) != 0;
    entry.mayCreate = (flags & kMayCreate) != 0;
    entry.found = (flags & kFound) != 0;
    entry.tailKnown = (flags & kTailKnown) != 0;
    entry.recordSize = reader.get<std::uint32_t>();
    entry.foundSize = reader.get<std::uint64_t>();
    entry.foundTail = reader.get<std::uint64_t>();
    entry.keep = reader.get<std::uint64_t>();
    entry.name = reader.getText();
    entry.header = reader.getText();
    entry.bytes = reader.getText();
    const std::uint64_t ends = reader.getCount(sizeof(std::uint64_t));
    entry.blockEnds.reserve(static_cast<std::size_t>(ends));
    for (std::uint64_t e = 0; e < ends; ++e) entry.blockEnds.push_back(reader.get<std::uint64_t>());
    journal.entries.push_back(std::move(entry));
  }
  // Catches any read that failed above, so the entries filled with zeros after a failure are
  // dropped with the rest of the night.
  if (!reader.whole()) return std::nullopt;
  return journal;
}

}  // namespace

// Applies notes in order until one is cut short or cannot be right. The log must already have a
// slot for each entry of the night. True means the notes ran out, perhaps in the middle of one;
// false means a note had an unknown kind, a wrong sum or an entry that does not fit. Either way
// used stands just after the last note taken, and what the earlier notes told stays in the log.
bool readJournalNotes(std::string_view notes, LandingLog& log, std::size_t& used) {
  constexpr std::size_t kSum = sizeof(std::uint64_t);
  // Must match what stepBytes puts: the kind, six 64-bit fields and the header flag, 1 + 48 + 1 =
  // 50 bytes, or 58 with the sum.
  constexpr std::size_t kStepSize = 1 + 6 * sizeof(std::uint64_t) + 1;
  constexpr std::size_t kWrittenSize = 1 + sizeof(std::uint64_t);
  constexpr std::size_t kLandedSize = 1 + 2 * sizeof(std::uint64_t);
  used = 0;
  while (used < notes.size()) {
    const char kind = notes[used];
    const std::size_t size = kind == kStepNote      ? kStepSize
                             : kind == kWrittenNote ? kWrittenSize
                             : kind == kLandedNote  ? kLandedSize
                                                    : 0;
    if (size == 0) return false;
    // A note without all its bytes ends the reading without being an error. After a whole step (58
    // bytes) and a whole written note (17), ten bytes of a third leave used at 75.
    if (notes.size() - used < size + kSum) return true;
    const std::string_view note = notes.substr(used, size);
    if (JournalReader(notes.substr(used + size, kSum)).get<std::uint64_t>() != checkSum(note))
      return false;
    JournalReader reader(note.substr(1));
    const std::size_t entries = log.steps.size();
    if (kind == kStepNote) {
      LandingStep step;
      step.entry = reader.get<std::uint64_t>();
      step.file = reader.getIdentity();
      step.at = reader.get<std::uint64_t>();
      step.from = reader.get<std::uint64_t>();
      step.withHeader = reader.get<std::uint8_t>() != 0;
      step.size = reader.get<std::uint64_t>();
      if (step.entry >= entries) return false;
      // A later step for the same entry replaces the earlier one, and the written mark goes back
      // to false because it spoke of the step before.
      log.steps[static_cast<std::size_t>(step.entry)] = step;
      log.written[static_cast<std::size_t>(step.entry)] = false;
    } else if (kind == kWrittenNote) {
      const auto entry = reader.get<std::uint64_t>();
      if (entry >= entries || !log.steps[static_cast<std::size_t>(entry)]) return false;
      log.written[static_cast<std::size_t>(entry)] = true;
    } else {
      const auto first = reader.get<std::uint64_t>();
      const auto last = reader.get<std::uint64_t>();
      // With last inside the log, the loop below stays within landed and i cannot wrap.
      if (first > last || last >= entries) return false;
      for (std::uint64_t i = first; i <= last; ++i) log.landed[static_cast<std::size_t>(i)] = true;
    }
    used += size + kSum;
    // Moves along with used, so end stays the journal offset just after the last note taken, even
    // when the notes are read in several calls.
    log.end += size + kSum;
  }
  return true;
}

// Gives the length as stored, before any check sum has confirmed it; nothing when the head is
// short or the mark differs.
std::optional<std::uint64_t> journalNightLength(std::string_view head) {
  if (head.size() < kJournalHeadSize || head.substr(0, kMark.size()) != kMark) return std::nullopt;
  return JournalReader(head.substr(kMark.size(), sizeof(std::uint64_t))).get<std::uint64_t>();
}

// Takes exactly one night, from its mark to its sum, with no notes behind it. The size is compared
// first, so that the sum is looked for inside the bytes, and the fields are parsed only once the
// sum agrees.
std::optional<StoredJournal> parseJournalNight(std::string_view bytes) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  const std::optional<std::uint64_t> length = journalNightLength(bytes);
  if (!length || bytes.size() < kJournalHeadSize + kWord ||
      *length != bytes.size() - kJournalHeadSize - kWord)
    return std::nullopt;
  const std::size_t sumAt = kJournalHeadSize + static_cast<std::size_t>(*length);
  if (JournalReader(bytes.substr(sumAt, kWord)).get<std::uint64_t>() !=
      checkSum(bytes.substr(0, sumAt))) {
    return std::nullopt;
  }
  std::optional<NightJournal> night = parseNight(bytes.substr(kJournalHeadSize, *length));
  if (!night) return std::nullopt;
  StoredJournal stored{std::move(*night), {}};
  // One slot for each entry, so that the entry numbers in the notes index the log directly; no
  // entry has a step, or is written or landed, yet.
  stored.log.steps.resize(stored.night.entries.size());
  stored.log.written.resize(stored.night.entries.size());
  stored.log.landed.resize(stored.night.entries.size());
  stored.log.end = bytes.size();
  return stored;
}

std::optional<StoredJournal> parseJournal(std::string_view bytes) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  const std::optional<std::uint64_t> length = journalNightLength(bytes);
  // Here the bytes may go on after the night, so the length need only fit. The size test comes
  // first because the subtraction would wrap on a shorter input.
  if (!length || bytes.size() < kJournalHeadSize + kWord ||
      *length > bytes.size() - kJournalHeadSize - kWord)
    return std::nullopt;
  const std::size_t nightEnd = kJournalHeadSize + static_cast<std::size_t>(*length) + kWord;
  std::optional<StoredJournal> stored = parseJournalNight(bytes.substr(0, nightEnd));
  if (!stored) return std::nullopt;
  // Why the notes stopped is not passed on: a bad or cut note costs itself and those after it,
  // never the night, and log.end tells where the good ones end.
  std::size_t used = 0;
  (void)readJournalNotes(bytes.substr(nightEnd), stored->log, used);
  return stored;
}

}  // namespace ghetto
