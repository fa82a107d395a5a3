/*
 * Checks the ownership rules of UniqueResource with plain integers for resources. CountedTraits
 * counts each close by number, and the tests move, replace, release or close owners and then
 * compare the counts, often after a scope has ended so that the destructors have had their say.
 */
#include "platform/unique_resource.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>

namespace ghetto {
namespace {

// Resources numbered from 1, 0 for none; each give-back is counted, and the next one fails.
struct CountedTraits {
  using Value = int;
  // Shared by all tests of the program, hence cleared in SetUp.
  static inline std::map<int, int> closes;
  static inline bool failNext = false;
  static int none() { return 0; }
  static bool held(int value) { return value != 0; }
  static bool close(int value) {
    ++closes[value];
    // The exchange clears the flag as it reads it, so one setting fails one close.
    return !std::exchange(failNext, false);
  }
};
using Counted = UniqueResource<CountedTraits>;

class UniqueResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CountedTraits::closes.clear();
    CountedTraits::failNext = false;
  }
  static int closes(int value) { return CountedTraits::closes[value]; }
};

TEST_F(UniqueResourceTest, AMovedOwnerGivesItBackOnceWhicheverOwnerGoesFirst) {
  {
    // The optional lets the test destroy this owner while the later ones live.
    std::optional<Counted> first(std::in_place, 1);
    Counted second(std::move(*first));
    Counted third;
    third = std::move(second);
    first.reset();
    EXPECT_EQ(closes(1), 0) << "given back by an owner it was moved from";
  }
  EXPECT_EQ(closes(1), 1);
  EXPECT_EQ(closes(0), 0) << "none given back";
}

TEST_F(UniqueResourceTest, AnOwnerMovedOntoGivesBackWhatItHeld) {
  Counted kept(1);
  Counted replaced(2);
  replaced = std::move(kept);
  EXPECT_EQ(closes(2), 1);
  // Number 1 arrived by the move above, so taking 3 gives 1 back.
  replaced.reset(3);
  EXPECT_EQ(closes(1), 1);
  EXPECT_EQ(replaced.get(), 3);
}

TEST_F(UniqueResourceTest, AReleasedOneIsNotGivenBack) {
  int value = 0;
  {
    Counted owner(1);
    value = owner.release();
    EXPECT_FALSE(owner);
  }
  EXPECT_EQ(value, 1);
  EXPECT_EQ(closes(1), 0);
}

// A close the caller reports: its answer, once, and nothing left for the owner to give back.
TEST_F(UniqueResourceTest, CloseAnswersOnceAndLeavesNothingHeld) {
  {
    Counted good(1);
    Counted bad(2);
    Counted empty;
    CountedTraits::failNext = false;
    EXPECT_TRUE(good.close());
    CountedTraits::failNext = true;
    EXPECT_FALSE(bad.close());
    // The failure flag was used up by bad, so this false comes from holding nothing; closes(0)
    // below confirms that the traits were not called.
    EXPECT_FALSE(empty.close()) << "nothing held";
    EXPECT_FALSE(good);
    EXPECT_FALSE(good.close()) << "closed twice";
  }
  EXPECT_EQ(closes(1), 1);
  EXPECT_EQ(closes(2), 1);
  EXPECT_EQ(closes(0), 0);
}

}  // namespace
}  // namespace ghetto
