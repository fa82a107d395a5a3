#pragma once

#include <string>
#include <utility>

namespace ghetto {

// Error codes in the DOS convention that board scripts already test for.
namespace error_code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInsufficientMemory = 8;
// Another program has the file open in a way that excludes this use (the game writing it).
inline constexpr int kSharingViolation = 32;
inline constexpr int kDiskRead = 100;
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kValueTooLarge = 205;
}  // namespace error_code

// The one error the program throws: a checked file operation that failed, or a money value too
// large to store. The entry point turns it into "Runtime error <code> at <location>." and exits
// with the code.
class RuntimeError {
 public:
  RuntimeError(int code, std::string location) : code_(code), location_(std::move(location)) {}
  int code() const { return code_; }
  const std::string& location() const { return location_; }

 private:
  int code_;
  std::string location_;
};

}  // namespace ghetto
