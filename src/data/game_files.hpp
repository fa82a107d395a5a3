#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"

namespace ghetto {

// Every file of the game. The board starts the program in the game directory, so the files that
// live there are opened by their bare names; the others live in DataDir, the full path of the
// game directory joined with "data"; a file of DataDir is joinPath(files, dataDir, its name).

// Game directory.
inline constexpr const char* kDayStampFileName = "ghettime.dat";
inline constexpr const char* kTownNewsFileName = "bionews.dat";  // the game's, never created here
inline constexpr std::uint32_t kWallRecordSize = 184;            // one entry of wall.dat
inline constexpr const char* kWallFileName = "wall.dat";         // the game's, never created here
// The lock of the night; the game never opens it. Created empty when missing, never written or
// erased.
inline constexpr const char* kLockFileName = "nightly.lck";
// The journal of a night's news, written just before the new player file replaces the old and
// removed once every change in it has landed; the game never opens it. It lives beside the stamp
// so that looking for it at every start never has to list the data directory.
inline constexpr const char* kJournalFileName = "ghetto.jnl";

// DataDir.
inline constexpr const char* kPlayerFileName = "ghetto.dat";
inline constexpr const char* kTemporaryFileName = "ghetto.$$$";
inline constexpr const char* kBossFileName = "boss.dat";
inline constexpr const char* kOneLinerFileName = "1line.dat";

// How far the text files read back are read: the characters of a line that count, and the bytes
// of the file read at all, beyond which a reader sees the end of the data. A file grown huge (by
// mistake, or on purpose) costs no more than its limit, and every file the game writes ends well
// before it.
// ghettime.dat: the first 80 characters of its first line count, so its first 80 bytes tell all.
inline constexpr std::size_t kStampLineCapacity = 80;
inline constexpr std::uint64_t kStampReadLimit = kStampLineCapacity;
// boss.dat: two lines of at most 255 counted characters.
inline constexpr std::size_t kBossLineCapacity = 255;
inline constexpr std::uint64_t kBossReadLimit = 64 * 1024;

// "robv" + the player number in plain decimal + ".dat": a player's news file, in DataDir for the
// personal news and in the game directory for the lounge raid's lines.
std::string newsFileName(std::int16_t playerNo);
// Its one reading: the player number of a name newsFileName spells (no leading zeros, no plus
// sign); none for any other name.
std::optional<std::int16_t> newsFileNumber(std::string_view name);

// The full path of the current directory joined with "data".
std::string dataDirectory(FileSystem& files);
// A player's personal news file in DataDir.
std::string newsFilePath(const FileSystem& files, std::string_view dataDir, std::int16_t playerNo);
// The player file in that data directory, and the other files there by name: the temporary file
// of the replace, the boss's mark and the wall's one-liners.
std::string playerFilePath(const FileSystem& files, std::string_view dataDir);
std::string temporaryFilePath(const FileSystem& files, std::string_view dataDir);
std::string bossFilePath(const FileSystem& files, std::string_view dataDir);
std::string oneLinerFilePath(const FileSystem& files, std::string_view dataDir);

}  // namespace ghetto
