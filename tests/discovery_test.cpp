// The discovery pass: which listed peds get a record, in what order, at what cost in natives.
#include "arming/discovery.h"
#include "tests/support/expected_calls.h"
#include "tests/support/sim_fixture.h"

namespace twinholster::testing {
namespace {

using expect::Listed;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class DiscoveryTest : public SimTest {
 protected:
  void discover() { SimTest::discover(list, listing); }
  std::vector<Ped> tracked() const { return pedsOf(list); }

  TrackedPedList list;
  PedListingBuffer listing{};
};

TEST_F(DiscoveryTest, AppendsEligiblePedsAndSkipsTheRest) {
  world().player = 1;
  addPed(1);                // the player's ped
  addPed(2).dead = true;    // dead
  addPed(3).human = false;  // a horse
  addPed(4);                // eligible
  addPed(-2);               // negative handles are handles like any other
  discover();
  EXPECT_THAT(tracked(), ElementsAre(4, -2));
  EXPECT_THAT(natives(), ElementsAreArray(expect::discoveryOf(1, Listed::player) +
                                          expect::discoveryOf(2, Listed::dead) +
                                          expect::discoveryOf(3, Listed::notHuman) +
                                          expect::discoveryOf(4, Listed::eligible) +
                                          expect::discoveryOf(-2, Listed::eligible)));
}

TEST_F(DiscoveryTest, NewRecordsStartWithEveryFieldButThePedZero) {
  addPed(7);
  discover();
  ASSERT_EQ(list.records.size(), 1u);
  const TrackedPed& record = list.records[0];
  EXPECT_EQ(record.ped, 7);
  EXPECT_EQ(record.armed, 0);
  EXPECT_EQ(record.holsterHash, 0u);
  EXPECT_EQ(record.primaryWeapon, 0u);
  EXPECT_EQ(record.secondaryWeapon, 0u);
}

TEST_F(DiscoveryTest, EmptyOrNegativeListingMakesNoNativeCall) {
  addPed(5);
  for (int reported : {0, -1, INT32_MIN}) {
    clearLog();
    host().knobs.reportListingCount = true;
    host().knobs.listingCount = reported;
    discover();
    EXPECT_THAT(natives(), IsEmpty()) << reported;
    EXPECT_THAT(list.records, IsEmpty()) << reported;
  }
}

TEST_F(DiscoveryTest, HandleListedTwiceGetsOneRecord) {
  addPed(10);
  addPed(11);
  world().listing = std::vector<sim::Handle>{10, 11, 10};
  discover();
  EXPECT_THAT(tracked(), ElementsAre(10, 11));
  // At its second position the handle is asked about like any other, then found listed.
  EXPECT_THAT(natives(), ElementsAreArray(expect::discoveryOf(10, Listed::eligible) +
                                          expect::discoveryOf(11, Listed::eligible) +
                                          expect::discoveryOf(10, Listed::eligible)));
}

TEST_F(DiscoveryTest, KnownPedCostsThreeNativesEveryTickAndNoSecondRecord) {
  addPed(20);
  discover();
  clearLog();
  discover();
  EXPECT_THAT(tracked(), ElementsAre(20));
  EXPECT_THAT(natives(), ElementsAreArray(expect::discoveryOf(20, Listed::eligible)));
}

TEST_F(DiscoveryTest, NewPedsGoBehindRecordsOfPedsNoLongerListed) {
  addPed(30);
  addPed(31);
  discover();
  world().listing = std::vector<sim::Handle>{32, 31};
  addPed(32);
  discover();
  EXPECT_THAT(tracked(), ElementsAre(30, 31, 32));
}

// The player may switch peds at any moment, so the answer is never reused between handles.
TEST_F(DiscoveryTest, AsksForThePlayersPedBeforeEveryHandle) {
  addPed(40);
  addPed(41);
  world().player = 41;
  discover();
  EXPECT_THAT(tracked(), ElementsAre(40));
  EXPECT_THAT(natives(), ElementsAreArray(expect::discoveryOf(40, Listed::eligible) +
                                          expect::discoveryOf(41, Listed::player)));
}

TEST_F(DiscoveryTest, PlayerWhoSwitchesPedsWithinAListingIsNeverAppended) {
  addPed(42);
  addPed(43);
  host().knobs.playerPedAnswers = {42, 43};  // the player takes over 43 between the two
  discover();
  EXPECT_THAT(tracked(), IsEmpty());
  EXPECT_THAT(natives(), ElementsAreArray(expect::discoveryOf(42, Listed::player) +
                                          expect::discoveryOf(43, Listed::player)));
}

TEST_F(DiscoveryTest, ExaminesAllOf1024ListedHandles) {
  std::vector<sim::Handle> handles;
  for (int i = 0; i < kPedListingCapacity; ++i) handles.push_back(1000 + i);
  world().listing = handles;
  discover();
  EXPECT_EQ(list.records.size(), 0u);  // none exists in the world, so none is human
  Calls asked;
  for (const sim::Handle handle : handles) {
    const Calls one = expect::discoveryOf(handle, Listed::notHuman);
    asked.insert(asked.end(), one.begin(), one.end());
  }
  EXPECT_THAT(natives(), ElementsAreArray(asked));
}

// A host that reports more than it may write must not make the pass read past the buffer.
TEST_F(DiscoveryTest, CountAboveTheCapacityIsTakenAsTheCapacity) {
  std::vector<sim::Handle> handles;
  for (int i = 0; i < kPedListingCapacity; ++i) {
    handles.push_back(i + 1);
    addPed(i + 1);
  }
  world().listing = handles;
  host().knobs.reportListingCount = true;
  for (int reported : {kPedListingCapacity + 1, 5000, INT32_MAX}) {
    list = TrackedPedList{};
    clearLog();
    host().knobs.listingCount = reported;
    discover();
    EXPECT_EQ(list.records.size(), static_cast<std::size_t>(kPedListingCapacity)) << reported;
    EXPECT_EQ(list.records.back().ped, kPedListingCapacity) << reported;
    Calls asked;
    for (const sim::Handle handle : handles) {
      const Calls one = expect::discoveryOf(handle, Listed::eligible);
      asked.insert(asked.end(), one.begin(), one.end());
    }
    EXPECT_THAT(natives(), ElementsAreArray(asked)) << reported;
  }
}

}  // namespace
}  // namespace twinholster::testing
