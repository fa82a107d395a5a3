/*
 * Uses a file that refuses a second open as a probe for whether UniqueHandle still holds it:
 * through a move, a reset and a release.
 */
#include "platform/unique_handle_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

// A file opened shared with nobody: a second such open is refused while the first handle lives.
UniqueHandle openAlone(const std::wstring& path) {
  // OPEN_ALWAYS creates the file when it is absent, so the first call needs no setup.
  return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(UniqueHandleTest, TheFileIsFreeOnlyOnceItsLastOwnerGoesAndNeverWhenReleased) {
  testing::TempDir dir;
  const std::wstring path = (dir / "held").wstring();
  std::optional<UniqueHandle> moved(openAlone(path));
  ASSERT_TRUE(*moved);
  UniqueHandle last(std::move(*moved));
  moved.reset();
  EXPECT_FALSE(openAlone(path)) << "let go by the owner it was moved from";
  last.reset();
  UniqueHandle again = openAlone(path);
  ASSERT_TRUE(again) << "kept by its last owner";

  // The reset must find nothing to close; the raw handle is then wrapped again, so that the file
  // is closed after all.
  const HANDLE released = again.release();
  again.reset();
  EXPECT_FALSE(openAlone(path)) << "a released handle was closed";
  EXPECT_TRUE(UniqueHandle(released).close());
}

}  // namespace
}  // namespace ghetto
