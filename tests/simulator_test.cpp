// The simulated host itself: it must refuse every misuse loudly, or the plugin's tests could
// pass against a host that silently accepts what the real one would not; and its game must
// answer as the game is documented to, or they would pass against a game that does not exist.
#include <functional>

#include "calls/call_line.h"
#include "host/host_api.h"
#include "sim/game_hash.h"
#include "tests/support/case_names.h"
#include "tests/support/sim_fixture.h"

namespace twinholster::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Adds to the shared fixture one helper that turns a misuse into the list of faults it caused. The
// tests below compare that list with ElementsAre, so a misuse reported twice fails just like one
// not reported at all.
class SimulatorTest : public SimTest {
 protected:
  // Runs the misuse and hands back the faults it caused, leaving none behind.
  std::vector<std::string> faultsOf(const std::function<void()>& misuse) {
    // Faults recorded earlier, for instance while the test set itself up, must not count as caused
    // by this misuse.
    host().faults.clear();
    misuse();
    std::vector<std::string> caused = std::move(host().faults);
    // A moved-from vector is valid but its contents are unspecified, so only this clear guarantees
    // an empty list for the next caller.
    host().faults.clear();
    return caused;
  }
};

// The first two rows pin that the hash ignores case, and the empty string hashes to 0. The last
// two values are used as bare numbers further down: 0x9E6BDFDF as the first out-value of the belt
// component, 0x2CD419DC as a word of give().
TEST_F(SimulatorTest, GameHashGivesTheWorkedValues) {
  EXPECT_EQ(sim::gameHash("a"), 0xCA2E9442u);
  EXPECT_EQ(sim::gameHash("A"), 0xCA2E9442u);
  EXPECT_EQ(sim::gameHash("abc"), 0xED131F5Bu);
  EXPECT_EQ(sim::gameHash(""), 0u);
  EXPECT_EQ(sim::gameHash("BELT_MR1_002_HOLSTER"), 0x9E6BDFDFu);
  EXPECT_EQ(sim::gameHash("ADD_REASON_DEFAULT"), 0x2CD419DCu);
}

// pedComponentAt of ped 1 at the index word, into four out-values of its own.
void askComponentOfPed1(std::uint64_t index) {
  // Four full 64-bit slots, so neighbouring pointers lie 8 bytes apart and the out-values do not
  // overlap. That leaves the index as the only thing wrong with the call.
  std::uint64_t out[4] = {};
  nativeInit(0xA9C28516A6DC9D56);
  // The ped handle goes first, then the index. Both elements must have the same type, or the
  // braced list would not deduce.
  for (std::uint64_t word : {std::uint64_t{1}, index}) nativePush64(word);
  for (std::uint64_t& value : out) nativePush64(reinterpret_cast<std::uintptr_t>(&value));
  nativeCall();
}

// Each case runs inside the script, where natives are allowed, so the one fault expected comes
// from the breach itself and not from the place it was called from.
TEST_F(SimulatorTest, RefusesEveryBreachOfTheNativeProtocol) {
  struct MisuseCase {
    const char* what;
    std::function<void()> misuse;
    const char* fault;
  };
  const MisuseCase cases[] = {
      {"unknown hash",
       [] {
         nativeInit(0x1234);
         nativeCall();
       },
       "unknown native"},
      {"too few arguments",
       [] {
         nativeInit(0x7D5B1F88E7504BBA);
         nativeCall();
       },
       "0 arguments"},
      {"too many arguments",
       [] {
         // This native takes no arguments, as its clean use in other tests shows, so a single
         // pushed word is already one too many.
         nativeInit(0x096275889B8E0EE0);
         nativePush64(1);
         nativeCall();
       },
       "1 arguments"},
      {"push without init", [] { nativePush64(1); }, "without nativeInit"},
      {"call without init", [] { nativeCall(); }, "without nativeInit"},
      {"init twice",
       [] {
         // The second init comes while the first is still pending. The call after it must add no
         // fault of its own, since exactly one is expected.
         nativeInit(0x096275889B8E0EE0);
         nativeInit(0x096275889B8E0EE0);
         nativeCall();
       },
       "pending"},
      {"listing during a call",
       [] {
         // The listing is not a native and has no init of its own; it is refused here because it
         // falls inside a native call that has been begun but not finished.
         int handles[4];
         nativeInit(0x096275889B8E0EE0);
         worldGetAllPeds(handles, 4);
         nativeCall();
       },
       "between nativeInit and nativeCall"},
      {"sign-extended handle",
       [] {
         nativeInit(0x7D5B1F88E7504BBA);
         // This is the 32-bit value -2 widened with its sign. A handle must be widened with zeros
         // instead, which would give 0x00000000FFFFFFFE and leave the high half clear.
         nativePush64(0xFFFFFFFFFFFFFFFE);
         nativeCall();
       },
       "nonzero high half"},
      {"null name",
       [] {
         nativeInit(0xFD340785ADF8CFB7);
         nativePush64(0);
         nativeCall();
       },
       "null name"},
      {"32-bit out-values",
       [] {
         // The pointers passed are 4 bytes apart while each out-value takes 8, so the second
         // starts in the middle of the first. Eight elements are allocated though four are passed,
         // so even a full 8-byte write through the last pointer, bytes 12 to 19, would stay inside
         // the 32-byte array.
         std::uint32_t out[8] = {};
         nativeInit(0xA9C28516A6DC9D56);
         for (std::uint64_t word : {1ull, 0ull}) nativePush64(word);
         for (int i = 0; i < 4; ++i) nativePush64(reinterpret_cast<std::uintptr_t>(&out[i]));
         nativeCall();
       },
       "overlap"},
      // Within the count the game answered, an index without a component is the game's doing.
      {"component past the count the game answered", [] { askComponentOfPed1(2); },
       "out of range: the game answered 2 components"},
      {"negative component index", [] { askComponentOfPed1(0xFFFFFFFF); }, "index -1 out of range"},
  };
  // Two components make 0 and 1 the valid indexes, so index 2 above is the first one past the
  // count. The ped can be added after the table is built because the misuses run only in the loop
  // below.
  addPed(1, {"hat_mr1_001", "belt_mr1_002_holster"});
  for (const MisuseCase& c : cases) {
    EXPECT_THAT(faultsOf([&] { inScript(c.misuse); }), ElementsAre(HasSubstr(c.fault))) << c.what;
    // A misuse may leave a native begun and not called. Left pending, it would make the next
    // case's init count as a second one and add a fault that case did not cause.
    host().pending = false;
  }
}

TEST_F(SimulatorTest, RefusesNativesOutsideTheScript) {
  // The call is correct in itself, with a known hash and the right number of arguments, so the
  // only thing left to refuse is where it is made: outside any call, under the loader, or in the
  // keyboard handler.
  const auto call = [] {
    nativeInit(0x096275889B8E0EE0);
    nativeCall();
  };
  EXPECT_THAT(faultsOf(call), ElementsAre(HasSubstr("outside any call")));
  EXPECT_THAT(faultsOf([&] { sim::asLoader(module, call); }), ElementsAre(HasSubstr("loader")));
  // Replaces the host's handler directly, without loading the plugin, so the natives called on the
  // key are this test's own.
  host().keyHandler = [](std::uint32_t, std::uint16_t, std::uint8_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t) {
    nativeInit(0x096275889B8E0EE0);
    nativeCall();
  };
  // An empty key event is enough, since the handler ignores its parameters.
  EXPECT_THAT(faultsOf([] { sim::deliverKey({}); }), ElementsAre(HasSubstr("keyboard handler")));
}

TEST_F(SimulatorTest, RefusesUnregisteringWhatWasNotRegistered) {
  load();
  // A made-up module handle under which no script was registered; load() has registered the plugin
  // under its own.
  const auto other = reinterpret_cast<HINSTANCE>(0x7000);
  // Both unregistrations run as the loader, so the expected fault concerns the missing
  // registration and not the place of the call.
  EXPECT_THAT(faultsOf([&] { sim::asLoader(module, [&] { scriptUnregister(other); }); }),
              ElementsAre(HasSubstr("registered no script")));
  EXPECT_THAT(faultsOf([&] { sim::asLoader(module, [] { keyboardHandlerUnregister(nullptr); }); }),
              ElementsAre(HasSubstr("not registered")));
}

TEST_F(SimulatorTest, HandedOutNameIsOverwrittenAtTheNextCall) {
  const std::uint32_t hash = sim::addWeapon(world(), "WEAPON_KNIFE");
  inScript([&] {
    nativeInit(0x89CF5FF3D363311E);
    nativePush64(hash);
    // The result slot holds the address of the name, not the text. It stays readable only until
    // the next native, so code that needs the name for longer must copy it first.
    const char* name = reinterpret_cast<const char*>(*nativeCall());
    EXPECT_STREQ(name, "WEAPON_KNIFE");
    nativeInit(0x096275889B8E0EE0);
    nativeCall();
    // Twelve marks for the twelve characters of WEAPON_KNIFE: the old text is overwritten in place
    // and the pointer can still be read, so a name kept too long shows up as a wrong string.
    EXPECT_STREQ(name, "############");
  });
}

// Stands, in a row's words, for a pointer to the next of the four out-values.
constexpr std::uint64_t kOut = ~0ull;
// What an out-value holds until the game writes it.
constexpr std::uint64_t kUnwritten = 0x5A5A5A5A5A5A5A5A;

// These are computed at start-up, not at compile time. Within one source file such constants are
// initialised in order of definition, so they must stay above kAnswerCases, which copies their
// values into its rows.
const std::uint32_t kCattleman = sim::gameHash("WEAPON_REVOLVER_CATTLEMAN");
const std::uint32_t kSchofield = sim::gameHash("WEAPON_REVOLVER_SCHOFIELD");
const std::uint32_t kCarbine = sim::gameHash("WEAPON_REPEATER_CARBINE");
const std::uint32_t kRevolvers = sim::gameHash("GROUP_REVOLVER");
const std::uint32_t kRepeaters = sim::gameHash("GROUP_REPEATER");

// The words of pedComponentAt for ped 1: handle, index, then four markers that the test replaces
// with the addresses of its out-values in turn.
std::vector<std::uint64_t> componentAt(std::int32_t index) {
  return {1, expect::word(index), kOut, kOut, kOut, kOut};
}
// The thirteen words of a give to ped 1, of which the rows vary only the weapon and the attach
// point. 0x2CD419DC is the hash of ADD_REASON_DEFAULT, as worked out in the first test.
std::vector<std::uint64_t> give(std::uint32_t weapon, std::int32_t attachPoint) {
  return {1,          weapon,     100, 0, 1, expect::word(attachPoint), 0, 0x3F000000,
          0x3F800000, 0x2CD419DC, 0,   0, 0};
}
std::vector<std::uint64_t> bestOf(std::uint32_t group) {
  return {1, group, 1, 1};
}
std::vector<std::uint64_t> hasGot(std::uint32_t weapon) {
  return {1, weapon, 0, 0};
}

// The registry files the Cattleman and the Schofield under GROUP_REVOLVER and the carbine under
// GROUP_REPEATER.
void fileByGroup(sim::Simulator& host) {
  // The test body has already added the Cattleman without a group, so this adds the same name
  // again, now with its group.
  sim::addWeapon(host.world, "WEAPON_REVOLVER_CATTLEMAN", true, kRevolvers);
  sim::addWeapon(host.world, "WEAPON_REVOLVER_SCHOFIELD", true, kRevolvers);
  sim::addWeapon(host.world, "WEAPON_REPEATER_CARBINE", true, kRepeaters);
}

// One row per answer of the game's documentation that the plugin's rules leave open. Ped 1
// wears a hat and a holster belt and holds nothing; the Cattleman is a weapon of no group; tick 1.
struct AnswerCase {
  // Shown when the row fails and used to name its test. The rows use designated initialisers,
  // which must follow the order of these fields.
  const char* what;
  // Runs once the ped and the Cattleman exist and just before the call; null leaves the world as
  // it stands. Being a plain function pointer, it takes only lambdas that capture nothing.
  void (*setUp)(sim::Simulator&, sim::SimPed&) = nullptr;
  boundary::Native native;
  // Pushed in order, with each kOut replaced by the next out-value's address. A row may hold at
  // most four of them.
  std::vector<std::uint64_t> words;
  std::uint64_t answer = 0;    // the whole result slot, but for weaponNameOf ...
  const char* name = nullptr;  // ... whose answer points to this name, or is null
  // A row that leaves this out still checks something: that the native wrote to none of the four
  // out-values.
  std::array<std::uint64_t, 4> out = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
  // Pairs of weapon and attach point, compared in order. Left out, it demands that the ped holds
  // nothing, so a row whose setUp fills the hands must list them here even if the call should
  // change nothing.
  std::vector<std::pair<std::uint32_t, std::int32_t>> held = {};  // ped 1's weapons afterwards
};

// GoogleTest finds this by the type of its argument and prints the row's text; otherwise it would
// dump the bytes of the struct.
void PrintTo(const AnswerCase& c, std::ostream* out) {
  *out << c.what;
}

// WithParamInterface adds the row to a fixture that already has a base, so the answers are tested
// in the same simulated host as everything else.
class AnswerTest : public SimTest, public ::testing::WithParamInterface<AnswerCase> {};

using boundary::Native;
using Held = std::vector<std::pair<std::uint32_t, std::int32_t>>;

const AnswerCase kAnswerCases[] = {
    {.what = "a hash that is no weapon is named WNS_INVALID",
     .native = Native::weaponNameOf,
     .words = {0xDEADBEEF},
     .name = "WNS_INVALID"},
    {.what = "hash 0 is named WNS_INVALID",
     .native = Native::weaponNameOf,
     .words = {0},
     .name = "WNS_INVALID"},
    {.what = "a weapon is named by its name",
     .native = Native::weaponNameOf,
     .words = {kCattleman},
     .name = "WEAPON_REVOLVER_CATTLEMAN"},
    {.what = "a null name only where the knob asks for one",
     .setUp = [](sim::Simulator& host, sim::SimPed&) { host.knobs.nullWeaponNames = true; },
     .native = Native::weaponNameOf,
     .words = {kCattleman}},
    {.what = "WNS_INVALID is no valid weapon",
     .native = Native::isWeaponValid,
     .words = {sim::gameHash("WNS_INVALID")},
     .answer = 0},
    {.what = "a component is written and answered true",
     .native = Native::pedComponentAt,
     .words = componentAt(1),
     .answer = 1,
     .out = {0x9E6BDFDF, 0x11111111, 0x22222222, 0x33333333}},
    {.what = "past the components nothing is written and the answer is false",
     .setUp = [](sim::Simulator&, sim::SimPed& ped) { ped.componentCount = 4; },
     .native = Native::pedComponentAt,
     .words = componentAt(3),
     .answer = 0},
    {.what = "an outfit is not ready before its tick",
     .setUp = [](sim::Simulator&, sim::SimPed& ped) { ped.componentsReadyAt = 2; },
     .native = Native::pedComponentsReady,
     .words = {1},
     .answer = 0},
    {.what = "an outfit is ready from its tick on",
     .setUp =
         [](sim::Simulator& host, sim::SimPed& ped) {
           // The bound is inclusive: ready at 2 and now at tick 2 answers true, while the row
           // before, at tick 1, answers false.
           ped.componentsReadyAt = 2;
           host.tick = 2;
         },
     .native = Native::pedComponentsReady,
     .words = {1},
     .answer = 1},
    {.what = "a give answers the weapon it gave",
     .native = Native::giveWeaponToPed,
     .words = give(kCattleman, 2),
     .answer = kCattleman,
     .held = {{kCattleman, 2}}},
    {.what = "a weapon given again stays one weapon",
     .setUp =
         [](sim::Simulator&, sim::SimPed& ped) {
           // The give asks for attach point 3 but the ped keeps its 2: a repeated give neither
           // adds an entry nor moves the weapon, though it still answers the weapon's hash.
           ped.held = {{kCattleman, 2}};
         },
     .native = Native::giveWeaponToPed,
     .words = give(kCattleman, 3),
     .answer = kCattleman,
     .held = {{kCattleman, 2}}},
    {.what = "a weapon given again is a second copy where the knob asks for one",
     .setUp =
         [](sim::Simulator& host, sim::SimPed& ped) {
           // With the knob set, the same give appends a second entry at attach point 3 and leaves
           // the first at 2.
           host.knobs.secondCopies = true;
           ped.held = {{kCattleman, 2}};
         },
     .native = Native::giveWeaponToPed,
     .words = give(kCattleman, 3),
     .answer = kCattleman,
     .held = {{kCattleman, 2}, {kCattleman, 3}}},
    {.what = "a refused give answers 0 and gives nothing",
     .setUp = [](sim::Simulator&, sim::SimPed& ped) { ped.refusesGives = true; },
     .native = Native::giveWeaponToPed,
     .words = give(kCattleman, 2),
     .answer = 0},
    {.what = "a component's other hashes as the ped has them",
     .setUp =
         [](sim::Simulator&, sim::SimPed& ped) {
           // The assets are matched to components by index: the hat at 0 gets none and the belt at
           // 1 gets three. They fill the second to fourth out-values, while the first stays the
           // hash of the component's name.
           ped.componentAssets = {{}, {0xA1, 0xB2, 0xC3}};
         },
     .native = Native::pedComponentAt,
     .words = componentAt(1),
     .answer = 1,
     .out = {0x9E6BDFDF, 0xA1, 0xB2, 0xC3}},
    {.what = "a group answers the first weapon the ped holds in it",
     .setUp =
         [](sim::Simulator& host, sim::SimPed& ped) {
           fileByGroup(host);
           // The order held decides: the carbine is skipped as a repeater, and the Schofield comes
           // before the Cattleman, so it is the answer although both are revolvers.
           ped.held = {{kCarbine, 0}, {kSchofield, 0}, {kCattleman, 0}};
         },
     .native = Native::pedWeaponInSlot,
     .words = bestOf(kRevolvers),
     .answer = kSchofield,
     .held = {{kCarbine, 0}, {kSchofield, 0}, {kCattleman, 0}}},
    {.what = "a group answers no weapon of another group",
     .setUp =
         [](sim::Simulator& host, sim::SimPed& ped) {
           fileByGroup(host);
           ped.held = {{kCarbine, 0}};
         },
     .native = Native::pedWeaponInSlot,
     .words = bestOf(kRevolvers),
     .answer = 0,
     .held = {{kCarbine, 0}}},
    {.what = "any group is answered from what the ped holds",
     .setUp =
         [](sim::Simulator& host, sim::SimPed& ped) {
           fileByGroup(host);
           // The Cattleman comes first but belongs to the other group, so the answer is the
           // carbine, the second weapon held.
           ped.held = {{kCattleman, 0}, {kCarbine, 0}};
         },
     .native = Native::pedWeaponInSlot,
     .words = bestOf(kRepeaters),
     .answer = kCarbine,
     .held = {{kCattleman, 0}, {kCarbine, 0}}},
    {.what = "a weapon given counts in its group",
     .setUp =
         [](sim::Simulator& host, sim::SimPed& ped) {
           fileByGroup(host);
           ped.held = {{kSchofield, 2}};
         },
     .native = Native::pedWeaponInSlot,
     .words = bestOf(kRevolvers),
     .answer = kSchofield,
     .held = {{kSchofield, 2}}},
    {.what = "a weapon the ped holds under a group of its own counts there",
     .setUp =
         [](sim::Simulator& host, sim::SimPed& ped) {
           fileByGroup(host);
           // The third value is a group of the weapon's own and outweighs the registry: the
           // Cattleman, filed as a revolver, counts as a repeater here and precedes the carbine.
           ped.held = {{kCattleman, 0, kRepeaters}, {kCarbine, 0}};
         },
     .native = Native::pedWeaponInSlot,
     .words = bestOf(kRepeaters),
     .answer = kCattleman,
     .held = {{kCattleman, 0}, {kCarbine, 0}}},
    {.what = "a ped that lies for the first group answers its lie",
     .setUp =
         [](sim::Simulator& host, sim::SimPed& ped) {
           fileByGroup(host);
           ped.held = {{kCattleman, 0}};
           // The answer is neither held by the ped nor filed under the group asked for, which
           // shows that the lie replaces the lookup. What the ped holds stays as it was.
           ped.firstSlotWeapon = kCarbine;
         },
     .native = Native::pedWeaponInSlot,
     .words = bestOf(kRevolvers),
     .answer = kCarbine,
     .held = {{kCattleman, 0}}},
    {.what = "a group no weapon is filed under answers 0",
     .setUp =
         [](sim::Simulator&, sim::SimPed& ped) {
           ped.held = {{kCattleman, 0}};
         },
     .native = Native::pedWeaponInSlot,
     .words = bestOf(0x12345678),
     .answer = 0,
     .held = {{kCattleman, 0}}},
    {.what = "a ped has got the weapons it carries",
     .setUp =
         [](sim::Simulator&, sim::SimPed& ped) {
           ped.held = {{kCattleman, 0}};
         },
     .native = Native::pedHasWeapon,
     .words = hasGot(kCattleman),
     .answer = 1,
     .held = {{kCattleman, 0}}},
    {.what = "a ped has got the weapons it was given",
     .setUp =
         [](sim::Simulator&, sim::SimPed& ped) {
           // Attach point 3 instead of the 0 in the row before: where a weapon is attached makes
           // no difference to whether the ped has it.
           ped.held = {{kCattleman, 3}};
         },
     .native = Native::pedHasWeapon,
     .words = hasGot(kCattleman),
     .answer = 1,
     .held = {{kCattleman, 3}}},
    {.what = "a ped has not got a weapon it neither carries nor was given",
     .setUp =
         [](sim::Simulator&, sim::SimPed& ped) {
           ped.held = {{kCattleman, 0}};
         },
     .native = Native::pedHasWeapon,
     .words = hasGot(kSchofield),
     .answer = 0,
     .held = {{kCattleman, 0}}},
    {.what = "a give adds to what the ped carries",
     .setUp =
         [](sim::Simulator&, sim::SimPed& ped) {
           ped.held = {{kSchofield, 0}};
         },
     .native = Native::giveWeaponToPed,
     .words = give(kCattleman, 2),
     .answer = kCattleman,
     .held = {{kSchofield, 0}, {kCattleman, 2}}},
    {.what = "a weapon the ped carries, given, stays one weapon",
     .setUp =
         [](sim::Simulator&, sim::SimPed& ped) {
           // The carried weapon keeps attach point 0 although the give asks for 2, as with a
           // weapon that was given before.
           ped.held = {{kCattleman, 0}};
         },
     .native = Native::giveWeaponToPed,
     .words = give(kCattleman, 2),
     .answer = kCattleman,
     .held = {{kCattleman, 0}}},
};

// Pushes a row's words through the native protocol, then checks the answer, the out-values and the
// weapons held for each row, so side effects a row does not mention fail too.
TEST_P(AnswerTest, AnswersAsTheGameIsDocumentedTo) {
  const AnswerCase& c = GetParam();
  sim::SimPed& ped = addPed(1, {"hat_mr1_001", "belt_mr1_002_holster"});
  sim::addWeapon(world(), "WEAPON_REVOLVER_CATTLEMAN");
  // Comes after the standard ped and weapon, so a row can change either of them, and before the
  // call, so the answer reflects the change.
  if (c.setUp != nullptr) c.setUp(host(), ped);
  std::array<std::uint64_t, 4> out = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
  std::uint64_t answer = 0;
  inScript([&] {
    nativeInit(boundary::rowOf(c.native).hash);
    // Advances only when a kOut is met, so the first marker gets out[0], the second out[1] and so
    // on, wherever they stand among the words.
    std::size_t nextOut = 0;
    for (const std::uint64_t word : c.words) {
      nativePush64(word == kOut ? reinterpret_cast<std::uintptr_t>(&out[nextOut++]) : word);
    }
    answer = *nativeCall();
  });
  // The address of a name differs from run to run, so for this native the text behind it is
  // compared, or a null is expected where the row gives no name.
  if (c.native != Native::weaponNameOf) {
    EXPECT_EQ(answer, c.answer);
  } else if (c.name == nullptr) {
    EXPECT_EQ(answer, 0u);
  } else {
    // An assertion and not an expectation, because it leaves the test here; the next line would
    // otherwise read through a null pointer.
    ASSERT_NE(answer, 0u);
    // No other native has been called since the answer, so the name has not been overwritten yet.
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(answer)), c.name);
  }
  EXPECT_THAT(out, ElementsAreArray(c.out));
  Held held;
  for (const sim::HeldWeapon& weapon : sim::findPed(world(), 1)->held) {
    held.emplace_back(weapon.weapon, weapon.attachPoint);
  }
  EXPECT_THAT(held, ElementsAreArray(c.held));
}

// GoogleTest needs a distinct name for each instance, so no two rows may have texts that yield the
// same one.
INSTANTIATE_TEST_SUITE_P(GameAnswers, AnswerTest, ::testing::ValuesIn(kAnswerCases), NamedByWhat());

TEST_F(SimulatorTest, ListsExistingPedsUpToTheCapacity) {
  addPed(1);
  addPed(2).exists = false;  // vanished: not listed
  addPed(3).dead = true;     // corpses are listed
  addPed(4);
  // Zeroed, so that the third place shows whether a listing with capacity 2 wrote past its limit.
  int handles[3] = {};
  int count = 0;
  inScript([&] { count = worldGetAllPeds(handles, 2); });
  EXPECT_EQ(count, 2);
  EXPECT_THAT(handles, ElementsAre(1, 3, 0));
  // With room for three, ped 4 appears as well and ped 2 is still left out, so a vanished ped
  // takes up no place.
  inScript([&] { count = worldGetAllPeds(handles, 3); });
  EXPECT_EQ(count, 3);
  EXPECT_THAT(handles, ElementsAre(1, 3, 4));
}

// After the last yield the host counts the tick that never comes: an unload then belongs to it.
TEST_F(SimulatorTest, RunEndsAfterItsLastTick) {
  load();
  play(2);
  EXPECT_EQ(host().tick, 3);
  // Two registrations, the script started, then listing and yield twice.
  EXPECT_THAT(calls(), SizeIs(2 + 1 + 2 * 2));
  unload();
  // The last call logged comes from the unload and carries tick 3, though only two ticks were
  // played.
  EXPECT_EQ(log.back().call.tick, 3);
  EXPECT_THAT(host().faults, IsEmpty());
}

// The host may start the script afresh instead of resuming it: the earlier call is left behind,
// and the plugin starts over, tracking its peds anew.
TEST_F(SimulatorTest, AFreshStartOfTheScriptStartsThePluginOver) {
  const std::uint32_t revolver = sim::addWeapon(world(), "WEAPON_REVOLVER_CATTLEMAN");
  sim::addWeapon(world(), "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD");
  // The holster belt and the revolver give the plugin a ped to arm, so its work on this ped can be
  // counted for each start.
  addPed(101, {"belt_mr1_002_holster"}, revolver);
  load();
  // Asks for the restart at tick 2, when the first start has already dealt with the ped. Without
  // that earlier pass there would be no record for the fresh plugin to have lost.
  host().changes = [](sim::World&, std::int64_t tick) {
    if (tick == 2) sim::simulator().restartScript = true;
  };
  play(2);
  std::vector<std::string> starts;
  std::vector<std::string> discoveries;
  for (const calls::KeptCall& kept : log) {
    const std::string line = calls::formatLine(kept.call);
    if (kept.call.kind == calls::CallKind::scriptStart) starts.push_back(line);
    // The human check serves as the mark of a ped being discovered: one at each start makes two,
    // while a plugin that still knew the ped would leave it at one.
    if (kept.call.kind == calls::CallKind::isPedHuman) discoveries.push_back(line);
  }
  EXPECT_THAT(starts, ElementsAre("tick 1  scriptStart()", "tick 2  scriptStart()"));
  // Ped 101 is armed at tick 1, and armed anew at tick 2 by the fresh plugin, which knows no
  // record of it: no armed check, its clothing looked at again.
  EXPECT_THAT(discoveries, SizeIs(2));
  EXPECT_THAT(calls(), Contains("pedComponentsReady(101)").Times(2));
  EXPECT_THAT(calls(), Not(Contains(::testing::StartsWith("pedHasWeapon"))));
  EXPECT_THAT(host().faults, IsEmpty());
}

}  // namespace
}  // namespace twinholster::testing
