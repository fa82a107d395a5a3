#include "platform/unique_fd_posix.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <optional>

namespace ghetto {
namespace {

int openNothing() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// The descriptor goes with the last owner, and an owner it was moved from closes nothing later:
// not even the descriptor the system gives the same number once it is free.
TEST(UniqueFdTest, AMovedOwnerClosesItsDescriptorOnce) {
  const int fd = openNothing();
  ASSERT_GE(fd, 0);
  std::optional<UniqueFd> first(std::in_place, fd);
  std::optional<UniqueFd> second(std::in_place, std::move(*first));
  UniqueFd last;
  last = std::move(*second);
  second.reset();
  EXPECT_TRUE(isOpen(fd)) << "closed by an owner it was moved from";
  last.reset();
  EXPECT_FALSE(isOpen(fd));

  const UniqueFd again(openNothing());
  ASSERT_EQ(again.get(), fd) << "the system gives the lowest free number";
  first.reset();
  EXPECT_TRUE(isOpen(fd)) << "closed twice, taking another file's descriptor";
}

TEST(UniqueFdTest, AReleasedDescriptorIsNotClosed) {
  int fd = -1;
  {
    UniqueFd owner(openNothing());
    ASSERT_TRUE(owner);
    fd = owner.release();
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(isOpen(fd));
  EXPECT_TRUE(UniqueFd(fd).close());
  EXPECT_FALSE(isOpen(fd));
}

}  // namespace
}  // namespace ghetto
