// The party and stat inventories over their sample layouts on a game core
// with a leader and a party member: a dismissal answered after the unit is
// gone touches nothing, and grid records naming unknown units or items
// change nothing.

#include "game/screens/gmMRVInventoryScreens.h"
#include "game/screens/gmMRVMessageBox.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_globals.h"
#include "screens/front_end_support.h"

#include <string>
#include <vector>

namespace {

// Builds two items, one unit description and two units on one side, then drives the party and stat
// screens through clicks and hand-made grid records. The tests compare what the screens and the
// leader hold before and after each message: party ids, shown unit, item counts, equip slots and
// any open message box. Units are tracked by id as well as by pointer, because a dismissal or a
// death deletes them in mid-test. SetUp fills the databases before it creates units from them, and
// TearDown closes the screens first, then deletes the units, then clears the databases.
class InventoryScreens : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        core->itemDatabase = &items;
        core->unitDescDatabase = &descs;
        descs.SetServices(&items, &skills);
        auto* potion = new MRVITEM();
        potion->id = "potion";
        potion->type = 9;
        items.AddItem(potion);
        auto* sword = new MRVITEM();
        sword->id = "sword";
        sword->type = 0;
        items.AddItem(sword);
        auto* desc = new MRVUNITDESC();
        desc->id = "walker";
        desc->name = "Walker";
        descs.AddDesc(desc);
        core->gameMode = MRV_GAME_MODE_WORLD_MAP;
        MRV_PLAYSIDE* side = core->worldScene.GetOrAddPlaySide("empire");
        side->playerType = 1;
        core->worldScene.CurrentSide = "empire";
        leader = Make("Leader");
        member = Make("Member");
        ASSERT_TRUE(leader->AddPartyMember(member));
        // The grid tests rely on these counts: the potion stack must still be 2 and the sword 1
        // after each record.
        ASSERT_TRUE(leader->AddItem("potion", 2, nullptr));
        ASSERT_TRUE(leader->AddItem("sword", 1, nullptr));
        // Only the leader is added to the scene and made active; the member is reached through the
        // leader's party list.
        core->worldScene.AddUnit(leader->id);
        core->worldScene.SetActiveUnit(leader->id);
        party = Screen<GMMRV_PARTY_INVENTORY_INTERFACE>("PartyInventory");
        stats = Screen<GMMRV_STAT_INVENTORY_INTERFACE>("StatInventory");
    }
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        // Both pointers are still null if an assertion ends SetUp early, since TearDown runs even
        // then.
        if (party)
            party->Close();
        if (stats)
            stats->Close();
        core->worldScene.Units.RemoveAll();
        // Going by id copes with units a test has already removed: FromId gives null for them, and
        // deleting null does nothing.
        for (const ZPUID& id : made)
            delete MRVUNIT::FromId(id);
        FrontEndTest::TearDown();
        descs.Clear();
        items.Clear();
        skills.Clear();
    }
    // Creation is checked with EXPECT because a fatal assertion needs a function returning void.
    // The id goes into made so that TearDown can delete the unit.
    MRVUNIT* Make(const char* name)
    {
        ZPUID id;
        EXPECT_TRUE(core->CreateUnit("walker", id, false, true, false));
        MRVUNIT* unit = MRVUNIT::FromId(id);
        unit->SetSide("empire");
        unit->name = name;
        unit->hp = 10;
        made.push_back(id);
        return unit;
    }
    // A grid record as the grids send it, to the screen by the grid's id.
    int32_t Send(GMMRV_INTERFACE& screen, int32_t grid, int32_t kind, const ZPUID& uid, int32_t cellWindow)
    {
        WindowsFieldEvent event;
        event.kind = kind;
        event.window = cellWindow;
        event.uid = uid;
        const CDynamicArray<ZPUID>* list = screen.GetWindowList();
        const ZPUID window = Window(*list, grid);
        // The record travels as a pointer in an integer argument and lives on this stack frame, so
        // it is valid only during the call.
        return screen.OnGuiEvent(gui.GetWindowIndex(&window), int32_t(FIELDMSG_EVENT), grid,
                                 reinterpret_cast<intptr_t>(&event));
    }
    // Returns a copy, so a list taken before a message can be compared with the one after it.
    std::vector<ZPUID> Party() const
    {
        std::vector<ZPUID> ids;
        for (const ZPUID& id : leader->partyMembers)
            ids.push_back(id);
        return ids;
    }

    gmMRVSkillDatabase skills;
    // Declared after skills and therefore destroyed before it, so the scope of the global ends
    // while the database still exists.
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    std::vector<ZPUID> made;
    MRVUNIT* leader = nullptr;
    MRVUNIT* member = nullptr;
    GMMRV_PARTY_INVENTORY_INTERFACE* party = nullptr;
    GMMRV_STAT_INVENTORY_INTERFACE* stats = nullptr;
};

TEST_F(InventoryScreens, APartyMemberGoneBeforeTheAnswerIsNotTouched)
{
    ASSERT_TRUE(core->ShowInterface("PartyInventory", true));
    ASSERT_TRUE(party->isOpen);
    party->ShowUnit(member, member->desc);
    Click(party->windows, 5009);
    ASSERT_TRUE(BoxOpen());
    // Copied now because the member pointer dangles once the unit is deleted; later checks go
    // through the id.
    const ZPUID memberId = member->id;
    EXPECT_EQ(party->pendingDismissal, memberId);
    // The member dies and leaves play while the question waits.
    core->worldScene.DeleteUnit(member, true);
    member = nullptr;
    ASSERT_EQ(MRVUNIT::FromId(memberId), nullptr);
    AnswerBox(GMMRV_MESSAGE_BOX_INTERFACE::ButtonOf(1));
    EXPECT_FALSE(BoxOpen());
    EXPECT_TRUE(party->pendingDismissal.IsNull());
    ASSERT_NE(MRVUNIT::FromId(leader->id), nullptr) << "the leader stays";
    EXPECT_TRUE(party->isOpen) << "the screen stays for the leader";
    // The list holds followers only, so it is empty although the leader is still there.
    EXPECT_TRUE(Party().empty());
}

TEST_F(InventoryScreens, AYesDismissesTheShownMemberAndANoKeepsIt)
{
    ASSERT_TRUE(core->ShowInterface("PartyInventory", true));
    // The order matters: answer 0 keeps the member, which leaves it alive for the pass with answer
    // 1 that deletes it.
    for (int32_t answer : {0, 1})
    {
        SCOPED_TRACE(answer);
        party->ShowUnit(member, member->desc);
        Click(party->windows, 5009);
        ASSERT_TRUE(BoxOpen());
        const ZPUID memberId = member->id;
        AnswerBox(GMMRV_MESSAGE_BOX_INTERFACE::ButtonOf(uint32_t(answer)));
        // For answer 0 both sides are true, for answer 1 both are false.
        EXPECT_EQ(MRVUNIT::FromId(memberId) != nullptr, answer == 0);
        EXPECT_EQ(Party().size(), answer == 0 ? 1u : 0u);
    }
}

TEST_F(InventoryScreens, PartyGridRecordsNamingNoUnitChangeNothing)
{
    ASSERT_TRUE(core->ShowInterface("PartyInventory", true));
    const std::vector<ZPUID> before = Party();
    const ZPUID shown = party->shownUnit;
    MRVUNITITEM* potion = leader->FindItemByName("potion");
    ASSERT_NE(potion, nullptr);
    // A null id, a made-up one, the id of a carried item and that of a database item: the last two
    // exist but name no unit.
    const ZPUID strangers[] = {ZPUID(), ZPUID(77, 12345, 999, 4), potion->id, items.ItemAt(0)->uid};
    const struct
    {
        // Each pair is a grid and a record kind; 4 ids times 8 pairs send 32 records.
        int32_t grid, kind;
    } cases[] = {{5000, 1}, {5000, 5}, {5000, 8}, {5000, 14}, {5015, 1}, {5015, 14}, {5003, 2}, {5003, 14}};
    for (const ZPUID& stranger : strangers)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.grid) + " kind " + std::to_string(c.kind));
            EXPECT_EQ(Send(*party, c.grid, c.kind, stranger, 987654), 0);
            EXPECT_EQ(Party(), before);
            EXPECT_EQ(party->shownUnit, shown);
            EXPECT_FALSE(BoxOpen());
            EXPECT_EQ(potion->count, 2);
        }
    // Drop queries between windows of no grid are left alone.
    WindowsFieldDropQuery query;
    query.sourceField = 987654;
    query.targetField = 987654;
    party->OnGuiEvent(0, int32_t(FIELDMSG_DROPQUERY), 5000, reinterpret_cast<intptr_t>(&query));
    // The test never sets allowed itself, so 1 is the value the query started with.
    EXPECT_EQ(query.allowed, 1);
}

TEST_F(InventoryScreens, StatGridRecordsNamingNoItemChangeNothing)
{
    ASSERT_TRUE(core->ShowInterface("StatInventory", true));
    ASSERT_TRUE(stats->isOpen);
    // Here the ids that exist belong to units, so they name no item.
    const ZPUID strangers[] = {ZPUID(), ZPUID(0, 12345, 999, 4), leader->id, member->id};
    for (const ZPUID& stranger : strangers)
        for (int32_t kind : {0, 2, 10, 12, 14})
        {
            SCOPED_TRACE(kind);
            Send(*stats, 1000, kind, stranger, 987654);
            // Runs before the checks so that an effect put off until the next update would show as
            // well.
            stats->Update();
            for (uint32_t slot = 0; slot < MRV_EQUIP_SLOT_COUNT; ++slot)
                EXPECT_TRUE(leader->GetEquipSlot(slot).IsNull());
            ASSERT_NE(leader->FindItemByName("sword"), nullptr);
            EXPECT_EQ(leader->FindItemByName("sword")->count, 1);
            EXPECT_FALSE(BoxOpen());
            // The preview may take over the id it was sent, even one naming no item; what it must
            // not hold is some other id.
            EXPECT_TRUE(stats->previewItem.IsNull() || stats->previewItem == stranger);
        }
}

} // namespace
