#include "platform/unique_resource.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelloquin {
namespace {

// Records every release, so a double release or a leak shows.
std::vector<int> released;
struct CountedTraits {
  using Value = int;
  static Value empty() { return 0; }
  static bool held(Value value) { return value > 0; }
  static void release(Value value) { released.push_back(value); }
};
using Counted = UniqueResource<CountedTraits>;

TEST(UniqueResource, ReleasesEachValueOnceWhateverWayItLeaves) {
  released.clear();
  {
    Counted a(1);
    Counted b(std::move(a));  // moved: only b releases 1
    EXPECT_FALSE(a);
    *b.put() = 2;  // put releases what was held first
    Counted c(3);
    c = std::move(b);  // assigning over c releases 3
    Counted none(-5);  // not a held value: nothing to release
    EXPECT_FALSE(none);
    EXPECT_EQ(Counted(4).release(), 4);  // released by hand: not ours any more
  }
  EXPECT_EQ(released, (std::vector<int>{1, 3, 2}));
}

}  // namespace
}  // namespace pelloquin
