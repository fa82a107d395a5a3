#include "commit/night_landing.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "data/check_sum.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

EntryLanding stopOrDrop(IoCode code, const char* operation) {
  EntryLanding plan;
  plan.kind = stopsTheLanding(code) ? EntryLanding::Kind::kStop : EntryLanding::Kind::kDrop;
  plan.code = code;
  plan.operation = operation;
  return plan;
}

EntryLanding stopped(IoCode code, const char* operation) {
  EntryLanding plan;
  plan.kind = EntryLanding::Kind::kStop;
  plan.code = code;
  plan.operation = operation;
  return plan;
}

EntryLanding done() {
  return {};
}

EntryLanding syncOnly() {
  EntryLanding plan;
  plan.kind = EntryLanding::Kind::kSync;
  return plan;
}

EntryLanding write(const LandingStep& step, std::uint64_t cutTo, bool created = false) {
  EntryLanding plan;
  plan.kind = EntryLanding::Kind::kWrite;
  plan.step = step;
  plan.cutTo = cutTo;
  plan.created = created;
  return plan;
}

// The byte of the payload (the header when the step writes it, then the entry's bytes).
class Payload {
 public:
  Payload(const JournalEntry& entry, bool withHeader)
      : header_(withHeader ? std::string_view(entry.header) : std::string_view()),
        bytes_(entry.bytes) {}
  std::uint64_t size() const { return header_.size() + bytes_.size(); }
  // The part of the payload from `from` on, in at most two pieces.
  std::array<std::string_view, 2> from(std::uint64_t from) const {
    const auto inHeader = static_cast<std::size_t>(std::min<std::uint64_t>(from, header_.size()));
    const auto inBytes = static_cast<std::size_t>(from - inHeader);
    return {header_.substr(inHeader), bytes_.substr(std::min(inBytes, bytes_.size()))};
  }
  std::uint64_t headerSize() const { return header_.size(); }

 private:
  std::string_view header_;
  std::string_view bytes_;
};

// How many of the payload's bytes from `from` on the file holds from `at` on, of the size it has.
IoCode matching(File& file, std::uint64_t at, std::uint64_t size, const Payload& payload,
                std::uint64_t from, std::uint64_t& matched) {
  matched = 0;
  constexpr std::size_t kPiece = 64 * 1024;
  std::string piece;
  for (const std::string_view part : payload.from(from)) {
    for (std::size_t done = 0; done < part.size();) {
      if (at + matched >= size) return 0;
      const auto wanted = static_cast<std::size_t>(
          std::min<std::uint64_t>({kPiece, part.size() - done, size - at - matched}));
      if (IoCode code = readBytes(file, piece, wanted, at + matched)) return code;
      std::size_t same = 0;
      while (same < piece.size() && piece[same] == part[done + same]) ++same;
      matched += same;
      if (same < wanted) return 0;
      done += same;
    }
  }
  return 0;
}

// Where a block goes in a file the game changed since the night: after everything it holds,
// with only end-of-file marks at its very end cut (a character 26 with the game's bytes after it
// stays); a file of records after its last whole record.
IoCode appendPoint(File& file, const JournalEntry& entry, std::uint64_t size, std::uint64_t& at) {
  if (entry.recordSize != 0) {
    at = size / entry.recordSize * entry.recordSize;
    return 0;
  }
  std::string tail;
  const std::uint64_t start = size - std::min(size, kEndOfFileWindow);
  if (IoCode code = readBytes(file, tail, static_cast<std::size_t>(size - start), start))
    return code;
  std::size_t kept = tail.size();
  while (kept > 0 && static_cast<std::uint8_t>(tail[kept - 1]) == kEndOfFile) --kept;
  at = start + kept;
  return 0;
}

// Whether the file is as the night found it: the same size, the same last bytes.
IoCode unchangedSinceTheNight(File& file, const JournalEntry& entry, std::uint64_t size,
                              bool& unchanged) {
  unchanged = entry.found && size == entry.foundSize;
  if (!unchanged || !entry.tailKnown) return 0;
  std::string tail;
  const std::uint64_t start = size - std::min(size, kEndOfFileWindow);
  if (IoCode code = readBytes(file, tail, static_cast<std::size_t>(size - start), start))
    return code;
  unchanged = checkSum(tail) == entry.foundTail;
  return 0;
}

// The entry's first landing.
// The file made afresh, as the night made it.
EntryLanding made(std::unique_ptr<File>& file) {
  LandingStep step;
  if (IoCode code = file->identity(step.file)) return stopped(code, "create");
  step.withHeader = true;
  return write(step, 0, true);
}

EntryLanding planFirst(FileSystem& files, const std::string& path, const JournalEntry& entry,
                       IoCode opened, std::unique_ptr<File>& file) {
  if (opened == error_code::kFileNotFound && entry.mayCreate) {
    const IoCode created = files.open(path, OpenMode::kCreateNew, file);
    if (created == 0) return made(file);
    // Made by someone else in the meantime: landed on as it is now.
    opened = files.open(path, OpenMode::kReadWrite, file);
    if (opened != 0) return stopOrDrop(created, "create");
  }
  if (opened != 0) return stopOrDrop(opened, "append");
  std::uint64_t size = 0;
  LandingStep step;
  if (IoCode code = file->size(size)) return stopped(code, "append");
  if (IoCode code = file->identity(step.file)) return stopped(code, "append");
  step.size = size;
  bool unchanged = false;
  if (IoCode code = unchangedSinceTheNight(*file, entry, size, unchanged)) {
    return stopped(code, "append");
  }
  step.at = entry.keep;
  if (!unchanged) {
    if (IoCode code = appendPoint(*file, entry, size, step.at)) return stopped(code, "append");
  }
  // A file the night made, found empty: made by a landing stopped right after (or by anyone
  // else, empty as the creation leaves it), so it gets what the creation wrote.
  step.withHeader = !entry.found && entry.mayCreate && size == 0;
  return write(step, step.at);
}

// The start of the block that the payload offset lies in, as an offset of the entry's bytes.
std::uint64_t blockStart(const JournalEntry& entry, std::uint64_t bytesDone) {
  std::uint64_t start = 0;
  for (const std::uint64_t end : entry.blockEnds) {
    if (end > bytesDone) break;
    start = end;
  }
  return start;
}

// A landing that began writing the entry before.
EntryLanding planAgain(FileSystem& files, const std::string& path, const JournalEntry& entry,
                       const LandingStep& last, bool written, IoCode opened,
                       std::unique_ptr<File>& file) {
  if (opened != 0) {
    if (stopsTheLanding(opened)) return stopped(opened, "append");
    return written ? done() : planFirst(files, path, entry, opened, file);
  }
  // The file is told by its size and bytes, not by its identity, which a reboot that numbers
  // the disks anew or a restore from a backup changes.
  std::uint64_t size = 0;
  if (IoCode code = file->size(size)) return stopped(code, "append");
  // Written, and changed since: the game has had the blocks. Written, and the file of the size it
  // had before the write: a power cut lost the write, and the bytes tell.
  if (written && size != last.size) return syncOnly();
  if (size < last.at) return planFirst(files, path, entry, 0, file);
  const Payload payload(entry, last.withHeader);
  const std::uint64_t length = payload.size() - std::min(payload.size(), last.from);
  std::uint64_t matched = 0;
  if (IoCode code = matching(*file, last.at, size, payload, last.from, matched)) {
    return stopped(code, "append");
  }
  if (matched == length) return syncOnly();
  LandingStep step = last;
  step.size = size;
  if (last.at + matched == size) {
    // Cut short with nothing after it: the rest follows.
    step.at = size;
    step.from = last.from + matched;
    return write(step, size);
  }
  // The game wrote after what landed: the blocks not finished go after the game's bytes.
  const std::uint64_t landed = last.from + matched;
  const std::uint64_t bytesDone = landed > payload.headerSize() ? landed - payload.headerSize() : 0;
  step.withHeader = false;
  step.from = blockStart(entry, bytesDone);
  if (IoCode code = appendPoint(*file, entry, size, step.at)) return stopped(code, "append");
  return write(step, step.at);
}

}  // namespace

bool stopsTheLanding(IoCode code) {
  return code == error_code::kDiskRead || code == error_code::kDiskWrite ||
         code == error_code::kTooManyOpenFiles || code == error_code::kInsufficientMemory ||
         code == error_code::kSharingViolation;
}

std::uint64_t stepLength(const JournalEntry& entry, const LandingStep& step) {
  const Payload payload(entry, step.withHeader);
  return payload.size() - std::min(payload.size(), step.from);
}

EntryLanding planLanding(FileSystem& files, const std::string& path, const JournalEntry& entry,
                         const LandingStep* last, bool written, std::unique_ptr<File>& file) {
  file.reset();
  EntryLanding plan;
  if (!last && !entry.found && entry.mayCreate) {
    // A file the night made is, but for a landing stopped before, not there yet: made at once,
    // and opened as it is only when it is there after all.
    const IoCode created = files.open(path, OpenMode::kCreateNew, file);
    if (created == 0) {
      plan = made(file);
    } else {
      const IoCode opened = files.open(path, OpenMode::kReadWrite, file);
      plan = opened == error_code::kFileNotFound ? stopOrDrop(created, "create")
                                                 : planFirst(files, path, entry, opened, file);
    }
  } else {
    const IoCode opened = files.open(path, OpenMode::kReadWrite, file);
    plan = last ? planAgain(files, path, entry, *last, written, opened, file)
                : planFirst(files, path, entry, opened, file);
  }
  if (plan.kind != EntryLanding::Kind::kWrite && plan.kind != EntryLanding::Kind::kSync && file) {
    (void)file->close();  // only looked at
    file.reset();
  }
  return plan;
}

IoCode writeLanding(File& file, const JournalEntry& entry, const EntryLanding& plan,
                    const char*& operation) {
  operation = "write";
  // The file's size as the plan found it: bytes the game appended since are never cut.
  const std::uint64_t size = plan.step.size;
  // One write, so that what a stop or a power cut leaves of it is a part of its start.
  const Payload payload(entry, plan.step.withHeader);
  const std::array<std::string_view, 2> parts = payload.from(plan.step.from);
  std::string joined;
  std::string_view bytes = parts[1];
  if (!parts[0].empty()) {
    joined.reserve(parts[0].size() + parts[1].size());
    joined.append(parts[0]).append(parts[1]);
    bytes = joined;
  }
  if (!bytes.empty()) {
    if (IoCode code = file.writeAt(
            plan.step.at, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
      return code;
  }
  // The cut comes after the write, so that the file is never left cut without the bytes that
  // follow the cut.
  const std::uint64_t end = std::max(plan.cutTo, plan.step.at + bytes.size());
  if (end < size) return file.truncate(end);
  return 0;
}

}  // namespace ghetto
