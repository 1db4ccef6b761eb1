/*
 * Checks that an owner passes a held value to its closing function once, and the value that stands
 * for none not at all. The closing functions append to one shared list, from which a test reads
 * both the order and the number of closings. The fixture clears that list before each test, since
 * it outlives them. Inner braces end an owner's life before the list is compared.
 */
#include "platform/owned.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Every resource given back, in order, so that a test sees what was closed and how often.
std::vector<int> closed;
void Close(int handle) { closed.push_back(handle); }

using Resource = platform::Owned<int, Close>;
using SearchLike = platform::Owned<int, Close, -1>;

class OwnedTest : public ::testing::Test {
protected:
    void SetUp() override { closed.clear(); }
};

// The aliases differ in the value that means none: SearchLike closes 0 but not -1, so the list
// holds 7 and 0.
TEST_F(OwnedTest, GivesBackOnceWhenItGoesAndNeverWhatIsNone) {
    { const Resource owner(7); }
    { const Resource empty; }
    { const SearchLike zero(0); }
    { const SearchLike failed(-1); }
    EXPECT_EQ(closed, (std::vector<int>{7, 0}));
}

TEST_F(OwnedTest, ResetAndPutGiveBackWhatWasHeldFirst) {
    Resource owner(1);
    owner.reset(2);
    EXPECT_EQ(closed, std::vector<int>{1});
    *owner.put() = 3;
    EXPECT_EQ(closed, (std::vector<int>{1, 2}));
    EXPECT_EQ(owner.get(), 3);
    owner.reset();
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(closed, (std::vector<int>{1, 2, 3}));
}

// The untyped form that COM's calls write into gives back what was held first, as put() does.
void CloseInterface(void* pointer) { closed.push_back(*static_cast<int*>(pointer)); }

TEST_F(OwnedTest, PutVoidGivesBackWhatWasHeldFirst) {
    int first = 8, second = 9;
    {
        platform::Owned<void*, CloseInterface> owner(&first);
        *owner.put_void() = &second;
        EXPECT_EQ(closed, std::vector<int>{8});
        EXPECT_EQ(owner.get(), &second);
    }
    EXPECT_EQ(closed, (std::vector<int>{8, 9}));
}

TEST_F(OwnedTest, ReleaseHandsItOnWithoutGivingItBack) {
    {
        Resource owner(4);
        EXPECT_EQ(owner.release(), 4);
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_TRUE(closed.empty());
}

TEST_F(OwnedTest, AMovedOwnerHoldsNoneAndTheOneItWentToGivesItBackOnce) {
    {
        Resource first(5);
        Resource second(std::move(first));
        EXPECT_FALSE(first.valid());
        Resource third(6);
        third = std::move(second);  // 6 goes now, 5 when third goes
        EXPECT_EQ(closed, std::vector<int>{6});
        third = std::move(third);
        // Moving an owner onto itself must neither close 5 nor lose it; the check after the block
        // sees 5 closed once.
        EXPECT_EQ(third.get(), 5);
    }
    EXPECT_EQ(closed, (std::vector<int>{6, 5}));
}

}  // namespace
