#include "data/night_journal.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "data/little_endian.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

constexpr std::string_view kMark = "GHETTO NIGHT 1\r\n";
constexpr std::uint8_t kChecked = 1;
constexpr std::uint8_t kMayCreate = 2;
constexpr std::uint8_t kEndOfFile = 26;
constexpr std::uint64_t kEndOfFileWindow = 128;

// FNV-1a, 64 bits: enough to tell a whole journal from one cut short or overwritten.
std::uint64_t checkSum(std::string_view bytes) {
  std::uint64_t sum = 14695981039346656037u;
  for (const char c : bytes) {
    sum ^= static_cast<std::uint8_t>(c);
    sum *= 1099511628211u;
  }
  return sum;
}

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

// Reads the stored journal front to back; any read past its end makes it not whole.
class JournalReader {
 public:
  explicit JournalReader(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  T get() {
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
  bool whole() const { return !failed_ && at_ == bytes_.size(); }
  bool failed() const { return failed_; }

 private:
  bool has(std::uint64_t size) {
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
  constexpr std::size_t kEntryFields =
      sizeof(std::uint8_t) + sizeof(std::uint32_t) + 3 * sizeof(std::uint64_t);
  std::size_t size = kMark.size() + 3 * sizeof(std::uint64_t) + sizeof(std::uint64_t);
  for (const JournalEntry& entry : journal.entries) {
    size += kEntryFields + entry.path.size() + entry.bytes.size();
  }
  return size;
}

}  // namespace

std::string journalBytes(const NightJournal& journal) {
  std::string out;
  out.reserve(storedSize(journal));
  out += kMark;
  put(out, journal.playerFile.volume);
  put(out, journal.playerFile.file);
  put(out, static_cast<std::uint64_t>(journal.entries.size()));
  for (const JournalEntry& entry : journal.entries) {
    const auto flags = static_cast<std::uint8_t>((entry.checked ? kChecked : 0) |
                                                 (entry.mayCreate ? kMayCreate : 0));
    put(out, flags);
    put(out, entry.recordSize);
    put(out, entry.keep);
    putText(out, entry.path);
    putText(out, entry.bytes);
  }
  put(out, checkSum(out));
  return out;
}

std::optional<NightJournal> parseJournal(std::string_view bytes) {
  constexpr std::size_t kSumSize = sizeof(std::uint64_t);
  if (bytes.size() < kMark.size() + kSumSize || bytes.substr(0, kMark.size()) != kMark) {
    return std::nullopt;
  }
  const std::string_view body = bytes.substr(0, bytes.size() - kSumSize);
  if (JournalReader(bytes.substr(body.size())).get<std::uint64_t>() != checkSum(body)) {
    return std::nullopt;
  }
  JournalReader reader(body.substr(kMark.size()));
  NightJournal journal;
  journal.playerFile.volume = reader.get<std::uint64_t>();
  journal.playerFile.file = reader.get<std::uint64_t>();
  const auto count = reader.get<std::uint64_t>();
  for (std::uint64_t i = 0; i < count && !reader.failed(); ++i) {
    JournalEntry entry;
    const auto flags = reader.get<std::uint8_t>();
    entry.checked = (flags & kChecked) != 0;
    entry.mayCreate = (flags & kMayCreate) != 0;
    entry.recordSize = reader.get<std::uint32_t>();
    entry.keep = reader.get<std::uint64_t>();
    entry.path = reader.getText();
    entry.bytes = reader.getText();
    journal.entries.push_back(std::move(entry));
  }
  if (!reader.whole()) return std::nullopt;
  return journal;
}

namespace {

// A failed step of a landing: its code and the operation a report names.
struct Failure {
  IoCode code = 0;
  const char* operation = "";
};

// Where a write of the night's own would put the bytes now, the text cut done.
Failure findAppendPoint(File& file, const JournalEntry& entry, std::uint64_t size,
                        std::uint64_t& at) {
  if (entry.recordSize != 0) {
    at = size / entry.recordSize * entry.recordSize;
    return {};
  }
  const std::uint64_t start = size - std::min(size, kEndOfFileWindow);
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  std::size_t got = 0;
  if (IoCode code = file.seek(start)) return {code, "append"};
  if (IoCode code = file.read(reinterpret_cast<std::uint8_t*>(tail.data()), tail.size(), got)) {
    return {code, "append"};
  }
  tail.resize(got);
  at = size;
  const auto mark = tail.find(static_cast<char>(kEndOfFile));
  if (mark != std::string::npos) {
    at = start + mark;
    if (IoCode code = file.truncate(at)) return {code, "append"};
  }
  return {};
}

// What the file holds from the night's kept bytes on: the night's bytes, the game's writes since.
Failure readSince(File& file, std::uint64_t keep, std::uint64_t size, std::string& since) {
  since.assign(static_cast<std::size_t>(size - keep), '\0');
  if (since.empty()) return {};
  if (IoCode code = file.seek(keep)) return {code, "append"};
  std::size_t done = 0;
  while (done < since.size()) {
    std::size_t got = 0;
    if (IoCode code = file.read(reinterpret_cast<std::uint8_t*>(since.data()) + done,
                                since.size() - done, got)) {
      return {code, "append"};
    }
    if (got == 0) break;
    done += got;
  }
  since.resize(done);
  return {};
}

Failure land(File& file, const JournalEntry& entry) {
  std::uint64_t size = 0;
  if (IoCode code = file.size(size)) return {code, "append"};
  std::uint64_t at = 0;
  std::size_t from = 0;
  bool placed = false;
  if (size >= entry.keep) {
    std::string since;
    if (Failure failure = readSince(file, entry.keep, size, since); failure.code) return failure;
    // Landed before: where the night put it, or after what the game had written meanwhile.
    if (since.find(entry.bytes) != std::string::npos) return {};
    // A landing cut short: the rest follows.
    if (since.size() < entry.bytes.size() && entry.bytes.compare(0, since.size(), since) == 0) {
      at = entry.keep + since.size();
      from = since.size();
      placed = true;
    }
  }
  if (!placed) {
    if (Failure failure = findAppendPoint(file, entry, size, at); failure.code) return failure;
  }
  if (IoCode code = file.seek(at)) return {code, "write"};
  const std::string_view rest = std::string_view(entry.bytes).substr(from);
  if (IoCode code = file.write(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size())) {
    return {code, "write"};
  }
  return {};
}

// Lands the entry and hands its file to the batch to be synced, also when it had landed before:
// bytes a stopped landing wrote may not be on the disk yet.
Failure openAndLand(FileSystem& files, const JournalEntry& entry, SyncBatch& batch, std::size_t tag,
                    std::vector<SyncBatch::Failure>& failed) {
  std::unique_ptr<File> file;
  IoCode opened = files.open(entry.path, OpenMode::kReadWrite, file);
  if (opened == error_code::kFileNotFound && entry.mayCreate) {
    if (IoCode code = files.open(entry.path, OpenMode::kCreateTruncate, file)) {
      return {code, "create"};
    }
    opened = 0;
  }
  if (opened != 0) return {opened, "append"};
  const Failure failure = land(*file, entry);
  if (failure.code != 0) {
    (void)file->close();  // the landing's own failure is the one to tell
    return failure;
  }
  batch.add(std::move(file), tag, failed);
  return {};
}

}  // namespace

void landEntry(FileSystem& files, const JournalEntry& entry, SyncBatch& batch, std::size_t tag,
               std::vector<SyncBatch::Failure>& failed) {
  const Failure failure = openAndLand(files, entry, batch, tag, failed);
  if (failure.code != 0) failed.push_back({tag, failure.code, failure.operation});
}

void landEntry(FileSystem& files, const JournalEntry& entry) {
  const std::unique_ptr<SyncBatch> batch = files.syncBatch();
  std::vector<SyncBatch::Failure> failed;
  landEntry(files, entry, *batch, 0, failed);
  batch->finish(failed);
  if (entry.checked && !failed.empty()) {
    check(failed.front().code, failed.front().operation, files, entry.path);
  }
}

}  // namespace ghetto
