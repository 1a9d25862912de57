// The town screens' own rules: the prices with odd settings, the hire
// screen's message protocol and list clamp, the leader name dialog's copy
// into a caller's buffer and its unit naming, a town view without a town, and
// what the town units screen does to the map's sounds and camera.

#include "screens_test_support.h"

#include "base/binary_io.h"
#include "game/scene/gmMRVAcMercenary.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVTownScreens.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "kit/core_trace.h"
#include "hexmap/zp_go_hexmap.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_settings.h"
#include "scene/zp_camera_controller.h"
#include "sound/zp_sound_service.h"
#include "support/any_screen_notice.h"

#include <Headers/igui.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both functions are called with plain numbers, so no core, town or unit is needed and the rows
// can hold settings that would be awkward to set up in a game.
TEST(TownPrices, OddSettingsNeitherDivideByZeroNorPayBack)
{
    // The amount is what the gold can pay for, up to what is missing. With 1 gold at 3 a point
    // nothing is healed, and a free heal gives all 600 even though the gold is less. A discount of
    // -50 is a surcharge: 7 points cost 10.5, cut to 10. The gold of 4000000000 does not fit an
    // int32_t and must not turn negative on the way.
    const struct
    {
        int32_t missing;
        int64_t gold;
        int32_t healCost;
        int32_t discount;
        bool leader;
        uint32_t amount;
        uint32_t cost;
    } heals[] = {
        {600, 450, 1, 0, false, 450, 450},
        // A leader's discount only counts with a leader in the town.
        {600, 450, 1, 100, false, 450, 450},
        {600, 450, 1, 100, true, 600, 0},
        {600, 450, 0, 0, false, 600, 0},
        {600, -20, 1, 0, false, 0, 0},
        {0, 450, 1, 0, false, 0, 0},
        {10, 1, 3, 0, false, 0, 0},
        {10, 4000000000LL, 1, 0, false, 10, 10},
        {7, 100, 1, -50, true, 7, 10},
    };
    for (const auto& h : heals)
    {
        const TownHealOffer offer = TownHealPrice(h.missing, h.gold, h.healCost, h.discount, h.leader);
        EXPECT_EQ(offer.amount, h.amount) << h.missing << " " << h.gold << " " << h.healCost << " " << h.discount;
        EXPECT_EQ(offer.cost, h.cost) << h.missing << " " << h.gold << " " << h.healCost << " " << h.discount;
    }
    // The expected costs follow base times steps, plus the leadership factor in percent for each
    // point of leadership above 1. Level 13 with factor 6 gives 3 steps, so 600, and leadership 2
    // adds half: 900, or 810 with a leader's discount of 10. Leadership 0 takes half off, which
    // makes 100 out of 200. A discount of 200 stops at 0.
    const struct
    {
        int32_t level, leadership, discount;
        bool leader;
        int32_t base, factor, leadershipFactor;
        int64_t cost;
    } raises[] = {
        {13, 2, 0, false, 200, 6, 50, 900},
        {13, 2, 10, false, 200, 6, 50, 900},
        {13, 2, 10, true, 200, 6, 50, 810},
        {1, 1, 0, false, 200, 6, 50, 200},
        // A factor of 0 steps once per level instead of dividing by zero.
        {3, 1, 0, false, 100, 0, 50, 300},
        {3, 1, 0, false, 100, -4, 50, 300},
        {1, 0, 0, false, 200, 6, 50, 100},
        {12, 1, 200, true, 200, 6, 50, 0},
    };
    for (const auto& r : raises)
        EXPECT_EQ(TownResurrectPrice(r.level, r.leadership, r.discount, r.leader, r.base, r.factor, r.leadershipFactor),
                  r.cost)
            << r.level << " " << r.leadership << " " << r.factor;
}

// Gives the tests the hire screen, the name dialog and the dialog's edit box. The screens belong
// to the core and are looked up by name at each call, so the fixture keeps no pointer to them
// between calls.
class TownScreens : public screens_test::ScreensTest
{
protected:
    GMMRV_TOWN_HIRE_UNIT_INTERFACE& Hire()
    {
        auto* screen =
            dynamic_cast<GMMRV_TOWN_HIRE_UNIT_INTERFACE*>(core->Screens().GetInterfaceByName("TownHireUnitInterface"));
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    GMMRV_LEADER_NAME_INTERFACE& Names()
    {
        auto* screen =
            dynamic_cast<GMMRV_LEADER_NAME_INTERFACE*>(core->Screens().GetInterfaceByName("LeaderNameInterface"));
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    // The window id is searched for again on each call, and the tests that write to the box ask
    // for it after every opening, so none is carried over from an earlier one.
    ZPUID Edit()
    {
        ZPUID edit;
        g_gui->FindById(&edit, &Names().layoutWindows, 1092);
        return edit;
    }
    std::string EditText()
    {
        CString text;
        const ZPUID edit = Edit();
        g_gui->GetText(&edit, &text);
        return text.GetText();
    }
};

// The fields come in a fixed order of kind, party flag, slot and building flag, and the types tell
// which are present. In the second message a bool stands where the slot would be, so it is taken
// as the building flag and slot 5 stays. Each message changes the kind, so an ignored one is
// noticed.
TEST_F(TownScreens, TheHireMessageTakesEachFieldOnlyWhileItsTypeFollows)
{
    GMMRV_TOWN_HIRE_UNIT_INTERFACE& hire = Hire();
    core->Tell(TownHireOpenForSlot{0u, false, 5u, true});
    EXPECT_EQ(hire.kind, 0);
    EXPECT_FALSE(hire.intoParty);
    EXPECT_EQ(hire.requestedSlot, 5);
    EXPECT_TRUE(hire.checkBuilding);
    // The camp's form: units into the party, no building check, and the
    // slot asked for last stays.
    core->Tell(TownHireOpen{1u, true, false});
    EXPECT_EQ(hire.kind, 1);
    EXPECT_TRUE(hire.intoParty);
    EXPECT_EQ(hire.requestedSlot, 5);
    EXPECT_FALSE(hire.checkBuilding);
    // A message cut short leaves the rest as it was.
    TellAny<"TownHireUnitInterface">(*core, 2u);
    EXPECT_EQ(hire.kind, 2);
    EXPECT_TRUE(hire.intoParty);
    EXPECT_FALSE(hire.checkBuilding);
}

TEST_F(TownScreens, TheCandidateListClampsItsScroll)
{
    GMMRV_TOWN_HIRE_UNIT_INTERFACE& hire = Hire();
    // Five candidates are visible at once, so the largest offset is the count less 5, or 0 for a
    // shorter list. Seven candidates cut an offset of 5 to 2, and twelve cut 100 to 7. The numbers
    // are unsigned: for four candidates a plain 4 - 5 would wrap to a huge limit and let the 9
    // through.
    const struct
    {
        uint32_t count, offset, clamped;
    } cases[] = {{7, 5, 2}, {7, 2, 2}, {7, 0, 0}, {5, 3, 0}, {4, 9, 0}, {0, 1, 0}, {12, 100, 7}};
    for (const auto& c : cases)
    {
        hire.candidates.RemoveAll();
        // The ids are made up and name no unit, which is enough because only the length of the
        // list matters here.
        for (uint32_t i = 0; i < c.count; ++i)
            hire.candidates.Add(ZPUID{77u, i + 1u, 0u, 0u});
        hire.scrollOffset = c.offset;
        hire.ClampScroll();
        EXPECT_EQ(hire.scrollOffset, c.clamped) << c.count << " " << c.offset;
    }
    // The screen outlives the loop, so it must not be left with ids that lead to no unit.
    hire.candidates.RemoveAll();
    hire.scrollOffset = 0;
}

// The capacity counts the terminator. "Rowena" into 5 bytes keeps "Rowe" and the closing zero, and
// a capacity of 1 leaves room for the zero only.
TEST_F(TownScreens, OkCopiesTheNameIntoTheCallersBufferCutAndTerminated)
{
    const struct
    {
        const char* typed;
        int32_t capacity;
        const char* kept;
    } cases[] = {{"Rowena", 20, "Rowena"}, {"Rowena", 5, "Rowe"}, {"Rowena", 1, ""}, {"", 8, ""}};
    for (const auto& c : cases)
    {
        char buffer[32];
        // The filler makes a stray write visible: behind the first few bytes anything other than
        // 'x' must have come from the dialog.
        std::memset(buffer, 'x', sizeof buffer);
        std::strcpy(buffer, "Old");
        Names().SetTextBuffer(buffer, c.capacity);
        ASSERT_TRUE(Names().Open());
        EXPECT_EQ(EditText(), "Old") << "the box starts with the caller's text";
        const ZPUID edit = Edit();
        g_gui->SetText(&edit, c.typed);
        char past[sizeof buffer];
        // The snapshot is taken after the box was filled and before OK, so the comparison below
        // sees only what OK wrote. It covers the bytes from the capacity on; those before it are
        // judged as text.
        std::memcpy(past, buffer, sizeof buffer);
        Names().OnGuiEvent(-1, 2, 1090, 0);
        EXPECT_FALSE(Names().isOpen);
        EXPECT_STREQ(buffer, c.kept) << c.typed << " " << c.capacity;
        EXPECT_EQ(std::memcmp(buffer + c.capacity, past + c.capacity, sizeof buffer - size_t(c.capacity)), 0)
            << "nothing is written past the buffer";
        // The dialog must forget the pointer on closing, because the buffer ends with this pass of
        // the loop and a later OK would write into memory that is gone.
        EXPECT_EQ(Names().textBuffer, nullptr);
    }
}

TEST_F(TownScreens, TheTextOfAMessageIsOfferedButNeverWrittenThrough)
{
    // The core copies a message's texts: the dialog offers the text and
    // writes nowhere on OK (no caller's buffer came with it).
    TellAny<"LeaderNameInterface">(*core, "Offered", int32_t(8));
    ASSERT_TRUE(Names().Open());
    EXPECT_EQ(EditText(), "Offered");
    // Null although a text and a length came with the message, and this is what keeps the OK below
    // from writing anywhere.
    EXPECT_EQ(Names().textBuffer, nullptr);
    Names().OnGuiEvent(-1, 2, 1090, 0);
    EXPECT_FALSE(Names().isOpen);
}

// Three ways out of the dialog: OK with a text renames the unit, while OK with an empty box and
// Cancel both leave the name alone. Button 1090 is OK and 1091 is Cancel.
TEST_F(TownScreens, ALeaderKeepsHisNameOnCancelOrAnEmptyBoxAndTakesATypedOne)
{
    const struct
    {
        const char* typed;
        int32_t button;
        const char* name;
    } cases[] = {{"Rowena", 1090, "Rowena"}, {"", 1090, "Old"}, {"Rowena", 1091, "Old"}};
    for (const auto& c : cases)
    {
        // A new unit for each case, so a name taken in one cannot satisfy the next. It dies at the
        // end of the pass, and the dialog must have dropped its pointer by then, which the last
        // check of the loop confirms.
        MRVUNIT unit;
        unit.name = "Old";
        core->Tell(LeaderNameSetUnit{&unit});
        ASSERT_TRUE(Names().Open());
        // A unit of no description has no name list: its own name is offered.
        EXPECT_EQ(EditText(), "Old");
        const ZPUID edit = Edit();
        g_gui->SetText(&edit, c.typed);
        Names().OnGuiEvent(-1, 2, c.button, 0);
        EXPECT_FALSE(Names().isOpen);
        EXPECT_STREQ(unit.name.GetText(), c.name) << c.typed << " " << c.button;
        EXPECT_EQ(Names().unit, nullptr);
    }
}

// Opening twice shows that the first refusal left no half-open state behind which would let the
// second attempt through or make it look already open.
TEST_F(TownScreens, TheTownViewAndTheUnitsScreenRefuseToOpenWithoutATown)
{
    for (const char* name : {"TownViewInterface", "TownUnitInterface"})
    {
        GMMRV_INTERFACE* screen = core->Screens().GetInterfaceByName(name);
        ASSERT_NE(screen, nullptr) << name;
        EXPECT_FALSE(screen->Open()) << name;
        EXPECT_FALSE(screen->isOpen) << name << ": a refused opening leaves nothing open";
        EXPECT_FALSE(screen->Open()) << name << ": and the next one is refused as well";
        EXPECT_FALSE(screen->isOpen) << name;
    }
}

} // namespace

namespace {

// Adds what creating units needs: a description database with a melee and a range description,
// wired to the item and skill databases. The screens stay the core's; the databases are the
// fixture's and are cleared only after the screens are closed and the base is torn down.
class TownHire : public TownScreens
{
protected:
    void SetUp() override
    {
        TownScreens::SetUp();
        core->unitDescDatabase = &descs;
        core->itemDatabase = &items;
        descs.SetServices(&items, &skills);
        for (const char* id : {"empire_melee", "empire_range"})
        {
            auto* desc = new MRVUNITDESC();
            desc->id = id;
            descs.AddDesc(desc);
        }
    }
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        TownScreens::TearDown();
        descs.Clear();
        skills.Clear();
        items.Clear();
    }
    // Must come before the scoped global below, which points at it: destruction runs backwards, so
    // the global lets go of the database first.
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
};

// Calls PlaceInHolder on its own, without opening the screen, so the test fills in by hand the
// fields an opening would set. It runs the same hire twice, first against a full garrison and then
// against an empty one.
TEST_F(TownHire, AHireThatFindsNoSlotDestroysTheUnitAndFreesItsName)
{
    auto* town = dynamic_cast<MRVTOWN*>(core->worldScene.CreateMapObject("town"));
    ASSERT_NE(town, nullptr);
    town->SetHex(5);
    town->Init("hire_test", Vector3(0.0f, 0.0f, 0.0f));
    // A garrison filled to its size leaves the hire no slot.
    std::vector<ZPUID> garrison;
    // The garrison's size is not written here: units are added until one is refused, with 16 tries
    // as the upper bound. The refused unit belongs to nobody, so the test deletes it itself.
    for (int32_t i = 0; i < 16; ++i)
    {
        ZPUID made;
        ASSERT_TRUE(core->CreateUnit("empire_melee", made, false, true, false));
        if (!town->AddToGarrison(made))
        {
            delete MRVUNIT::FromId(made);
            break;
        }
        garrison.push_back(made);
    }
    ASSERT_FALSE(garrison.empty());
    GMMRV_TOWN_HIRE_UNIT_INTERFACE& hire = Hire();
    hire.town = town;
    hire.buyer = nullptr;
    hire.intoParty = false;
    // -1 asks for no particular slot.
    hire.requestedSlot = -1;
    ZPUID made;
    ASSERT_TRUE(core->CreateUnit("empire_range", made, false, true, false));
    MRVUNIT* unit = MRVUNIT::FromId(made);
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(MRVUNIT::IsUnitIdFree("empire_range")) << "the new unit holds the description's name";
    CString reason;
    EXPECT_FALSE(hire.PlaceInHolder(unit, reason));
    // The pointer is passed by reference and nulled when the hire fails, so the caller cannot go
    // on using the destroyed unit. The id is checked as well, since other code may still hold
    // that.
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(MRVUNIT::FromId(made), nullptr);
    // A failed hire must leave a text behind, as the caller has nothing else to show the player.
    EXPECT_FALSE(reason.IsEmpty()) << "the party rules say why";
    EXPECT_TRUE(MRVUNIT::IsUnitIdFree("empire_range")) << "the name can be used again";
    // In an empty garrison the unit joins it.
    town->ClearGarrison(false);
    // The same description is used again, which also shows that the failed hire left nothing
    // behind that would stop a second one.
    ASSERT_TRUE(core->CreateUnit("empire_range", made, false, true, false));
    unit = MRVUNIT::FromId(made);
    EXPECT_TRUE(hire.PlaceInHolder(unit, reason)) << reason.GetText();
    EXPECT_TRUE(town->IsInGarrison(made));
    // The screen belongs to the core and goes on after this test's part with the town, so the
    // pointer is taken back.
    hire.town = nullptr;
    town->ClearGarrison(false);
}

} // namespace

namespace {

// Two different filters are tested. A name without a description never becomes a candidate, while
// a key character does become one and is only passed over when candidates are matched to rows.
TEST_F(TownHire, TheTownsListSkipsUnknownUnitsAndTheRowsSkipKeyCharacters)
{
    auto* town = dynamic_cast<MRVTOWN*>(core->worldScene.CreateMapObject("town"));
    ASSERT_NE(town, nullptr);
    town->SetHex(6);
    town->Init("list_test", Vector3(0.0f, 0.0f, 0.0f));
    // Drops whatever Init may have put in, so the list holds exactly the names added below.
    town->unitNames.RemoveAll();
    for (const char* name : {"empire_melee", "no_such_unit", "empire_range"})
        town->unitNames.Add(CString(name));
    // The list is built for the town the core holds as open, so this must be set before
    // BuildCandidates runs.
    core->SetOpenTownId(town->id);
    GMMRV_TOWN_HIRE_UNIT_INTERFACE& hire = Hire();
    hire.mercenaryCamp = ZPUID();
    hire.kind = 1;
    hire.builtKind = 1;
    hire.BuildCandidates(false);
    ASSERT_EQ(hire.candidates.GetCount(), 2u) << "the unknown description is skipped";
    // The candidates are ids of real units made for the list, not descriptions, which is why they
    // are resolved before their profile name is compared.
    EXPECT_STREQ(MRVUNIT::FromId(hire.candidates[0])->profileName.GetText(), "empire_melee");
    EXPECT_STREQ(MRVUNIT::FromId(hire.candidates[1])->profileName.GetText(), "empire_range");
    EXPECT_TRUE(log.Contains("no_such_unit")) << "and named in the log";

    // A key character takes no row: the rows run past it.
    auto* key = new MRVUNITDESC();
    key->id = "hero";
    key->keycharacter = 1;
    descs.AddDesc(key);
    town->unitNames.RemoveAll();
    for (const char* name : {"hero", "empire_melee", "hero", "empire_range"})
        town->unitNames.Add(CString(name));
    hire.BuildCandidates(false);
    ASSERT_EQ(hire.candidates.GetCount(), 4u);
    hire.scrollOffset = 0;
    const char* const rows[] = {"empire_melee", "empire_range", nullptr};
    // With the scroll at 0 the four candidates fill two rows: row 0 shows candidate 1, row 1 shows
    // candidate 3, and row 2 finds nothing left and gives null.
    for (uint32_t row = 0; row < 3; ++row)
    {
        const MRVUNIT* unit = hire.CandidateInRow(row);
        if (rows[row])
        {
            ASSERT_NE(unit, nullptr) << row;
            EXPECT_STREQ(unit->profileName.GetText(), rows[row]) << row;
        }
        else
            EXPECT_EQ(unit, nullptr) << row;
    }
    // With true the call leaves the list empty although the town still offers names. The test uses
    // it to get rid of the units made for the list before the town is closed.
    hire.BuildCandidates(true);
    EXPECT_EQ(hire.candidates.GetCount(), 0u);
    core->SetOpenTownId(ZPUID());
}

// The same locked town is asked twice and only the game type differs, so the lock alone does not
// decide. The units screen is given its town directly and is never opened itself.
TEST_F(TownHire, ALockedTownRefusesHiresUnlessTheGameIsHotSeat)
{
    auto* town = dynamic_cast<MRVTOWN*>(core->worldScene.CreateMapObject("town"));
    ASSERT_NE(town, nullptr);
    town->SetHex(7);
    town->Init("lock_test", Vector3(0.0f, 0.0f, 0.0f));
    town->locked = true;
    auto* units = dynamic_cast<GMMRV_TOWN_UNIT_INTERFACE*>(core->Screens().GetInterfaceByName("TownUnitInterface"));
    ASSERT_NE(units, nullptr);
    units->town = town->id;
    // Exactly one of two screens must appear. A refusal opens the message box, and an accepted
    // request opens the hire screen.
    const struct
    {
        int32_t gameType;
        bool hireOpens;
    } cases[] = {{0, false}, {2, true}};
    for (const auto& c : cases)
    {
        core->gameType = c.gameType;
        const bool asked = units->HireIntoPanel(-1, -1, 1);
        EXPECT_EQ(asked, c.hireOpens) << c.gameType;
        EXPECT_EQ(core->Screens().IsInterfaceOpen("TownHireUnitInterface"), c.hireOpens) << c.gameType;
        EXPECT_EQ(core->Screens().IsInterfaceOpen("MessageBoxInterface"), !c.hireOpens) << c.gameType;
        // Closes what this case opened. Otherwise the message box of the first case would still be
        // there when the second expects none.
        core->CloseAllInterfaces(nullptr);
    }
    // The core's type is put back to the value of the first case, and the screen lets go of the
    // town.
    core->gameType = 0;
    units->town = ZPUID();
}

} // namespace

namespace {

// The camp's use names the camp to the hire screen before it opens, and
// the units tab then lists the camp's offers (each description once)
// rather than a town's.
TEST_F(TownHire, ACampNamesItselfToTheHireScreenWhichListsItsUnits)
{
    auto* camp = dynamic_cast<MRVAC_MERCENARY*>(core->worldScene.CreateMapObject("mercenary"));
    ASSERT_NE(camp, nullptr);
    // The third name differs from the first only in case and counts as the same description, so
    // two candidates are expected. They keep the order in which the camp got them.
    for (const char* name : {"empire_range", "empire_melee", "EMPIRE_RANGE"})
    {
        auto offer = std::make_unique<MercenaryOffer>();
        offer->name = name;
        // The camp takes the offer over; the local pointer is empty after the move.
        camp->AddOffer(std::move(offer));
    }
    GMMRV_TOWN_HIRE_UNIT_INTERFACE& hire = Hire();
    // Emptied first, so that the camp's id found below can only have come from Use.
    hire.mercenaryCamp = ZPUID();
    // Opened only to be in the way: the camp must close it before it brings up the hire screen.
    core->ShowMessageBox("Warning", "Left open", 1);
    ASSERT_TRUE(core->Screens().IsInterfaceOpen("MessageBoxInterface"));
    ASSERT_TRUE(camp->Use(nullptr));
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("MessageBoxInterface")) << "the camp closes what was open";
    EXPECT_EQ(hire.mercenaryCamp, camp->GetId());
    ASSERT_TRUE(core->Screens().IsInterfaceOpen("TownHireUnitInterface"));
    // The screen works either for a camp or for a town, so with the camp set the town has to be
    // null. The message sent by the camp also turns the building check off, as a camp has no
    // buildings to ask about.
    EXPECT_EQ(hire.camp, camp);
    EXPECT_EQ(hire.town, nullptr);
    EXPECT_EQ(hire.kind, 1);
    EXPECT_FALSE(hire.checkBuilding);
    ASSERT_EQ(hire.candidates.GetCount(), 2u);
    EXPECT_STREQ(MRVUNIT::FromId(hire.candidates[0])->profileName.GetText(), "empire_range");
    EXPECT_STREQ(MRVUNIT::FromId(hire.candidates[1])->profileName.GetText(), "empire_melee");
    // Closing forgets the camp: a town opens the screen on its own lists.
    core->CloseAllInterfaces(nullptr);
    EXPECT_TRUE(hire.mercenaryCamp.IsNull());
}

} // namespace

namespace {

// A dismissed garrison unit and a dismissed party member are taken out of
// play and the peers are told of each; a party member leaves its leader.
TEST_F(TownHire, DismissalsTellThePeersOfTheUnitTakenOutOfPlay)
{
    // A local listener, so it has to be detached again at the end, before it goes out of scope and
    // leaves the core with a dangling pointer.
    CoreTrace trace;
    core->AttachListener(&trace);
    auto* town = dynamic_cast<MRVTOWN*>(core->worldScene.CreateMapObject("town"));
    ASSERT_NE(town, nullptr);
    town->SetHex(8);
    town->Init("dismiss_test", Vector3(0.0f, 0.0f, 0.0f));
    ZPUID guardId, leaderId, memberId;
    ASSERT_TRUE(core->CreateUnit("empire_melee", guardId, false, true, false));
    ASSERT_TRUE(town->AddToGarrison(guardId));
    ASSERT_TRUE(core->CreateUnit("empire_range", leaderId, false, true, false));
    MRVUNIT* leader = MRVUNIT::FromId(leaderId);
    // The flag is set by hand because CreateUnit makes a plain unit, and the town and the party
    // calls below need a leader.
    leader->leader = true;
    core->worldScene.AddUnit(leaderId);
    ASSERT_TRUE(town->SetLeader(leaderId, false));
    ASSERT_TRUE(core->CreateUnit("empire_melee", memberId, false, true, false));
    ASSERT_TRUE(leader->AddPartyMember(MRVUNIT::FromId(memberId)));
    auto* units = dynamic_cast<GMMRV_TOWN_UNIT_INTERFACE*>(core->Screens().GetInterfaceByName("TownUnitInterface"));
    ASSERT_NE(units, nullptr);
    units->town = town->id;

    // ExecuteDismiss takes a reference but destroys the unit behind it, so from here on only the
    // id may be used. That the id no longer resolves is the proof that the unit is gone.
    units->ExecuteDismiss(*MRVUNIT::FromId(guardId));
    EXPECT_EQ(MRVUNIT::FromId(guardId), nullptr);
    EXPECT_FALSE(town->IsInGarrison(guardId));
    EXPECT_EQ(trace.CountRecords("Net_SendDeleteUnit"), 1u) << "the garrison's unit";

    // The record count is a running total, so going from 1 to 2 means one more message for this
    // dismissal. The member has to leave the party without the leader being touched.
    units->ExecuteDismiss(*MRVUNIT::FromId(memberId));
    EXPECT_EQ(MRVUNIT::FromId(memberId), nullptr);
    EXPECT_EQ(leader->partyMembers.GetCount(), 0u);
    EXPECT_EQ(town->GetLeader(), leader) << "the leader stays";
    EXPECT_EQ(trace.CountRecords("Net_SendDeleteUnit"), 2u) << "the party member";
    units->town = ZPUID();
    core->AttachListener(nullptr);
}

} // namespace

namespace {

// A sound service that keeps the effect fades it is asked for.
struct FadeRecorder : SoundService
{
    void FadeEffects(float target, float duration) override { fades.push_back({target, duration}); }
    std::vector<std::pair<float, float>> fades;
};

TEST_F(TownHire, TheUnitsScreenFadesTheMapsSoundsAndLeavesTheCameraOnTheTown)
{
    ZPHexmap map;
    // Gives the map 240 hexes, so hex 45 of the town lies on it and has a centre to look at.
    map.SetSize(20, 12);
    // The scene only borrows this local map. It has to be set back to null before the function
    // ends.
    core->worldScene.hexmap = &map;
    FadeRecorder sound;
    ScopedGlobal<SoundService> useSound{g_soundService, &sound};
    auto* town = dynamic_cast<MRVTOWN*>(core->worldScene.CreateMapObject("town"));
    ASSERT_NE(town, nullptr);
    town->SetHex(45);
    town->Init("camera_test", Vector3(0.0f, 0.0f, 0.0f));
    // Unlike the tests that write units->town themselves, this one really opens the screen, which
    // then has to find its town through the map's selection.
    core->worldScene.SelectedTownId = town->id;
    auto* units = dynamic_cast<GMMRV_TOWN_UNIT_INTERFACE*>(core->Screens().GetInterfaceByName("TownUnitInterface"));
    ASSERT_NE(units, nullptr);

    ASSERT_TRUE(units->Open());
    ASSERT_EQ(sound.fades.size(), 1u);
    EXPECT_FLOAT_EQ(sound.fades[0].first, 0.0f) << "the map's sounds fade out";
    // Any duration above zero will do; the test does not fix its length.
    EXPECT_GT(sound.fades[0].second, 0.0f) << "over a while, not at once";

    // The camera is moved to another place and its flag cleared after the opening, so what is
    // found afterwards must have been done by Close.
    map.camera.target = Vector3(1.0f, 0.0f, 1.0f);
    map.camera.userMoved = false;
    units->Close();
    const Vector3 centre = core->worldScene.GetHexCenter(45);
    EXPECT_FLOAT_EQ(map.camera.target.x, centre.x) << "back on the map the camera looks at the town";
    EXPECT_FLOAT_EQ(map.camera.target.z, centre.z);
    EXPECT_TRUE(map.camera.userMoved);
    // The count is still the one from the opening, so the test also fails if closing asks for a
    // fade back.
    EXPECT_EQ(sound.fades.size(), 1u) << "closing fades nothing more";

    core->worldScene.SelectedTownId = ZPUID();
    // The town is deleted while the map is still attached, and only then is the scene's pointer
    // cleared. The local map is destroyed after both.
    core->worldScene.DeleteMapObject(town->ownId);
    core->worldScene.hexmap = nullptr;
}

// The core's send hook is a plain function pointer and can carry no state, so the list to fill is
// reached through this static. While it is null, messages are dropped.
std::vector<std::vector<uint8_t>>* s_hireSent = nullptr;

// Copies the whole message, since the test reads it after the sender has returned and may have
// reused its memory. The length is the 32-bit little-endian number at byte 4 and counts from the
// start of the message.
void KeepHireMessage(GMMRVCORE&, const uint8_t* message)
{
    if (s_hireSent)
        s_hireSent->emplace_back(message, message + LoadU32LE(message + 4));
}

// A hired unit is made on the other machines of a network game where it was
// put here: a leader on the world map at the town's hex, a unit in the
// party of the buyer or in the town's garrison; the holder's units are
// marked for the next objects sync. Offline nothing is sent.
TEST_F(TownHire, AHireIsMadeOnTheOtherMachinesWhereItWasPut)
{
    // The side, the town and the buyer all have to exist before the objects are registered below,
    // because that is where they get their network ids.
    MRV_PLAYSIDE* empire = core->worldScene.GetOrAddPlaySide("empire");
    ASSERT_NE(empire, nullptr);
    core->worldScene.CurrentSide = "empire";
    auto* town = dynamic_cast<MRVTOWN*>(core->worldScene.CreateMapObject("town"));
    ASSERT_NE(town, nullptr);
    town->SetHex(7);
    town->Init("net_hire_test", Vector3(0.0f, 0.0f, 0.0f));
    town->SetSide("empire");
    // Exactly one leader name is left, so the leaders' list built near the end has a single
    // candidate and row 0 is certain to be it.
    town->leaderNames.RemoveAll();
    town->leaderNames.Add(CString("empire_range"));
    // The buyer leads enough for one more unit.
    const_cast<MRVUNITDESC*>(descs.Find("empire_range"))->stats.stats[MRV_STAT_LEADERSHIP] = 10;
    ZPUID buyerId;
    ASSERT_TRUE(core->CreateUnit("empire_range", buyerId, false, true, false));
    MRVUNIT* buyer = MRVUNIT::FromId(buyerId);
    buyer->leader = true;
    buyer->statsDirty = true;
    buyer->SetSide("empire");
    core->worldScene.AddUnit(buyerId);

    std::vector<std::vector<uint8_t>> sent;
    s_hireSent = &sent;
    core->Net().netSendGameMessage = &KeepHireMessage;
    core->networkGame = 1;
    core->localTurn = true;
    // Run after the hook is in place and the game counts as a network game. The two asserts below
    // make sure it gave out ids, since 0xFFFFFFFF is what an object without one shows.
    core->Net().Net_RegisterMapObjects();
    const uint32_t townNetId = uint32_t(town->GMMRVActionClass::networkId);
    const uint32_t buyerNetId = uint32_t(buyer->networkId);
    ASSERT_NE(townNetId, 0xFFFFFFFFu);
    ASSERT_NE(buyerNetId, 0xFFFFFFFFu);
    // {unit, owner, placement} of each made unit.
    const auto made = [&] {
        // Picks the made units out of everything sent and reads three numbers from each message:
        // the unit at byte 40, its owner at 56 and the placement at 60. Messages of other kinds
        // are ignored, so the comparisons below count made units only.
        std::vector<std::vector<uint32_t>> out;
        for (const std::vector<uint8_t>& m : sent)
            if (LoadU32LE(m.data()) == GMMRV_NM_MAKE_UNIT)
                out.push_back({LoadU32LE(m.data() + 40), LoadU32LE(m.data() + 56), LoadU32LE(m.data() + 60)});
        return out;
    };

    GMMRV_TOWN_HIRE_UNIT_INTERFACE& hire = Hire();
    hire.requestedSlot = -1;
    // The owner is the network id of whoever holds the unit, and the placement tells how it is
    // held: 1 in a party, 2 in a garrison.
    const struct
    {
        const char* what;
        bool intoParty;
        const ZPUID holder;
        uint32_t owner;
        uint32_t placement;
    } places[] = {
        {"into the buyer's party", true, buyerId, buyerNetId, 1},
        {"into the town's garrison", false, town->id, townNetId, 2},
    };
    for (const auto& p : places)
    {
        SCOPED_TRACE(p.what);
        sent.clear();
        // Emptied for each place, so that marks left by the party case cannot satisfy the garrison
        // case.
        core->netSyncUnits.RemoveAll();
        hire.town = town;
        hire.buyer = buyer;
        hire.intoParty = p.intoParty;
        ZPUID madeId;
        ASSERT_TRUE(core->CreateUnit("empire_melee", madeId, false, true, false));
        MRVUNIT* unit = MRVUNIT::FromId(madeId);
        CString reason;
        ASSERT_TRUE(hire.PlaceInHolder(unit, reason)) << reason.GetText();
        // The unit was created after the registration, so this id has been given during the
        // placing. Without one the message could not name the unit to the other machines.
        ASSERT_GE(unit->networkId, 0);
        // Comparing the whole list also checks the number: a hire that was announced twice would
        // fail.
        EXPECT_EQ(made(), (std::vector<std::vector<uint32_t>>{{uint32_t(unit->networkId), p.owner, p.placement}}));
        EXPECT_GE(core->netSyncUnits.Find(madeId), 0) << "the holder's units are marked changed";
        EXPECT_GE(core->netSyncUnits.Find(p.intoParty ? buyerId : town->ownId), 0) << "and the holder itself";
    }

    // A leader for the town: on the world map at the town's hex.
    sent.clear();
    // The leader is hired through the screen's own path of list, row and HireSelected, not through
    // PlaceInHolder, so the open town and the kind have to be set first.
    core->SetOpenTownId(town->id);
    hire.mercenaryCamp = ZPUID();
    hire.kind = 0;
    hire.builtKind = 0;
    hire.BuildCandidates(false);
    ASSERT_EQ(hire.candidates.GetCount(), 1u);
    hire.scrollOffset = 0;
    hire.selectedRow = 0;
    ASSERT_TRUE(hire.HireSelected());
    const MRVUNIT* hired = town->GetLeader();
    ASSERT_NE(hired, nullptr);
    // The buyer is a leader of the same description, so the test makes sure that the town did not
    // simply get him.
    ASSERT_NE(hired, buyer);
    // A leader has nobody who holds him, so the owner field carries the same 0xFFFFFFFF that
    // stands for a missing id above.
    EXPECT_EQ(made(), (std::vector<std::vector<uint32_t>>{{uint32_t(hired->networkId), 0xFFFFFFFFu, 0x123u}}));

    // Offline the hire is made here only.
    sent.clear();
    // Only the game flag is cleared and the send hook stays in place, so an empty list means that
    // nothing was sent and not that nobody was listening.
    core->networkGame = 0;
    hire.town = town;
    hire.intoParty = false;
    ZPUID offlineId;
    ASSERT_TRUE(core->CreateUnit("empire_melee", offlineId, false, true, false));
    MRVUNIT* offline = MRVUNIT::FromId(offlineId);
    CString reason;
    ASSERT_TRUE(hire.PlaceInHolder(offline, reason)) << reason.GetText();
    EXPECT_TRUE(sent.empty());

    // Hook and static are both cleared before the local list they lead to is destroyed.
    core->Net().netSendGameMessage = nullptr;
    s_hireSent = nullptr;
    // The candidates the leaders' list made go with it.
    hire.BuildCandidates(true);
    // The screen must not keep pointers to the town and the buyer once the test is done with them.
    hire.town = nullptr;
    hire.buyer = nullptr;
    core->SetOpenTownId(ZPUID());
    core->CloseAllInterfaces(nullptr);
    town->ClearGarrison(false);
}


// In a network game the garrison unit the town units screen dismisses is
// deleted on the other machines by its network id, and the town is marked
// for the next objects sync.
TEST_F(TownHire, AGarrisonDismissalIsSentToThePeersByTheUnitsNetworkId)
{
    auto* town = dynamic_cast<MRVTOWN*>(core->worldScene.CreateMapObject("town"));
    ASSERT_NE(town, nullptr);
    town->SetHex(9);
    town->Init("net_dismiss_test", Vector3(0.0f, 0.0f, 0.0f));
    ZPUID guardId;
    ASSERT_TRUE(core->CreateUnit("empire_melee", guardId, false, true, false));
    ASSERT_TRUE(town->AddToGarrison(guardId));
    auto* units = dynamic_cast<GMMRV_TOWN_UNIT_INTERFACE*>(core->Screens().GetInterfaceByName("TownUnitInterface"));
    ASSERT_NE(units, nullptr);
    units->town = town->id;
    std::vector<std::vector<uint8_t>> sent;
    s_hireSent = &sent;
    core->Net().netSendGameMessage = &KeepHireMessage;
    core->networkGame = 1;
    core->localTurn = true;
    core->Net().Net_RegisterMapObjects();
    // Read now, because the dismissal destroys the unit and its id could not be asked for
    // afterwards.
    const int32_t guardNetId = MRVUNIT::FromId(guardId)->networkId;
    ASSERT_NE(guardNetId, -1);

    units->ExecuteDismiss(*MRVUNIT::FromId(guardId));
    EXPECT_EQ(MRVUNIT::FromId(guardId), nullptr);
    // Registering the objects and dismissing the unit together may send one message only, the
    // deletion. It has to be a fatal check, as the next lines read the first message.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32LE(sent[0].data()), GMMRV_NM_DELETE_UNIT);
    // The unit's id lies at byte 40, as in the message that makes a unit.
    EXPECT_EQ(LoadU32LE(sent[0].data() + 40), uint32_t(guardNetId));
    EXPECT_GE(core->netSyncUnits.Find(town->id), 0);

    // Back to an offline game first, so that nothing done afterwards tries to send, and then the
    // hook and the list are released.
    core->networkGame = 0;
    core->Net().netSendGameMessage = nullptr;
    s_hireSent = nullptr;
    units->town = ZPUID();
}

} // namespace
