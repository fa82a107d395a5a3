#include "commit/night_journal.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "data/check_sum.hpp"
#include "data/little_endian.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

constexpr std::uint8_t kChecked = 1;
constexpr std::uint8_t kMayCreate = 2;
constexpr std::uint8_t kFound = 4;
constexpr std::uint8_t kTailKnown = 8;
constexpr std::uint8_t kStageCreated = 1;
constexpr char kStepNote = 'P';
constexpr char kWrittenNote = 'W';
constexpr char kLandedNote = 'L';
constexpr std::size_t kWord = sizeof(std::uint64_t);
// A record's tag and length before its body, its check sum after it.
constexpr std::size_t kRecordFrame = 1 + kWord + kWord;

template <typename T>
void put(std::string& out, T value) {
  std::array<std::uint8_t, sizeof(T)> bytes{};
  storeLittleEndian(bytes.data(), value);
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void putText(std::string& out, std::string_view text) {
  put(out, static_cast<std::uint64_t>(text.size()));
  out += text;
}

void putIdentity(std::string& out, const FileIdentity& identity) {
  put(out, identity.volume);
  put(out, identity.file);
}

template <typename T>
T load(std::string_view bytes) {
  return loadLittleEndian<T>(reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

// A note after the journal: its kind, its fields, a check sum over both.
std::string sealed(std::string note) {
  put(note, checkSum(note));
  return note;
}

// The trailer as stored: its tag, the length of its fields, the fields, and a check sum of length
// and fields and then of the entries' digest.
std::string trailer(std::string_view fields, std::uint64_t digest) {
  std::string out(1, kTrailer);
  put(out, static_cast<std::uint64_t>(fields.size()));
  out += fields;
  std::string more;
  put(more, digest);
  put(out, checkSum(more, checkSum(std::string_view(out).substr(1))));
  return out;
}

std::size_t bodySize(const JournalEntry& entry) {
  return 1 + 1 + sizeof(std::uint32_t) + 3 * kWord + kWord + entry.name.size() + kWord +
         entry.header.size() + 1 + 5 * kWord + kWord + entry.stage.before.size() + kWord +
         entry.bytes.size() + kWord + kWord * entry.blockEnds.size();
}

}  // namespace

std::string entryRecord(const JournalEntry& entry) {
  // One allocation of the record's exact size, the body made in place.
  std::string body(1, kLands);
  body.reserve(kRecordFrame + bodySize(entry));
  put(body, std::uint64_t{0});  // the body's length, known at its end
  const auto flags = static_cast<std::uint8_t>(
      (entry.checked ? kChecked : 0) | (entry.mayCreate ? kMayCreate : 0) |
      (entry.found ? kFound : 0) | (entry.tailKnown ? kTailKnown : 0));
  put(body, static_cast<std::uint8_t>(entry.place));
  put(body, flags);
  put(body, entry.recordSize);
  put(body, entry.foundSize);
  put(body, entry.foundTail);
  put(body, entry.keep);
  putText(body, entry.name);
  putText(body, entry.header);
  const EntryStage& stage = entry.stage;
  put(body, stage.previous);
  put(body, static_cast<std::uint8_t>(stage.created ? kStageCreated : 0));
  put(body, stage.keep);
  put(body, stage.nightAt);
  put(body, stage.nightLength);
  put(body, stage.creation);
  putText(body, stage.before);
  putText(body, entry.bytes);
  put(body, static_cast<std::uint64_t>(entry.blockEnds.size()));
  for (const std::uint64_t end : entry.blockEnds) put(body, end);
  storeLittleEndian(reinterpret_cast<std::uint8_t*>(body.data()) + 1,
                    static_cast<std::uint64_t>(body.size() - 1 - kWord));
  put(body, checkSum(std::string_view(body).substr(1)));
  return body;
}

std::uint64_t recordSum(std::string_view record) {
  return load<std::uint64_t>(record.substr(record.size() - kWord));
}

std::uint64_t digestTerm(std::uint64_t offset, char tag, std::uint64_t sum) {
  std::string term;
  put(term, offset);
  term += tag;
  put(term, sum);
  return checkSum(term);
}

std::string trailerRecord(const PlayerFileMark& mark, std::uint64_t entries, std::uint64_t digest) {
  std::string fields;
  putIdentity(fields, mark.before);
  putIdentity(fields, mark.after);
  put(fields, mark.size);
  put(fields, static_cast<std::uint64_t>(mark.samples.size()));
  for (const RecordSample& sample : mark.samples) {
    put(fields, sample.index);
    put(fields, sample.before);
    put(fields, sample.after);
  }
  put(fields, entries);
  return trailer(fields, digest);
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

std::string writtenBytes(std::uint64_t entry) {
  std::string note(1, kWrittenNote);
  put(note, entry);
  return sealed(std::move(note));
}

std::string landedBytes(std::uint64_t first, std::uint64_t last) {
  std::string note(1, kLandedNote);
  put(note, first);
  put(note, last);
  return sealed(std::move(note));
}

std::string journalBytes(const NightJournal& journal) {
  std::string out(kJournalMark);
  std::uint64_t digest = 0;
  for (const JournalEntry& entry : journal.entries) {
    const std::string stored = entryRecord(entry);
    digest += digestTerm(out.size(), kLands, recordSum(stored));
    out += stored;
  }
  out += trailerRecord(journal.playerFile, journal.entries.size(), digest);
  return out;
}

// ---- The landing log -------------------------------------------------------------------------

const LandingLog::Noted* LandingLog::noted(std::uint64_t entry) const {
  if (entry < landed_ || entry - landed_ >= group_.size()) return nullptr;
  const std::optional<Noted>& noted = group_[static_cast<std::size_t>(entry - landed_)];
  return noted ? &*noted : nullptr;
}

bool LandingLog::step(const LandingStep& step, std::uint64_t entries) {
  if (step.entry >= entries || step.entry < landed_ || step.entry - landed_ >= kGroupEntries)
    return false;
  const auto at = static_cast<std::size_t>(step.entry - landed_);
  if (group_.size() <= at) group_.resize(at + 1);
  group_[at] = Noted{step, false};
  return true;
}

bool LandingLog::written(std::uint64_t entry) {
  if (noted(entry) == nullptr) return false;
  group_[static_cast<std::size_t>(entry - landed_)]->written = true;
  return true;
}

bool LandingLog::landed(std::uint64_t first, std::uint64_t last, std::uint64_t entries) {
  if (first != landed_ || first > last || last >= entries || last - first >= kGroupEntries)
    return false;
  const std::uint64_t count = last + 1 - landed_;
  group_.erase(group_.begin(),
               group_.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
                                    count, static_cast<std::uint64_t>(group_.size()))));
  landed_ = last + 1;
  return true;
}

// ---- Reading ---------------------------------------------------------------------------------

// A stored journal read front to back, from a file through a buffer or from bytes in memory. A
// read past the end of the file, or a read that failed, makes everything after it not whole.
class JournalEntries::Input {
 public:
  Input(File& file, std::uint64_t at) : file_(&file), at_(at) {}
  explicit Input(std::string_view bytes) : view_(bytes), size_(bytes.size()), sized_(true) {}

  // Appends the next size bytes to out (when given) and goes on with sum (when given).
  bool take(std::uint64_t size, std::string* out, std::uint64_t* sum) {
    if (beyondLimit(size) || !sized() || size > size_ - std::min(size_, at_)) return fail();
    if (out != nullptr) out->reserve(out->size() + static_cast<std::size_t>(size));
    while (size > 0) {
      if (position_ == view_.size() && !fill()) return false;
      const auto part = static_cast<std::size_t>(
          std::min<std::uint64_t>(size, static_cast<std::uint64_t>(view_.size() - position_)));
      const std::string_view piece = view_.substr(position_, part);
      if (out != nullptr) out->append(piece);
      if (sum != nullptr) *sum = checkSum(piece, *sum);
      position_ += part;
      at_ += part;
      size -= part;
    }
    return true;
  }
  template <typename T>
  bool get(T& value, std::uint64_t* sum) {
    std::string bytes;
    if (!take(sizeof(T), &bytes, sum)) return false;
    value = load<T>(bytes);
    return true;
  }
  std::uint64_t at() const { return at_; }
  std::uint64_t left() { return sized() ? size_ - std::min(size_, at_) : 0; }
  IoCode code() const { return code_; }
  bool failed() const { return failed_; }
  // Reads that would go past end fail, and tell so in tooLarge().
  void limit(std::uint64_t end) { limit_ = end; }
  bool tooLarge() const { return tooLarge_; }
  // Whether size more bytes would go past the limit; noted when they would.
  bool beyondLimit(std::uint64_t size) {
    if (size <= limit_ - std::min(limit_, at_)) return false;
    tooLarge_ = true;
    return true;
  }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  // The file's size, once; the reads begin where they were asked to.
  bool sized() {
    if (sized_) return !failed_;
    sized_ = true;
    if ((code_ = file_->size(size_)) != 0) return fail();
    return true;
  }
  // Reads at its own offset, so that whoever else uses the file's position (the landing's notes,
  // written through the same open) moves nothing here.
  bool fill() {
    if (file_ == nullptr) return fail();
    // No more room than the file has left: a small night's journal costs no 64 KiB buffer.
    buffer_.resize(static_cast<std::size_t>(
        std::clamp<std::uint64_t>(size_ - std::min(size_, at_), 1, kBuffer)));
    std::size_t got = 0;
    if ((code_ = file_->readAt(at_, reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size(),
                               got)) != 0 ||
        got == 0) {
      return fail();
    }
    view_ = std::string_view(buffer_.data(), got);
    position_ = 0;
    return true;
  }

  static constexpr std::size_t kBuffer = 64 * 1024;
  File* file_ = nullptr;
  std::string buffer_;
  std::string_view view_;
  std::size_t position_ = 0;
  std::uint64_t at_ = 0;
  std::uint64_t size_ = 0;
  bool sized_ = false;
  bool failed_ = false;
  std::uint64_t limit_ = UINT64_MAX;
  bool tooLarge_ = false;
  IoCode code_ = 0;
};

namespace {

using Input = JournalEntries::Input;

// The body of a record, read within its length and summed as it is read.
class Body {
 public:
  Body(Input& input, std::uint64_t length, std::uint64_t sum)
      : input_(input), left_(length), sum_(sum) {}
  template <typename T>
  T get() {
    T value{};
    if (!has(sizeof(T)) || !input_.get(value, &sum_)) ok_ = false;
    left_ -= ok_ ? sizeof(T) : 0;
    return value;
  }
  // A text into out, or only summed when out is nullptr; its length in size.
  void text(std::string* out, std::uint64_t* size = nullptr) {
    const auto length = get<std::uint64_t>();
    if (size != nullptr) *size = length;
    if (!ok_ || !has(length) || !input_.take(length, out, &sum_)) {
      ok_ = false;
      return;
    }
    left_ -= length;
  }
  // A count of items of itemSize bytes each, no more than the body has room for.
  std::uint64_t count(std::uint64_t itemSize) {
    const auto count = get<std::uint64_t>();
    if (ok_ && count > left_ / itemSize) ok_ = false;
    return ok_ ? count : 0;
  }
  FileIdentity identity() {
    FileIdentity identity;
    identity.volume = get<std::uint64_t>();
    identity.file = get<std::uint64_t>();
    return identity;
  }
  // Whole when every byte of the body was read, and the check sum stored after it is its own.
  bool whole() {
    std::uint64_t stored = 0;
    return ok_ && left_ == 0 && input_.get(stored, nullptr) && stored == sum_;
  }
  bool ok() const { return ok_; }
  std::uint64_t sum() const { return sum_; }
  std::uint64_t left() const { return left_; }

 private:
  bool has(std::uint64_t size) { return ok_ && size <= left_; }
  Input& input_;
  std::uint64_t left_;
  std::uint64_t sum_;
  bool ok_ = true;
};

enum class Read { kEntry, kTrailer, kNotWhole };

// The length of the record that begins at the input, with its tag; and the sum begun over it.
Read recordStart(Input& input, char& tag, std::uint64_t& length, std::uint64_t& sum) {
  std::uint8_t byte = 0;
  sum = kCheckSumStart;
  if (!input.get(byte, nullptr)) return Read::kNotWhole;
  tag = static_cast<char>(byte);
  if (tag != kLands && tag != kTakenBack && tag != kTrailer) return Read::kNotWhole;
  // A length past the limit is not read on, whatever the file holds.
  if (!input.get(length, &sum) || input.beyondLimit(length) || length > input.left())
    return Read::kNotWhole;
  return tag == kTrailer ? Read::kTrailer : Read::kEntry;
}

// The fields of an entry up to its bytes' length.
bool entryHead(Body& body, JournalEntry& entry) {
  const auto place = body.get<std::uint8_t>();
  if (place > static_cast<std::uint8_t>(NightPlace::kDataDirectory)) return false;
  entry.place = static_cast<NightPlace>(place);
  const auto flags = body.get<std::uint8_t>();
  entry.checked = (flags & kChecked) != 0;
  entry.mayCreate = (flags & kMayCreate) != 0;
  entry.found = (flags & kFound) != 0;
  entry.tailKnown = (flags & kTailKnown) != 0;
  entry.recordSize = body.get<std::uint32_t>();
  entry.foundSize = body.get<std::uint64_t>();
  entry.foundTail = body.get<std::uint64_t>();
  entry.keep = body.get<std::uint64_t>();
  entry.name.clear();
  body.text(&entry.name);
  entry.header.clear();
  body.text(&entry.header);
  EntryStage& stage = entry.stage;
  stage.previous = body.get<std::uint64_t>();
  stage.created = (body.get<std::uint8_t>() & kStageCreated) != 0;
  stage.keep = body.get<std::uint64_t>();
  stage.nightAt = body.get<std::uint64_t>();
  stage.nightLength = body.get<std::uint64_t>();
  stage.creation = body.get<std::uint64_t>();
  stage.before.clear();
  body.text(&stage.before);
  return body.ok();
}

// An entry's bytes (kept, or only summed) and block ends, and its check sum.
bool entryTail(Body& body, JournalEntry& entry, bool keepBytes, std::uint64_t& bytesSize) {
  entry.bytes.clear();
  body.text(keepBytes ? &entry.bytes : nullptr, &bytesSize);
  const std::uint64_t ends = body.count(kWord);
  entry.blockEnds.clear();
  entry.blockEnds.reserve(static_cast<std::size_t>(ends));
  for (std::uint64_t i = 0; i < ends && body.ok(); ++i)
    entry.blockEnds.push_back(body.get<std::uint64_t>());
  return body.whole();
}

// The next record: an entry (its tag and check sum), or the trailer (the length of its fields in
// bytesSize, and the sum begun over it).
Read readEntry(Input& input, bool keepBytes, JournalEntry& entry, char& tag, std::uint64_t& sum,
               std::uint64_t& bytesSize) {
  std::uint64_t length = 0;
  const Read read = recordStart(input, tag, length, sum);
  if (read == Read::kTrailer) bytesSize = length;
  if (read != Read::kEntry) return read;
  Body body(input, length, sum);
  if (!entryHead(body, entry) || !entryTail(body, entry, keepBytes, bytesSize))
    return Read::kNotWhole;
  sum = body.sum();
  return Read::kEntry;
}

// The trailer's fields after its length, checked against the entries read before it.
bool readTrailer(Input& input, std::uint64_t length, std::uint64_t sum, std::uint64_t entries,
                 std::uint64_t digest, PlayerFileMark& mark) {
  Body body(input, length, sum);
  mark.before = body.identity();
  mark.after = body.identity();
  mark.size = body.get<std::uint64_t>();
  const std::uint64_t samples = body.count(3 * kWord);
  mark.samples.clear();
  for (std::uint64_t i = 0; i < samples && body.ok(); ++i) {
    RecordSample sample;
    sample.index = body.get<std::uint64_t>();
    sample.before = body.get<std::uint64_t>();
    sample.after = body.get<std::uint64_t>();
    mark.samples.push_back(sample);
  }
  const auto count = body.get<std::uint64_t>();
  if (!body.ok() || count != entries || body.left() != 0) return false;
  std::string term;
  put(term, digest);
  std::uint64_t stored = 0;
  return input.get(stored, nullptr) && stored == checkSum(term, body.sum());
}

// Reads the notes that follow the trailer, up to the first that is not whole or not of this
// night's landings.
void readNotes(Input& input, std::uint64_t entries, LandingLog& log) {
  constexpr std::size_t kStepSize = 1 + 6 * kWord + 1;
  constexpr std::size_t kWrittenSize = 1 + kWord;
  constexpr std::size_t kLandedSize = 1 + 2 * kWord;
  log.end = input.at();
  for (;;) {
    std::string note;
    if (!input.take(1, &note, nullptr)) return;
    const char kind = note[0];
    const std::size_t size = kind == kStepNote      ? kStepSize
                             : kind == kWrittenNote ? kWrittenSize
                             : kind == kLandedNote  ? kLandedSize
                                                    : 0;
    std::uint64_t sum = 0;
    if (size == 0 || !input.take(size - 1, &note, nullptr) || !input.get(sum, nullptr) ||
        sum != checkSum(note))
      return;
    const std::string_view fields = std::string_view(note).substr(1);
    const auto word = [&](std::size_t i) { return load<std::uint64_t>(fields.substr(i * kWord)); };
    bool taken = false;
    if (kind == kStepNote) {
      LandingStep step;
      step.entry = word(0);
      step.file = {word(1), word(2)};
      step.at = word(3);
      step.from = word(4);
      step.withHeader = fields[5 * kWord] != 0;
      step.size = load<std::uint64_t>(fields.substr(5 * kWord + 1));
      taken = log.step(step, entries);
    } else if (kind == kWrittenNote) {
      taken = log.written(word(0));
    } else {
      taken = log.landed(word(0), word(1), entries);
    }
    if (!taken) return;
    log.end = input.at();
  }
}

IoCode outline(Input& input, TrustedEntry accept, std::uint64_t largest, JournalRead& read,
               std::optional<JournalOutline>& outline) {
  outline.reset();
  read = JournalRead::kNotWhole;
  input.limit(largest);
  const auto ended = [&](JournalRead how) {
    read = input.tooLarge() ? JournalRead::kTooLarge : how;
    return input.code();
  };
  std::string mark;
  if (!input.take(kJournalMark.size(), &mark, nullptr) || mark != kJournalMark)
    return ended(JournalRead::kNotWhole);
  JournalOutline found;
  found.entriesAt = input.at();
  std::uint64_t count = 0;
  std::uint64_t digest = 0;
  JournalEntry entry;
  std::uint64_t sum = 0;
  std::uint64_t bytesSize = 0;
  for (;;) {
    const std::uint64_t offset = input.at();
    char tag = 0;
    const Read record = readEntry(input, false, entry, tag, sum, bytesSize);
    if (record == Read::kNotWhole) return ended(JournalRead::kNotWhole);
    if (record == Read::kTrailer) break;
    ++count;
    digest += digestTerm(offset, tag, sum);
    if (tag != kLands) continue;
    if (!accept(entry, bytesSize)) return ended(JournalRead::kNotTheNights);
    ++found.entries;
  }
  if (!readTrailer(input, bytesSize, sum, count, digest, found.playerFile))
    return ended(JournalRead::kNotWhole);
  // The notes follow a whole night; they are read one at a time, as far as they are whole.
  input.limit(UINT64_MAX);
  readNotes(input, found.entries, found.log);
  if (input.code() != 0) return input.code();
  outline = std::move(found);
  read = JournalRead::kWhole;
  return 0;
}

bool acceptEvery(const JournalEntry&, std::uint64_t) {
  return true;
}

// The next entry that lands, past those the night took back; or the trailer, or a record that
// does not read whole.
Read nextLanding(Input& input, JournalEntry& entry) {
  for (;;) {
    char tag = 0;
    std::uint64_t sum = 0;
    std::uint64_t bytesSize = 0;
    const Read read = readEntry(input, true, entry, tag, sum, bytesSize);
    if (read != Read::kEntry || tag == kLands) return read;
  }
}

// Every entry that lands, from the input at the first entry on; false where a record no longer
// reads whole.
bool collectLandings(Input& input, std::vector<JournalEntry>& entries) {
  for (;;) {
    JournalEntry entry;
    const Read read = nextLanding(input, entry);
    if (read != Read::kEntry) return read == Read::kTrailer;
    entries.push_back(std::move(entry));
  }
}

}  // namespace

bool parseEntryHead(std::string_view head, JournalEntry& entry, std::uint64_t& recordSize,
                    std::uint64_t& bytesAt, std::uint64_t& bytesSize) {
  Input input(head);
  char tag = 0;
  std::uint64_t length = 0;
  std::uint64_t sum = 0;
  // The length is checked against the head, not the record: read as much of it as is there.
  std::uint8_t byte = 0;
  if (!input.get(byte, nullptr)) return false;
  tag = static_cast<char>(byte);
  if ((tag != kLands && tag != kTakenBack) || !input.get(length, &sum)) return false;
  recordSize = kRecordFrame + length;
  Body body(input, length, sum);
  if (!entryHead(body, entry)) return false;
  bytesSize = body.get<std::uint64_t>();
  bytesAt = input.at();
  return body.ok() && bytesSize <= recordSize - bytesAt;
}

bool parseEntryRecord(std::string_view record, JournalEntry& entry) {
  Input input(record);
  char tag = 0;
  std::uint64_t sum = 0;
  std::uint64_t bytesSize = 0;
  return readEntry(input, true, entry, tag, sum, bytesSize) == Read::kEntry &&
         input.at() == record.size();
}

IoCode outlineJournal(File& file, TrustedEntry accept, std::uint64_t largest, JournalRead& read,
                      std::optional<JournalOutline>& found) {
  Input input(file, 0);
  return outline(input, accept, largest, read, found);
}

JournalEntries::JournalEntries(File& file, const JournalOutline& outline)
    : input_(std::make_unique<Input>(file, outline.entriesAt)) {}

JournalEntries::~JournalEntries() = default;

IoCode JournalEntries::next(JournalEntry& entry, bool& got) {
  got = false;
  if (done_) return 0;
  const Read read = nextLanding(*input_, entry);
  if (read == Read::kNotWhole) return input_->code() != 0 ? input_->code() : error_code::kDiskRead;
  done_ = read == Read::kTrailer;
  got = !done_;
  return 0;
}

std::optional<StoredJournal> parseJournal(std::string_view bytes) {
  std::optional<JournalOutline> found;
  {
    Input whole(bytes);
    JournalRead read = JournalRead::kNotWhole;
    (void)outline(whole, acceptEvery, UINT64_MAX, read, found);
  }
  if (!found) return std::nullopt;
  StoredJournal stored{{found->playerFile, {}}, found->log};
  Input input(bytes);
  (void)input.take(found->entriesAt, nullptr, nullptr);
  (void)collectLandings(input, stored.night.entries);
  return stored;
}

IoCode readStoredJournal(File& file, std::uint64_t largest, std::optional<StoredJournal>& stored) {
  stored.reset();
  std::optional<JournalOutline> found;
  {
    Input whole(file, 0);
    JournalRead read = JournalRead::kNotWhole;
    if (IoCode code = outline(whole, acceptEvery, largest, read, found)) return code;
  }
  if (!found) return 0;
  StoredJournal journal{{found->playerFile, {}}, found->log};
  Input input(file, found->entriesAt);
  if (!collectLandings(input, journal.night.entries))
    return input.code() != 0 ? input.code() : error_code::kDiskRead;
  stored = std::move(journal);
  return 0;
}

}  // namespace ghetto
