// The tracked-ped list and the handle set beside it: the set must answer exactly as a scan of
// the records would, through duplicates, removals, re-listings, extreme handles and growth.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <random>
#include <vector>

#include "arming/discovery.h"
#include "arming/tracked_peds.h"
#include "tests/support/sim_fixture.h"

namespace twinholster::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

bool scanFinds(const TrackedPedList& list, Ped ped) {
  return std::any_of(list.records.begin(), list.records.end(),
                     [ped](const TrackedPed& record) { return record.ped == ped; });
}

// Drops the records whose ped the predicate names, the way the arming pass drops them.
template <typename Drop>
void dropWhere(TrackedPedList& list, Drop drop) {
  visitTracked(list, [&drop](TrackedPed& record) { return !drop(record.ped); });
}

bool isFresh(const TrackedPed& record) {
  return record.armed == 0 && record.holsterHash == 0 && record.primaryWeapon == 0 &&
         record.secondaryWeapon == 0;
}

class TrackedPedsTest : public SimTest {
 protected:
  void discover(std::vector<sim::Handle> listed) {
    for (sim::Handle handle : listed) {
      if (sim::findPed(world(), handle) == nullptr) addPed(handle);
    }
    world().listing = std::move(listed);
    SimTest::discover(list, listing);
  }

  TrackedPedList list;
  PedListingBuffer listing{};
};

TEST_F(TrackedPedsTest, HandleListedSeveralTimesInOneListingGetsOneRecord) {
  discover({10, 11, 10, 10, 11, -10, 10});
  EXPECT_THAT(pedsOf(list), ElementsAre(10, 11, -10));
  EXPECT_EQ(list.handles.count, 3u);
}

TEST_F(TrackedPedsTest, RemovedHandleListedAgainGetsAFreshRecordAtTheEnd) {
  discover({1, 2, 3});
  for (TrackedPed& record : list.records) record = {record.ped, 1, 0x1111, 0x2222, 0x3333};
  dropWhere(list, [](Ped ped) { return ped == 2; });
  EXPECT_FALSE(isTracked(list, 2));

  discover({2, 1, 3});
  EXPECT_THAT(pedsOf(list), ElementsAre(1, 3, 2));
  EXPECT_TRUE(isFresh(list.records[2]));
  EXPECT_FALSE(isFresh(list.records[0]));  // the others keep what the arming pass wrote
}

// Handles are signed and may be anything the host hands out; none may alias another, nor the
// set's marker for an empty slot.
TEST_F(TrackedPedsTest, ExtremeHandlesAreTrackedOnlyAsThemselves) {
  const std::vector<Ped> extremes = {INT32_MIN, INT32_MIN + 1, -65536,        -2,       -1, 0,
                                     1,         65536,         INT32_MAX - 1, INT32_MAX};
  for (Ped ped : extremes) {
    ASSERT_FALSE(isTracked(list, ped)) << ped;
    appendTracked(list, ped);
  }
  EXPECT_THAT(pedsOf(list), ElementsAreArray(extremes));
  for (Ped ped : extremes) EXPECT_TRUE(isTracked(list, ped)) << ped;
  for (Ped stranger : {-3, 2, 65535, -65535, INT32_MIN + 2, INT32_MAX - 2}) {
    EXPECT_FALSE(isTracked(list, stranger)) << stranger;
  }
  dropWhere(list, [](Ped ped) { return ped < 0; });
  EXPECT_THAT(pedsOf(list), ElementsAre(0, 1, 65536, INT32_MAX - 1, INT32_MAX));
  for (Ped ped : extremes) EXPECT_EQ(isTracked(list, ped), ped >= 0) << ped;
}

TEST_F(TrackedPedsTest, GrowsPastManyThousandsOfPedsKeepingOrderAndMembership) {
  // Handles in the strides the game uses, and their negatives, so probe runs get long.
  std::vector<Ped> appended;
  for (Ped i = 1; i <= 30000; ++i) appended.push_back(i % 2 == 0 ? i * 256 : -i * 8);
  for (Ped ped : appended) appendTracked(list, ped);

  EXPECT_THAT(pedsOf(list), ElementsAreArray(appended));
  EXPECT_EQ(list.handles.count, appended.size());
  EXPECT_LE(list.handles.count * 2, list.handles.slots.size());
  for (Ped ped : appended) ASSERT_TRUE(isTracked(list, ped)) << ped;
  for (Ped i = 1; i <= 30000; ++i) {
    const Ped stranger = i % 2 == 0 ? -i * 256 : i * 8 + 1;
    ASSERT_FALSE(isTracked(list, stranger)) << stranger;
  }
}

// Discovery's one search: a ped already listed is left alone, and a full table grows only for a
// ped it takes, not for one it holds.
TEST_F(TrackedPedsTest, TrackIfNewAppendsOnlyAPedNotListedAndGrowsOnlyToTakeOne) {
  for (Ped ped = 1; ped <= 8; ++ped) ASSERT_TRUE(trackIfNew(list, ped)) << ped;
  const std::size_t full = list.handles.slots.size();
  ASSERT_EQ(list.handles.count * 2, full);  // one more would pass half
  for (Ped ped = 1; ped <= 8; ++ped) EXPECT_FALSE(trackIfNew(list, ped)) << ped;
  EXPECT_EQ(list.handles.slots.size(), full);
  EXPECT_TRUE(trackIfNew(list, 9));
  EXPECT_GT(list.handles.slots.size(), full);
  EXPECT_THAT(pedsOf(list), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9));
  for (Ped ped = 1; ped <= 9; ++ped) EXPECT_TRUE(isTracked(list, ped)) << ped;
}

TEST_F(TrackedPedsTest, DropsManyRecordsInOnePassAndKeepsTheRestInOrder) {
  struct DropCase {
    const char* what;
    bool (*drop)(Ped);
  };
  const DropCase cases[] = {
      {"every other", [](Ped ped) { return ped % 2 == 0; }},
      {"the first half", [](Ped ped) { return ped < 5000; }},
      {"the last half", [](Ped ped) { return ped >= 5000; }},
      {"runs side by side", [](Ped ped) { return ped % 100 < 37; }},
      {"all", [](Ped) { return true; }},
      {"none", [](Ped) { return false; }},
  };
  for (const DropCase& c : cases) {
    TrackedPedList dropped;
    std::vector<Ped> survivors;
    for (Ped ped = 0; ped < 10000; ++ped) {
      appendTracked(dropped, ped);
      if (!c.drop(ped)) survivors.push_back(ped);
    }
    dropWhere(dropped, c.drop);
    EXPECT_THAT(pedsOf(dropped), ElementsAreArray(survivors)) << c.what;
    EXPECT_EQ(dropped.handles.count, survivors.size()) << c.what;
    for (Ped ped = 0; ped < 10000; ++ped) {
      ASSERT_EQ(isTracked(dropped, ped), !c.drop(ped)) << c.what << ", ped " << ped;
    }
  }
}

// Random appends and removals over a small range of handles, so that slots collide and probe
// runs wrap the table; after every step the set must agree with a scan of the records.
TEST_F(TrackedPedsTest, AgreesWithAScanOfTheRecordsThroughRandomChurn) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<Ped> handle(-300, 300);
  std::bernoulli_distribution dies(0.3);
  for (int step = 0; step < 400; ++step) {
    for (int i = 0; i < 40; ++i) {
      const Ped ped = handle(random);
      if (!isTracked(list, ped)) appendTracked(list, ped);
    }
    dropWhere(list, [&](Ped) { return dies(random); });
    ASSERT_EQ(list.handles.count, list.records.size()) << "step " << step;
    for (Ped ped = -300; ped <= 300; ++ped) {
      ASSERT_EQ(isTracked(list, ped), scanFinds(list, ped)) << "step " << step << ", ped " << ped;
    }
  }
}

}  // namespace
}  // namespace twinholster::testing
