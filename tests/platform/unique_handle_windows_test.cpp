#include "platform/unique_handle_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

namespace ghetto {
namespace {

HANDLE newEvent() {
  return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

bool isOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

// The handle goes with the last owner, and an owner it was moved from closes nothing later: not
// even a handle the system gives the same value once it is free.
TEST(UniqueHandleTest, AMovedOwnerClosesItsHandleOnce) {
  const HANDLE handle = newEvent();
  ASSERT_NE(handle, nullptr);
  std::optional<UniqueHandle> first(std::in_place, handle);
  std::optional<UniqueHandle> second(std::in_place, std::move(*first));
  UniqueHandle last;
  last = std::move(*second);
  second.reset();
  EXPECT_TRUE(isOpen(handle)) << "closed by an owner it was moved from";
  last.reset();
  EXPECT_FALSE(isOpen(handle));

  const UniqueHandle again(newEvent());
  ASSERT_TRUE(again);
  first.reset();
  EXPECT_TRUE(isOpen(again.get())) << "closed twice, taking another object's handle";
}

TEST(UniqueHandleTest, AReleasedHandleIsNotClosed) {
  HANDLE handle = nullptr;
  {
    UniqueHandle owner(newEvent());
    ASSERT_TRUE(owner);
    handle = owner.release();
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(isOpen(handle));
  EXPECT_TRUE(UniqueHandle(handle).close());
  EXPECT_FALSE(isOpen(handle));
}

}  // namespace
}  // namespace ghetto
