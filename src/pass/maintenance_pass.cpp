#include "pass/maintenance_pass.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commit/night_journal_file.hpp"
#include "commit/player_file_mark.hpp"
#include "commit/player_file_replacement.hpp"
#include "commit/staged_news.hpp"
#include "data/game_files.hpp"
#include "data/player_record.hpp"
#include "pass/pass_screen.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"
#include "rules/boss_reign.hpp"
#include "rules/nightly_rules.hpp"
#include "rules/pass_values.hpp"
#include "wall/wall_graffiti.hpp"

namespace ghetto {

namespace {

// At most 2,048 records: a whole number of pages (634 × 2,048 = 317 × 4,096 bytes), about
// 1.2 MiB.
constexpr std::uint64_t kBlockRecords = 2048;
static_assert(sizeof(PlayerRecord) == PlayerRecord::kSize, "a block's records lie back to back");

// The night gives way to a program that writes the player file, or that holds a file the night
// must write; the gate tries again later.
PassOutcome giveWay(PlayerFileReplacement& replacement,
                    const std::optional<std::string>& heldFile = std::nullopt) {
  replacement.giveWay();
  PassOutcome outcome{std::nullopt, true};
  outcome.heldFile = heldFile;
  return outcome;
}

}  // namespace

PassOutcome runMaintenancePass(Services& services, NewsLimits limits) {
  FileSystem& files = services.files;
  // Every step writes its news, raid lines and wall entry through the stage; they land with the
  // new player file. What the stage holds beyond its budget goes to the night's journal as the
  // pass goes.
  NightJournalFile journal(services, limits.journalWrite);
  StagedNews news(files, &journal, limits.held);
  Services staged{services.console, services.clock, news, services.random, services.stops};
  PassValues values{dataDirectory(files)};
  CheckedRecordFile player(files, playerFilePath(files, values.dataDir), PlayerRecord::kSize);
  PlayerFileReplacement replacement(services, news, journal, player, values.dataDir);
  WriterCheck watch = WriterCheck::kCannotTell;
  std::optional<RecordSampler> sampler;

  // Everything up to the replace; an answer ends the pass before it.
  const auto work = [&]() -> std::optional<PassOutcome> {
    services.random.reseed(services.clock.timeOfDay());
    if (wallEntryDrawn(services.random)) writeWallGraffiti(staged);
    // The wall step drops an entry its file refuses; one another program holds is waited for.
    if (news.heldFile()) return giveWay(replacement, news.heldFile());

    showStartScreen(services.console, services.clock);

    if (const IoCode refused = player.tryOpen(OpenMode::kReadWrite)) {
      // A host whose files exclude each other (Windows) refuses the open while the game writes
      // it, and any host while another program holds a lease on it.
      if (refused == error_code::kSharingViolation) return giveWay(replacement, player.path());
      showOpenError(services.console);
      return PassOutcome{OpenRefusal{player.path(), refused}, false};
    }
    watch = replacement.watchWriters();
    if (watch == WriterCheck::kWriterHolds) return giveWay(replacement);

    // The night's records go to the temporary file; the player file stays whole until the
    // commit.
    replacement.create();
    services.random.reseed(services.clock.timeOfDay());

    BossMarkFile bossFile(files, values.dataDir);
    const std::uint64_t count = player.recordCount();
    sampler.emplace(count);
    // The records are read, worked on and written in blocks, in place: each record's bytes are
    // copied once into memory and once out, by the system. Each is read when its turn comes. A
    // small game's block holds only its records, so its night clears no more memory than it
    // uses.
    std::vector<PlayerRecord> block(static_cast<std::size_t>(std::min(kBlockRecords, count)));
    std::uint8_t* const blockBytes = reinterpret_cast<std::uint8_t*>(block.data());
    for (std::uint64_t done = 0; done < count;) {
      const auto size =
          static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), count - done));
      std::size_t filled = 0;
      for (std::size_t i = 0; i < size; ++i) {
        player.readUpTo(blockBytes, filled, (i + 1) * PlayerRecord::kSize,
                        size * PlayerRecord::kSize);
        const std::uint64_t index = done + i;
        const bool sampled = sampler->wants(index);
        if (sampled) sampler->before(blockBytes + i * PlayerRecord::kSize, PlayerRecord::kSize);
        const int nightRoll = services.random.random(5) + 1;
        Night night{block[i], nightRoll, values, bossFile, staged};
        applyNightlyRules(night);
        if (sampled)
          sampler->after(index, blockBytes + i * PlayerRecord::kSize, PlayerRecord::kSize);
        news.holdWithin();
        // A raid line whose file another program holds is dropped by its step, but waited for.
        if (replacement.writerCame() || news.heldFile())
          return giveWay(replacement, news.heldFile());
      }
      replacement.writeRecords(blockBytes, size);
      done += size;
    }
    return std::nullopt;
  };

  std::optional<PassOutcome> early;
  try {
    early = work();
  } catch (const RuntimeError& error) {
    // A step's checked open of a file another program holds (a notice's news file): nothing of
    // the night is anywhere but in memory and the temporary file yet.
    if (error.code() != error_code::kSharingViolation || !news.heldFile()) throw;
    early = giveWay(replacement, news.heldFile());
  }
  if (early) return std::move(*early);

  // The commit gives way itself when a writer came before the replace.
  if (!replacement.commit(sampler->samples())) return PassOutcome{std::nullopt, true};
  showClosingLines(services.console);
  PassOutcome outcome;
  outcome.watchUnset = watch == WriterCheck::kCannotTell;
  outcome.notes = std::move(replacement.notes());
  return outcome;
}

}  // namespace ghetto
