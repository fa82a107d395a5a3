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

// The system gives the lowest free number to the next descriptor: an owner that closed a number
// twice would close the file that took that number since.
TEST(UniqueFdTest, TheLastOwnerClosesTheDescriptorAndAMovedOneNeverTouchesTheNumberAgain) {
  const int fd = openNothing();
  ASSERT_GE(fd, 0);
  std::optional<UniqueFd> moved(std::in_place, fd);
  std::optional<UniqueFd> last(std::in_place, std::move(*moved));
  EXPECT_TRUE(isOpen(fd));
  last.reset();
  EXPECT_FALSE(isOpen(fd));
  const UniqueFd again(openNothing());
  ASSERT_EQ(again.get(), fd);
  moved.reset();
  EXPECT_TRUE(isOpen(fd)) << "the number closed again by the owner it was moved from";
  EXPECT_FALSE(UniqueFd(AT_FDCWD)) << "the current directory is no descriptor to close";
}

}  // namespace
}  // namespace ghetto
