// Team building: a leader hired at a leaderless town of the acting side with
// a small party of hired units, all paid at once; one team per step for as
// long as one can be formed.
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVTeamBuilding.h"

#include "base/crt_rand.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <vector>

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_BUILD_TEAM> s_buildTeamRegistrar("MRVLOGICNODE_BUILD_TEAM",
                                                                        LOGIC_RANK_BUILD_TEAM);

// Null when there is no game, no database or no such description, so it also serves as a test that
// a name can be used.
const MRVUNITDESC* FindTeamDesc(const char* name)
{
    UnitGame* game = GetUnitGame();
    const gmMRVUnitDescDatabase* descs = game ? game->GetUnitDescs() : nullptr;
    return descs ? descs->Find(name) : nullptr;
}

// Names that differ only in case count as the same, and a name without a description is not added.
void AddNameIfMissing(std::vector<CString>& list, const CString& name)
{
    for (const CString& listed : list)
        if (listed.EqualNoCase(name.GetText()))
            return;
    if (FindTeamDesc(name.GetText()))
        list.push_back(name);
}

// Scales a draw to an index by dividing by 32768: with a count of 5, a draw of 16384 gives 81920 /
// 32768 = 2. The count must not be 0, since count - 1 would then wrap round to a huge index.
size_t DrawIndex(size_t count)
{
    const size_t index = size_t(int64_t(crt_rand()) * int64_t(count) / 32768);
    return index < count ? index : count - 1;
}

// The order of the list is lost, which does no harm because names are drawn at random. The index
// must lie inside the list.
void RemoveSwappingLast(std::vector<CString>& list, size_t index)
{
    list[index] = list.back();
    list.pop_back();
}

// A stored veteran of the description that is a story unit comes back into
// play; otherwise a new unit of the description. Null when neither.
MRVUNIT* MakeTeamLeader(UnitGame& game, const char* descName)
{
    ZPUID veteranId;
    if (game.FindVeteranUnit(veteranId, nullptr, descName))
        if (MRVUNIT* veteran = MRVUNIT::FromId(veteranId); veteran && veteran->story)
        {
            veteran->removed = false;
            game.TakeVeteranUnit(veteranId);
            return veteran;
        }
    ZPUID made;
    // If creation reports failure but the id still leads to a unit, that unit is deleted before
    // null is returned.
    if (!game.CreateUnit(descName, made, false, true, false) || !MRVUNIT::FromId(made))
    {
        LogError("invalid unit id: %s", descName);
        if (MRVUNIT* broken = MRVUNIT::FromId(made))
            delete broken;
        return nullptr;
    }
    MRVUNIT* leader = MRVUNIT::FromId(made);
    leader->SetUnitId(MRVUNIT::MakeUniqueUnitId(descName).GetText());
    return leader;
}
} // namespace

// A step that forms a team keeps the node for another try; the first step that cannot form one
// removes it.
int32_t MRVLOGICNODE_BUILD_TEAM::Process()
{
    if (!IsAlive())
        return state;
    if (AreChildrenFinished())
    {
        if (!BuildTeam())
        {
            RemoveLogicNodeDeferred(*this);
            return state;
        }
        MRVLOGICNODE::Reset();
    }
    MRVLOGICNODE::Process();
    return state;
}

// Draws a leader the side can afford, places it at the home town, then draws recruits while adding
// up their prices. The gold is taken once at the end, so a false return leaves the side's stock as
// it was.
bool MRVLOGICNODE_BUILD_TEAM::BuildTeam()
{
    UnitGame* game = GetUnitGame();
    MRV_PLAYSIDE* side = GetLogicActingSide();
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    if (!game || !side || !scene)
        return false;
    UnitTown* homeTown = scene->FindSideTown(side->raceName.GetText(), 2);
    MRVTOWN* home = homeTown ? MRVTOWN::FromId(homeTown->id) : nullptr;
    if (!home)
        return false;
    // Working copies: refused names are struck from them below, and the side's own profiles must
    // stay whole.
    std::vector<CString> leaders = side->leaderProfiles;
    std::vector<CString> recruits = side->townUnitProfiles;
    if (UnitTown* capitalTown = scene->FindSideTown(side->raceName.GetText(), 1))
        if (const MRVTOWN* capital = MRVTOWN::FromId(capitalTown->id))
        {
            for (const CString& name : capital->leaderNames)
                AddNameIfMissing(leaders, name);
            for (const CString& name : capital->unitNames)
                AddNameIfMissing(recruits, name);
        }
    // The whole team is paid from the gold held now.
    const int32_t gold = side->GetResource("gold");

    MRVUNIT* leader = nullptr;
    int32_t total = 0;
    while (!leader && !leaders.empty())
    {
        const size_t i = DrawIndex(leaders.size());
        int32_t price = 0;
        // A name that cannot be hired, costs more than the gold held or yields no unit is struck
        // from the list, so the loop ends with a leader or with no names left.
        if (side->CanHireUnit(nullptr, leaders[i].GetText(), price) && price <= gold)
            leader = MakeTeamLeader(*game, leaders[i].GetText());
        if (leader)
            total = price;
        else
            RemoveSwappingLast(leaders, i);
    }
    if (!leader)
        return false;
    for (const CString& name : home->leaderNames)
        if (name.EqualNoCase(leader->profileName.GetText()))
            leader->leader = true;
    scene->AddUnit(leader->id, 0, side->raceName.GetText(), home->entranceHex, false);
    if (leader->fadeMode != 1)
        leader->FadeTo(false, 0, 1.0f, false);
    scene->UpdateUnitsInFog();
    leader->aiRole = role;
    // A leader that heals takes up the one healer place, so no healer is then accepted as a
    // recruit.
    int32_t healers = leader->desc && leader->desc->healer ? 1 : 0;

    const int32_t least = LogicIntSetting("AIBuildTeamSizeMin", 2);
    const int32_t most = LogicIntSetting("AIBuildTeamSizeMax", 4);
    // With limits 2 and 4, a draw of 20000 gives 60000 / 32768 = 1, so 3 recruits are wanted; a
    // draw of 0 gives 2 and one of 32767 gives 4. The product is formed in 64 bits to avoid
    // overflow.
    int32_t wanted = least + int32_t(int64_t(crt_rand()) * (int64_t(most) - least + 1) / 32768);
    // A round either hires a member or strikes a name, so the loop must end. A hired name stays in
    // the list and can be drawn again.
    while (wanted > 0)
    {
        if (recruits.empty())
        {
            // Nothing is paid: the leader and the party made so far leave.
            leader->DisbandParty(true);
            scene->DeleteUnit(leader, true);
            return false;
        }
        const size_t j = DrawIndex(recruits.size());
        const CString name = recruits[j];
        const MRVUNITDESC* desc = FindTeamDesc(name.GetText());
        int32_t price = 0;
        MRVUNIT* member = nullptr;
        // The side's CanHireUnit has to run before the gold test because it fills in the price.
        // With 500 gold and a total of 300, a price of 200 passes and 250 does not. The sum is
        // made in 64 bits so that it cannot overflow.
        if (desc && (!desc->healer || healers == 0) && side->CanHireUnit(leader, name.GetText(), price) &&
            int64_t(total) + price <= gold && leader->CanHireUnit(name.GetText()))
            member = leader->NewPartyMember(name.GetText());
        if (member)
        {
            --wanted;
            total += price;
            if (desc->healer)
                ++healers;
        }
        else
            RemoveSwappingLast(recruits, j);
    }
    // The total was held against the gold at each hire, so it does not exceed the amount read at
    // the start.
    side->AddResource("gold", -total);
    MarkLogicObjectChanged(side->id);
    MRVPARTYSLOTS slots;
    // The slots are arranged once the party is complete, and written back to the leader before the
    // members are announced as changed.
    slots.LoadFromUnit(leader);
    slots.AutoArrange();
    MRVPARTYSLOTS::ApplyToUnit(slots, leader, nullptr);
    AnnounceLogicParty(*leader);
    if (g_logicReservations)
        g_logicReservations->OnTeam(*leader, total);
    state = MRV_LOGIC_FINISHED;
    return true;
}

void MRVLOGICNODE_BUILD_TEAM::DebugRender(LogicDebugPos& pos)
{
    DebugRenderObjectTask(*this, pos, ZPUID());
}
