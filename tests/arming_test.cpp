// The arming pass: what each visit asks and gives, how records move between searching, ready
// and armed, and how removals keep every other record's visit.
#include <algorithm>

#include "arming/arming_pass.h"
#include "sim/game_hash.h"
#include "tests/support/case_names.h"
#include "tests/support/expected_calls.h"
#include "tests/support/outside_ascii_names.h"
#include "tests/support/sim_fixture.h"

namespace twinholster::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// LowestIndexBeltWins needs both names to be in the set built from holsterBeltNames. The shorter
// "belt_mr1_002" used in the table below is a belt that must not match, so the comparison has to
// take the whole name and not a prefix.
constexpr const char* kBelt = "belt_mr1_002_holster";
constexpr const char* kOtherBelt = "belt_mr1_002_holster_overcoat";

// Each test fills a simulated world, tracks peds in `state`, runs one or more passes and then
// compares the native calls logged with the calls expected, in order. The weapon hashes are
// members, so the tables can name them before SetUp has given them values.
class ArmingTest : public SimTest {
 public:  // the case tables below reach into the fixture
  // The base set-up runs first, so that the weapons are added on top of whatever it prepares. Each
  // field keeps the hash under which the world knows that weapon.
  void SetUp() override {
    SimTest::SetUp();
    cattleman = sim::addWeapon(world(), "WEAPON_REVOLVER_CATTLEMAN");
    cattlemanDual = sim::addWeapon(world(), "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD");
    lancaster = sim::addWeapon(world(), "WEAPON_REPEATER_CARBINE");  // no counterpart
    mauserDual = sim::addWeapon(world(), "WEAPON_PISTOL_MAUSER_DUALWIELD");
    mauser = sim::addWeapon(world(), "WEAPON_PISTOL_MAUSER");
    // The last argument makes the weapon known by name but not valid, which is why the lasso rows
    // expect its real name and still expect nothing to be given.
    lasso = sim::addWeapon(world(), "WEAPON_LASSO", false);
    lassoDual = sim::addWeapon(world(), "WEAPON_LASSO_DUALWIELD", false);
    // Valid under this hash only: neither its name's hash nor its counterpart's is a weapon.
    volcanicElsewhere = sim::addWeaponUnder(world(), 0x0BADF00D, "WEAPON_PISTOL_VOLCANIC");
  }

  // Use the returned reference before the next track() or arm(): appending or dropping a record
  // can move the others.
  TrackedPed& track(Ped ped) {
    appendTracked(state.trackedPeds, ped);
    return state.trackedPeds.records.back();
  }
  // One call is one visit to each tracked record. A visit that finds the second weapon gone only
  // clears `armed`; the new attempt takes another call, so tests of re-arming call this twice.
  void arm() {
    inScript([this] { armingPass(state); });
  }
  std::vector<Ped> tracked() const { return pedsOf(state.trackedPeds); }
  const TrackedPed& record(std::size_t at = 0) const { return state.trackedPeds.records.at(at); }
  // Arms a belted ped that carries the cattleman, then takes its second weapon and puts
  // another weapon in its first slot.
  sim::SimPed& armThenTakeSecondWeapon(Ped handle, std::uint32_t nowCarried) {
    addPed(handle, {kBelt}, cattleman);
    track(handle);
    arm();
    // The ped is looked up by its handle after the pass, and the record still says armed here:
    // only the next visit's check finds out that the weapon was taken.
    sim::SimPed& ped = *sim::findPed(world(), handle);
    sim::takeWeapon(ped, cattlemanDual);
    // The next attempt reads this slot afresh, so it decides what is given then, whatever the
    // record remembers from the first arming.
    ped.firstSlotWeapon = nowCarried;
    return ped;
  }

  // The fields are the ped, the first slot's answer, the weapon carried in the end, its name, the
  // counterpart's name, and whether the counterpart and the name are valid. The first two hashes
  // are equal here because the cattleman sits in the first slot.
  expect::Attempt cattlemanAttempt(Ped ped) const {
    return {ped,
            cattleman,
            cattleman,
            "WEAPON_REVOLVER_CATTLEMAN",
            "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD",
            true,
            true};
  }

  // GoogleTest builds a new fixture for each test, so every test starts with the full belt set and
  // no tracked ped.
  PluginState state{buildHolsterBeltSet(holsterBeltNames), {}};
  std::uint32_t cattleman = 0, cattlemanDual = 0, lancaster = 0, mauser = 0, mauserDual = 0,
                lasso = 0, lassoDual = 0, volcanicElsewhere = 0;
};

TEST_F(ArmingTest, EmptyListMakesNoNativeCall) {
  arm();
  EXPECT_THAT(natives(), IsEmpty());
}

// One row per outcome of a visit: what ped 5 is like, the calls, and the record after.
struct OutcomeCase {
  // Both the printed parameter and the failure text rely on this, so keep it telling and different
  // in each row.
  const char* what;
  // A plain function pointer, so the lambdas cannot capture and are handed the fixture instead. It
  // runs once ped 5 is added and tracked, just before the pass.
  void (*setUp)(const ArmingTest&, sim::SimPed&, TrackedPed&);
  Calls (*expected)(const ArmingTest&);
  // When this is false the record is gone and `armed` is not compared; the 0 in such rows only
  // fills the field.
  bool kept;
  std::uint8_t armed;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be shown as
// the raw bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.what;
}

// The rows follow the order in which a visit decides: dead, gone, armed already, belt search,
// attempt. Each expected list ends where the visit must stop, so a call made too early or too late
// fails the row. Ped 5 starts with no belt and no weapon, and a row adds what it needs.
const OutcomeCase kOutcomeCases[] = {
    {"ped dead", [](const ArmingTest&, sim::SimPed& p, TrackedPed&) { p.dead = true; },
     [](const ArmingTest&) { return Calls{expect::isEntityDead(5)}; }, false, 0},
    {"ped ceased to exist",
     [](const ArmingTest&, sim::SimPed& p, TrackedPed&) { p.exists = false; },
     [](const ArmingTest&) { return expect::dropCheck(5); }, false, 0},
    {"armed, still has its second weapon",
     [](const ArmingTest& t, sim::SimPed& p, TrackedPed& r) {
       // The record is armed by hand and its belt hash stays 0. The visit must therefore end at
       // the armed check; falling through to the belt search would add calls.
       r.armed = 1;
       r.secondaryWeapon = t.cattlemanDual;
       p.held.push_back({t.cattlemanDual, 3});
     },
     [](const ArmingTest& t) {
       return expect::dropCheck(5) + Calls{expect::pedHasWeapon(5, t.cattlemanDual)};
     },
     true, 1},
    {"armed, lost its second weapon",
     [](const ArmingTest& t, sim::SimPed&, TrackedPed& r) {
       // Same record as above, but the ped holds nothing. The visit clears `armed` and gives
       // nothing yet: the give belongs to the next visit.
       r.armed = 1;
       r.secondaryWeapon = t.cattlemanDual;
     },
     [](const ArmingTest& t) {
       return expect::dropCheck(5) + Calls{expect::pedHasWeapon(5, t.cattlemanDual)};
     },
     true, 0},
    {"no belt yet, components not ready",
     [](const ArmingTest&, sim::SimPed& p, TrackedPed&) {
       // The belt is really worn, so only the readiness answer holds the visit back. Neither the
       // count nor a component may be asked for until the answer is true.
       p.components = {sim::gameHash(kBelt)};
       p.componentsReady = false;
     },
     [](const ArmingTest&) { return expect::dropCheck(5) + Calls{expect::pedComponentsReady(5)}; },
     true, 0},
    {"no belt yet, none found",
     [](const ArmingTest&, sim::SimPed& p, TrackedPed&) {
       // Three components and no match means all three are read. The middle one is a belt without
       // the holster ending, so it must not count as a find.
       p.components = {sim::gameHash("hat_mr1_001"), sim::gameHash("belt_mr1_002"),
                       sim::gameHash("boots_mr1_003")};
     },
     [](const ArmingTest&) { return expect::dropCheck(5) + expect::holsterSearch(5, 3); }, true, 0},
    {"no belt yet, no components", [](const ArmingTest&, sim::SimPed&, TrackedPed&) {},
     [](const ArmingTest&) { return expect::dropCheck(5) + expect::holsterSearch(5, 0); }, true, 0},
    // The count the game answers decides, whatever the ped wears.
    {"belt worn, negative component count",
     [](const ArmingTest&, sim::SimPed& p, TrackedPed&) {
       p.components = {sim::gameHash(kBelt)};
       // The count has to stay signed: -1 read as an unsigned 32-bit number would be 4294967295
       // and the search would run on instead of reading nothing.
       p.componentCount = -1;
     },
     [](const ArmingTest&) { return expect::dropCheck(5) + expect::holsterSearch(5, 0); }, true, 0},
    {"belt worn, component count zero",
     [](const ArmingTest&, sim::SimPed& p, TrackedPed&) {
       p.components = {sim::gameHash(kBelt)};
       p.componentCount = 0;
     },
     [](const ArmingTest&) { return expect::dropCheck(5) + expect::holsterSearch(5, 0); }, true, 0},
    {"belt worn, huge component count: the search ends at the belt",
     [](const ArmingTest& t, sim::SimPed& p, TrackedPed&) {
       p.components = {sim::gameHash("hat_mr1_001"), sim::gameHash(kBelt)};
       // The belt is at index 1, so two reads are expected out of a claimed 2147483647. Collecting
       // all components first, or reserving room for the count, would not survive this row.
       p.componentCount = INT32_MAX;
       p.firstSlotWeapon = t.cattleman;
     },
     [](const ArmingTest& t) {
       return expect::dropCheck(5) + expect::holsterSearch(5, 2) +
              expect::armingAttempt(t.cattlemanAttempt(5));
     },
     true, 1},
    {"belt found at this visit",
     [](const ArmingTest& t, sim::SimPed& p, TrackedPed&) {
       // The belt is at index 2, which makes three reads; the boots at index 3 must not be asked
       // for.
       p.components = {sim::gameHash("hat_mr1_001"), sim::gameHash("coat_mr1_004"),
                       sim::gameHash(kBelt), sim::gameHash("boots_mr1_003")};
       p.firstSlotWeapon = t.cattleman;
     },
     [](const ArmingTest& t) {
       return expect::dropCheck(5) + expect::holsterSearch(5, 3) +
              expect::armingAttempt(t.cattlemanAttempt(5));
     },
     true, 1},
    {"belt known from an earlier visit",
     [](const ArmingTest& t, sim::SimPed& p, TrackedPed& r) {
       // A belt hash other than 0 means the search is over for this record, so the visit goes from
       // the drop check straight to the attempt.
       r.holsterHash = sim::gameHash(kBelt);
       p.components.clear();  // changed clothes since: no new search
       p.firstSlotWeapon = t.cattleman;
     },
     [](const ArmingTest& t) {
       return expect::dropCheck(5) + expect::armingAttempt(t.cattlemanAttempt(5));
     },
     true, 1},
};

// WithParamInterface adds GetParam() while ArmingTest stays the one fixture base, so the rows can
// use its weapons and helpers.
class OutcomeTest : public ArmingTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, MakesExactlyItsCalls) {
  const OutcomeCase& c = GetParam();
  sim::SimPed& ped = addPed(5);
  TrackedPed& r = track(5);
  c.setUp(*this, ped, r);
  arm();
  // ElementsAreArray compares order and length as well as content, so an extra, missing or swapped
  // native fails.
  EXPECT_THAT(natives(), ElementsAreArray(c.expected(*this)));
  // An ASSERT, because record() below needs an element: on a wrongly emptied list the test stops
  // here.
  ASSERT_EQ(state.trackedPeds.records.size(), c.kept ? 1u : 0u);
  if (c.kept) {
    EXPECT_EQ(record().armed, c.armed);
  }
}

INSTANTIATE_TEST_SUITE_P(EachOutcome, OutcomeTest, ::testing::ValuesIn(kOutcomeCases),
                         NamedByWhat());

// One row per way the carried weapon and its counterpart can turn out.
struct WeaponCase {
  const char* what;
  // A pointer to a member, since the hash is known only once SetUp has run. Null stands for an
  // empty slot and becomes 0 in the test.
  std::uint32_t ArmingTest::*firstSlot;
  std::uint32_t ArmingTest::*fallbackSlot;  // null: nothing there
  // The name the game answers for the carried weapon; the counterpart is that name with
  // "_DUALWIELD" added, or taken off if it is there already.
  const char* name;
  const char* counterpart;
  // The counterpart's validity comes first. `nameValid` decides the outcome only when the
  // counterpart is not valid: true gives the same weapon twice, false gives nothing.
  bool counterpartValid;
  bool nameValid;
  // When this is set, `secondary` must be set too, as the test follows both pointers.
  std::uint32_t ArmingTest::*primary;  // null: nothing given
  std::uint32_t ArmingTest::*secondary;
};

void PrintTo(const WeaponCase& c, std::ostream* out) {
  *out << c.what;
}

// The weapons given come from names, not from the slot's hash. With the Mauser's dual version
// carried, the marker is taken off, so the dual version is primary and the plain Mauser secondary.
// The carbine's dual name is no weapon, so the carbine takes both places.
const WeaponCase kWeaponCases[] = {
    {"counterpart exists", &ArmingTest::cattleman, nullptr, "WEAPON_REVOLVER_CATTLEMAN",
     "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD", true, true, &ArmingTest::cattleman,
     &ArmingTest::cattlemanDual},
    {"only in the fallback slot", nullptr, &ArmingTest::cattleman, "WEAPON_REVOLVER_CATTLEMAN",
     "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD", true, true, &ArmingTest::cattleman,
     &ArmingTest::cattlemanDual},
    {"first slot wins over the fallback", &ArmingTest::mauser, &ArmingTest::cattleman,
     "WEAPON_PISTOL_MAUSER", "WEAPON_PISTOL_MAUSER_DUALWIELD", true, true, &ArmingTest::mauser,
     &ArmingTest::mauserDual},
    {"carried weapon has the marker", &ArmingTest::mauserDual, nullptr,
     "WEAPON_PISTOL_MAUSER_DUALWIELD", "WEAPON_PISTOL_MAUSER", true, true, &ArmingTest::mauserDual,
     &ArmingTest::mauser},
    {"no counterpart: the same weapon twice", &ArmingTest::lancaster, nullptr,
     "WEAPON_REPEATER_CARBINE", "WEAPON_REPEATER_CARBINE_DUALWIELD", false, true,
     &ArmingTest::lancaster, &ArmingTest::lancaster},
    {"neither valid", &ArmingTest::lasso, nullptr, "WEAPON_LASSO", "WEAPON_LASSO_DUALWIELD", false,
     false, nullptr, nullptr},
    // Weapon 0, whose name the game gives as for any hash that is no weapon.
    {"both slots empty", nullptr, nullptr, "WNS_INVALID", "WNS_INVALID_DUALWIELD", false, false,
     nullptr, nullptr},
    // The game's hash of the name is what is asked, not the hash the weapon is carried under.
    {"carried under another hash than that of its name", &ArmingTest::volcanicElsewhere, nullptr,
     "WEAPON_PISTOL_VOLCANIC", "WEAPON_PISTOL_VOLCANIC_DUALWIELD", false, false, nullptr, nullptr},
};

class WeaponTest : public ArmingTest, public ::testing::WithParamInterface<WeaponCase> {};

TEST_P(WeaponTest, GivesTheCarriedWeaponAndItsCounterpart) {
  const WeaponCase& c = GetParam();
  const std::uint32_t first = c.firstSlot ? this->*c.firstSlot : 0;
  const std::uint32_t fallback = c.fallbackSlot ? this->*c.fallbackSlot : 0;
  addPed(8, {kBelt}, first, fallback);
  // Setting the belt hash beforehand skips the search, which leaves only the drop check and the
  // attempt in the log.
  track(8).holsterHash = sim::gameHash(kBelt);
  arm();
  // The first slot's answer and the carried weapon are passed on separately because they can
  // differ: in the fallback row the first is 0 and the carried weapon is the cattleman.
  const std::uint32_t carried = first != 0 ? first : fallback;
  EXPECT_THAT(natives(),
              ElementsAreArray(expect::dropCheck(8) +
                               expect::armingAttempt({8, first, carried, c.name, c.counterpart,
                                                      c.counterpartValid, c.nameValid})));
  const sim::SimPed& ped = *sim::findPed(world(), 8);
  // Holds for every row, even when nothing was given: `armed` records that an attempt was made,
  // and the next visit's check finds out whether it worked.
  EXPECT_EQ(record().armed, 1);
  if (c.primary != nullptr) {
    const std::uint32_t primary = this->*c.primary, secondary = this->*c.secondary;
    EXPECT_EQ(record().primaryWeapon, primary);
    EXPECT_EQ(record().secondaryWeapon, secondary);
    // A weapon given at both attach points is held once, where the first give put it.
    ASSERT_EQ(ped.held.size(), primary == secondary ? 1u : 2u);
    // The order in `held` is the order of the gives: the primary at attach point 2 first, then the
    // secondary at 3.
    EXPECT_EQ(ped.held[0].weapon, primary);
    EXPECT_EQ(ped.held[0].attachPoint, 2);
    if (primary != secondary) {
      EXPECT_EQ(ped.held[1].weapon, secondary);
      EXPECT_EQ(ped.held[1].attachPoint, 3);
    }
    EXPECT_EQ(ped.dualSwitches, 1);
    EXPECT_EQ(sim::attributeOf(ped, 116), 1);
    EXPECT_EQ(sim::attributeOf(ped, 54), 0);
    EXPECT_EQ(sim::attributeOf(ped, 91), 0);
  } else {
    // An attempt with nothing valid leaves both fields as they were, here still 0 because this ped
    // was never armed.
    EXPECT_EQ(record().primaryWeapon, 0u);
    EXPECT_EQ(record().secondaryWeapon, 0u);
    EXPECT_THAT(ped.held, IsEmpty());
    EXPECT_THAT(ped.attributes, IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(EachWeapon, WeaponTest, ::testing::ValuesIn(kWeaponCases), NamedByWhat());

// One row per answer the game's documentation gives beyond the plugin's rules: the answer, set
// up on ped 8 (it wears the belt, carries the cattleman and is tracked), and the natives of each
// visit that follows, one tick apart.
struct GameAnswerCase {
  const char* what;
  void (*setUp)(ArmingTest&, sim::SimPed&);
  // One list of calls per visit; the length of the outer vector also sets how many ticks the test
  // runs.
  std::vector<Calls> (*visits)(const ArmingTest&);
  std::uint8_t armedAfter;
  std::size_t copiesHeld;  // of the record's second weapon, after the last visit
};

void PrintTo(const GameAnswerCase& c, std::ostream* out) {
  *out << c.what;
}

// The carbine, whose counterpart is no valid weapon, given at 2 and at 3, then held.
std::vector<Calls> carbineGivenTwiceThenHeld(const ArmingTest& t) {
  // Two rows share this, since the number of copies the game keeps must not change the calls. The
  // carbine is also the record's secondary weapon, so the second visit asks for it and finds it
  // either way.
  return std::vector<Calls>{
      expect::dropCheck(8) + expect::holsterSearch(8, 1) +
          expect::armingAttempt({8, t.lancaster, t.lancaster, "WEAPON_REPEATER_CARBINE",
                                 "WEAPON_REPEATER_CARBINE_DUALWIELD", false, true}),
      expect::dropCheck(8) + Calls{expect::pedHasWeapon(8, t.lancaster)}};
}

const GameAnswerCase kGameAnswerCases[] = {
    // The attempt repeats every other tick: the armed check asks about weapon 0.
    {"a weapon the game has no name for is WNS_INVALID, and no valid weapon",
     [](ArmingTest&, sim::SimPed& p) { p.firstSlotWeapon = 0xDEADBEEF; },
     [](const ArmingTest&) {
       const expect::Attempt unnamed{
           8, 0xDEADBEEF, 0xDEADBEEF, "WNS_INVALID", "WNS_INVALID_DUALWIELD", false, false};
       // Nothing is given, so the secondary weapon stays 0 and the second visit asks about weapon
       // 0. The answer is no, `armed` is cleared, and the third visit tries again without a belt
       // search.
       return std::vector<Calls>{
           expect::dropCheck(8) + expect::holsterSearch(8, 1) + expect::armingAttempt(unnamed),
           expect::dropCheck(8) + Calls{expect::pedHasWeapon(8, 0)},
           expect::dropCheck(8) + expect::armingAttempt(unnamed)};
     },
     1, 0},
    // Past the one component, the game answers false and writes nothing: no belt there.
    {"a count beyond the components, answered false past them",
     [](ArmingTest&, sim::SimPed& p) {
       p.components = {sim::gameHash("hat_mr1_001")};
       // Three reads for one component: a false answer skips that index but does not end the
       // search. With no belt found, the next visit repeats the whole search.
       p.componentCount = 3;
     },
     [](const ArmingTest&) {
       return std::vector<Calls>{expect::dropCheck(8) + expect::holsterSearch(8, 3),
                                 expect::dropCheck(8) + expect::holsterSearch(8, 3)};
     },
     0, 0},
    {"an outfit not ready for its first two ticks",
     [](ArmingTest&, sim::SimPed& p) { p.componentsReadyAt = 3; },
     [](const ArmingTest& t) {
       // The visits run at ticks 1, 2 and 3 and the outfit is ready from tick 3, so two visits
       // stop at the readiness question and the third searches and arms at once.
       return std::vector<Calls>{expect::dropCheck(8) + Calls{expect::pedComponentsReady(8)},
                                 expect::dropCheck(8) + Calls{expect::pedComponentsReady(8)},
                                 expect::dropCheck(8) + expect::holsterSearch(8, 1) +
                                     expect::armingAttempt(t.cattlemanAttempt(8))};
     },
     1, 1},
    // The plugin does not read a give's answer: this give and the refused one below make the
    // same calls until the armed check finds the weapon held or not.
    {"an accepted give, checked and never given again", [](ArmingTest&, sim::SimPed&) {},
     [](const ArmingTest& t) {
       const Calls check = expect::dropCheck(8) + Calls{expect::pedHasWeapon(8, t.cattlemanDual)};
       return std::vector<Calls>{expect::dropCheck(8) + expect::holsterSearch(8, 1) +
                                     expect::armingAttempt(t.cattlemanAttempt(8)),
                                 check, check};
     },
     1, 1},
    {"a weapon given again is held once, and held",
     [](ArmingTest& t, sim::SimPed& p) { p.firstSlotWeapon = t.lancaster; },
     carbineGivenTwiceThenHeld, 1, 1},
    {"a weapon given again is held twice where the knob asks, and held",
     [](ArmingTest& t, sim::SimPed& p) {
       // Set before the first visit, where both gives happen: one at point 2 and one at point 3
       // leave two copies.
       sim::simulator().knobs.secondCopies = true;
       p.firstSlotWeapon = t.lancaster;
     },
     carbineGivenTwiceThenHeld, 1, 2},
    // An attempt's 15 natives and an armed check's 3 in turn: 9 a tick, as the known limits of
    // docs/modding.md say.
    {"a refused give, given again every other tick",
     [](ArmingTest&, sim::SimPed& p) { p.refusesGives = true; },
     [](const ArmingTest& t) {
       const Calls attempt = expect::armingAttempt(t.cattlemanAttempt(8));
       const Calls check = expect::dropCheck(8) + Calls{expect::pedHasWeapon(8, t.cattlemanDual)};
       // Odd visits attempt and even visits check; only the first has a belt search. The run ends
       // on an attempt, so `armed` is 1 although the ped holds nothing.
       return std::vector<Calls>{expect::dropCheck(8) + expect::holsterSearch(8, 1) + attempt,
                                 check, expect::dropCheck(8) + attempt, check,
                                 expect::dropCheck(8) + attempt};
     },
     1, 0},
};

class GameAnswerTest : public ArmingTest, public ::testing::WithParamInterface<GameAnswerCase> {};

TEST_P(GameAnswerTest, ThePluginsCallsFollowTheAnswers) {
  const GameAnswerCase& c = GetParam();
  // Every row starts from the same belted ped with the cattleman, and its set-up then overrides
  // what the row is about.
  c.setUp(*this, addPed(8, {kBelt}, cattleman));
  track(8);
  const std::vector<Calls> visits = c.visits(*this);
  for (std::size_t visit = 0; visit < visits.size(); ++visit) {
    // Clearing the log lets each visit be compared alone, and the tick starts at 1, which the rows
    // with a readiness tick count on.
    clearLog();
    host().tick = static_cast<std::int64_t>(visit) + 1;
    arm();
    EXPECT_THAT(natives(), ElementsAreArray(visits[visit])) << "visit " << visit + 1;
  }
  EXPECT_EQ(record().armed, c.armedAfter);
  const std::vector<sim::HeldWeapon>& held = sim::findPed(world(), 8)->held;
  // Counts copies of whatever the record now calls its second weapon. If nothing was ever given
  // that is weapon 0, which the ped does not hold, so the count is 0.
  EXPECT_EQ(static_cast<std::size_t>(std::count_if(
                held.begin(), held.end(),
                [this](const sim::HeldWeapon& w) { return w.weapon == record().secondaryWeapon; })),
            c.copiesHeld);
}

INSTANTIATE_TEST_SUITE_P(GameAnswers, GameAnswerTest, ::testing::ValuesIn(kGameAnswerCases),
                         NamedByWhat());

TEST_F(ArmingTest, MissingWeaponNameIsTakenAsTheEmptyName) {
  host().knobs.nullWeaponNames = true;
  sim::addWeapon(world(), "_DUALWIELD");  // a host whose empty-name counterpart is valid
  addPed(8, {kBelt}, cattleman);
  track(8);
  arm();
  // Spelled out by hand because the log shows "(null)" for the name while the name hashed next is
  // the empty one. Only the counterpart's validity is asked: once it is valid, the hash of the
  // name itself is given at point 2 without a question of its own.
  const Calls attempt = {expect::pedWeaponInSlot(8, expect::kFirstSlot),
                         expect::weaponNameOf(cattleman, "(null)"),
                         expect::hashOfName(""),
                         expect::hashOfName("_DUALWIELD"),
                         expect::isWeaponValid(sim::gameHash("_DUALWIELD")),
                         expect::pedDualSwitch(8),
                         expect::hashOfName("ADD_REASON_DEFAULT"),
                         expect::giveWeaponToPed(8, sim::gameHash(""), 2),
                         expect::hashOfName("ADD_REASON_DEFAULT"),
                         expect::giveWeaponToPed(8, sim::gameHash("_DUALWIELD"), 3),
                         expect::setPedAttribute(8, 116, 1),
                         expect::setPedAttribute(8, 54, 0),
                         expect::setPedAttribute(8, 91, 0)};
  EXPECT_THAT(natives(),
              ElementsAreArray(expect::dropCheck(8) + expect::holsterSearch(8, 1) + attempt));
  EXPECT_EQ(record().secondaryWeapon, sim::gameHash("_DUALWIELD"));
}

// Names about the size of a name string's own room, and the hostile worlds' 4 KiB: every one
// is asked for whole, its counterpart too, and both are given.
class LongNameTest : public ArmingTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(LongNameTest, IsAskedForWholeWithItsCounterpart) {
  // "WEAPON_" is 7 characters, so the whole name is exactly as long as the parameter: 63 gives 56
  // letters L. A parameter below 7 would wrap around. The counterpart is 10 longer, 73 here, so it
  // can pass a size limit that the name itself still fits.
  const std::string name = "WEAPON_" + std::string(GetParam() - 7, 'L');
  const std::string counterpart = name + "_DUALWIELD";
  const std::uint32_t weapon = sim::addWeapon(world(), name);
  const std::uint32_t twin = sim::addWeapon(world(), counterpart);
  addPed(8, {kBelt}, weapon);
  track(8).holsterHash = sim::gameHash(kBelt);
  arm();
  EXPECT_THAT(
      natives(),
      ElementsAreArray(expect::dropCheck(8) +
                       expect::armingAttempt({8, weapon, weapon, name, counterpart, true, true})));
  EXPECT_EQ(record().primaryWeapon, weapon);
  EXPECT_EQ(record().secondaryWeapon, twin);
}

INSTANTIATE_TEST_SUITE_P(AroundTheNameRoom, LongNameTest,
                         ::testing::Values(std::size_t{63}, std::size_t{64}, std::size_t{65},
                                           std::size_t{4096}));

// Names with bytes from 0x80 on: each is asked for as the game gave it, and the ped is given
// the counterpart the rule gives.
class OutsideAsciiNameTest : public ArmingTest,
                             public ::testing::WithParamInterface<NameAndCounterpart> {};

TEST_P(OutsideAsciiNameTest, IsArmedWithTheRulesCounterpart) {
  const NameAndCounterpart& c = GetParam();
  const std::string name(c.name), counterpart(c.counterpart);
  // Both names are registered as they stand, so a byte changed, dropped or folded on the way would
  // hash to something that is no weapon here.
  const std::uint32_t weapon = sim::addWeapon(world(), name);
  const std::uint32_t twin = sim::addWeapon(world(), counterpart);
  addPed(8, {kBelt}, weapon);
  track(8).holsterHash = sim::gameHash(kBelt);
  arm();
  EXPECT_THAT(
      natives(),
      ElementsAreArray(expect::dropCheck(8) +
                       expect::armingAttempt({8, weapon, weapon, name, counterpart, true, true})));
  EXPECT_EQ(record().primaryWeapon, weapon);
  EXPECT_EQ(record().secondaryWeapon, twin);
  const sim::SimPed& ped = *sim::findPed(world(), 8);
  // The ped's own list is checked as well as the log, to show that the game accepted the
  // counterpart and put it at the second attach point.
  ASSERT_EQ(ped.held.size(), 2u);
  EXPECT_EQ(ped.held[1].weapon, twin);
  EXPECT_EQ(ped.held[1].attachPoint, 3);
}

INSTANTIATE_TEST_SUITE_P(BytesFrom0x80On, OutsideAsciiNameTest,
                         ::testing::ValuesIn(kOutsideAsciiNames), NamedByWhat());

// Shows the two-visit rhythm for a ped that cannot be armed: attempt, failed check, attempt. The
// check in between is what keeps the attempt from being made on every visit.
TEST_F(ArmingTest, NothingValidToGiveIsRetriedOneTickLater) {
  addPed(8, {kBelt}, lasso);
  track(8);
  arm();  // searching -> found -> nothing valid: marked armed, fields unchanged
  EXPECT_EQ(record().armed, 1);
  clearLog();
  arm();  // the armed check asks for the unchanged secondary weapon, 0
  EXPECT_THAT(natives(),
              ElementsAreArray(expect::dropCheck(8) + Calls{expect::pedHasWeapon(8, 0)}));
  EXPECT_EQ(record().armed, 0);
  clearLog();
  arm();  // ready: the attempt again, without a search
  EXPECT_THAT(natives(),
              ElementsAreArray(expect::dropCheck(8) +
                               expect::armingAttempt({8, lasso, lasso, "WEAPON_LASSO",
                                                      "WEAPON_LASSO_DUALWIELD", false, false})));
}

TEST_F(ArmingTest, RearmingWithNothingValidKeepsTheWeaponsOfTheLastArming) {
  // The record remembers the cattleman pair while the ped now carries only the lasso, which has
  // nothing valid to give.
  armThenTakeSecondWeapon(11, lasso);
  arm();  // the armed check finds the second weapon gone
  arm();  // the attempt finds nothing valid to give
  EXPECT_EQ(record().armed, 1);
  EXPECT_EQ(record().primaryWeapon, cattleman);
  EXPECT_EQ(record().secondaryWeapon, cattlemanDual);
  clearLog();
  arm();
  // The check asks for the remembered second weapon, not for 0 and not for the lasso: a failed
  // attempt must not overwrite the fields.
  EXPECT_THAT(natives(), ElementsAreArray(expect::dropCheck(11) +
                                          Calls{expect::pedHasWeapon(11, cattlemanDual)}));
}

TEST_F(ArmingTest, LowestIndexBeltWins) {
  // The matching belts are at indexes 1 and 2, so the search must stop after two reads and keep
  // the hash from index 1.
  addPed(9, {"hat_mr1_001", kOtherBelt, kBelt}, cattleman);
  track(9);
  arm();
  EXPECT_EQ(record().holsterHash, sim::gameHash(kOtherBelt));
  EXPECT_THAT(natives(), ElementsAreArray(expect::dropCheck(9) + expect::holsterSearch(9, 2) +
                                          expect::armingAttempt(cattlemanAttempt(9))));
}

TEST_F(ArmingTest, BeltThatShowsOnceComponentsAreReadyIsArmedThen) {
  sim::SimPed& ped = addPed(9, {kBelt}, cattleman);
  ped.componentsReady = false;
  track(9);
  // Two visits, to show that waiting changes nothing in the record and can go on for more than one
  // pass.
  arm();
  arm();
  EXPECT_EQ(record().armed, 0);
  EXPECT_EQ(record().holsterHash, 0u);
  sim::findPed(world(), 9)->componentsReady = true;
  clearLog();
  arm();
  EXPECT_THAT(natives(), ElementsAreArray(expect::dropCheck(9) + expect::holsterSearch(9, 1) +
                                          expect::armingAttempt(cattlemanAttempt(9))));
}

TEST_F(ArmingTest, LostSecondWeaponIsGivenAgainWithoutANewSearch) {
  sim::SimPed& ped = armThenTakeSecondWeapon(11, mauser);  // fresh slot query, fresh names
  ped.components = {sim::gameHash("coat_mr1_004")};        // the belt is gone too: no matter
  clearLog();
  arm();
  EXPECT_THAT(natives(), ElementsAreArray(expect::dropCheck(11) +
                                          Calls{expect::pedHasWeapon(11, cattlemanDual)}));
  EXPECT_EQ(record().armed, 0);
  clearLog();
  arm();
  EXPECT_THAT(
      natives(),
      ElementsAreArray(expect::dropCheck(11) +
                       expect::armingAttempt({11, mauser, mauser, "WEAPON_PISTOL_MAUSER",
                                              "WEAPON_PISTOL_MAUSER_DUALWIELD", true, true})));
  EXPECT_EQ(record().primaryWeapon, mauser);
  EXPECT_EQ(record().secondaryWeapon, mauserDual);
  // The belt hash outlives the belt: once found it is not looked for or cleared again, even when
  // the ped takes the belt off.
  EXPECT_EQ(record().holsterHash, sim::gameHash(kBelt));
}

TEST_F(ArmingTest, RemovalsKeepEveryOtherRecordsVisit) {
  // dead, vanished side by side at the front, one alive, one dead in the middle, the last gone.
  addPed(1).dead = true;
  addPed(2).exists = false;
  addPed(3);
  addPed(4).dead = true;
  addPed(5);
  addPed(6).exists = false;
  // The tracking order is the visiting order. A pass that stepped on after a removal without
  // staying at the same place would miss ped 2 after ped 1, or ped 5 after ped 4.
  for (Ped ped : {1, 2, 3, 4, 5, 6}) track(ped);
  arm();
  EXPECT_THAT(tracked(), ElementsAre(3, 5));
  // A dead ped costs one call and a vanished one the full drop check. The order also rules out
  // filling a gap with the last record, which would bring ped 6 forward.
  EXPECT_THAT(natives(), ElementsAreArray(Calls{expect::isEntityDead(1)} + expect::dropCheck(2) +
                                          expect::dropCheck(3) + expect::holsterSearch(3, 0) +
                                          Calls{expect::isEntityDead(4)} + expect::dropCheck(5) +
                                          expect::holsterSearch(5, 0) + expect::dropCheck(6)));
}

TEST_F(ArmingTest, RecordThatMovesIntoARemovedOnesPlaceKeepsWhatItsVisitChanged) {
  addPed(1).dead = true;
  addPed(2, {kBelt}, cattleman);
  track(1);
  track(2);
  // Ped 2's record is changed during the same pass that moves it to the front. The four checks
  // below fail if the move copies the record as it was before its visit.
  arm();
  EXPECT_THAT(tracked(), ElementsAre(2));
  EXPECT_EQ(record().armed, 1);
  EXPECT_EQ(record().holsterHash, sim::gameHash(kBelt));
  EXPECT_EQ(record().primaryWeapon, cattleman);
  EXPECT_EQ(record().secondaryWeapon, cattlemanDual);
}

TEST_F(ArmingTest, RemovingEveryRecordEmptiesTheList) {
  for (Ped ped : {1, 2, 3}) {
    addPed(ped).dead = true;
    track(ped);
  }
  arm();
  EXPECT_THAT(tracked(), IsEmpty());
  EXPECT_THAT(natives(), ElementsAre(expect::isEntityDead(1), expect::isEntityDead(2),
                                     expect::isEntityDead(3)));
}

// Whether a ped is human or the player's is not asked again once it is tracked, so both records
// are armed like others.
TEST_F(ArmingTest, ArmsAPedThatBecameThePlayersOrStoppedBeingHuman) {
  sim::SimPed& horse = addPed(12, {kBelt}, cattleman);
  horse.human = false;
  addPed(13, {kBelt}, cattleman);
  world().player = 13;
  track(12);
  track(13);
  arm();
  EXPECT_EQ(record(0).armed, 1);
  EXPECT_EQ(record(1).armed, 1);
  EXPECT_EQ(record(1).secondaryWeapon, cattlemanDual);
}

TEST_F(ArmingTest, ReadsEveryAnswerFromItsLowHalf) {
  // Fills the upper 32 bits of the answers. A false then arrives as 0xFFFFFFFF00000000, and code
  // that tested all 64 bits would take ped 14 for dead and drop it. Ped 15 shows that a true
  // answer still counts.
  host().knobs.resultHighHalf = 0xFFFFFFFF;
  addPed(14, {"hat_mr1_001", kBelt}, cattleman);
  addPed(15).dead = true;
  track(14);
  track(15);
  arm();
  EXPECT_THAT(tracked(), ElementsAre(14));
  EXPECT_EQ(record().holsterHash, sim::gameHash(kBelt));
  EXPECT_EQ(record().primaryWeapon, cattleman);
  EXPECT_EQ(record().secondaryWeapon, cattlemanDual);
}

}  // namespace
}  // namespace twinholster::testing
