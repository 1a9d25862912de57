// A battle of a network game: the acting machine sends the battle record,
// every machine shows the start-battle screen and the machines of the
// fighting humans confirm (with their party's places) or retreat; once all
// confirmed, the acting machine starts the arena and sends the fighters'
// new ids and seeds, and every other machine starts the same arena.

#include "game/core/gmMRVCore.h"

#include "base/binary_io.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_log.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_settings.h"

#include <algorithm>
#include <string>

namespace {

// The smallest lengths the receivers accept. Each ends just past the last fixed byte: the third
// flag of the start message is at 74, which gives 75, and the second flag of the arena message is
// at 85, which gives 86.
constexpr uint32_t kStartBattleSize = 75;
constexpr uint32_t kArenaInSize = 86;
constexpr uint32_t kBattleNoticeSize = 32;
constexpr uint32_t kLayoutHeadSize = 40;
constexpr uint32_t kLayoutRecordSize = 16;
constexpr uint32_t kNoticePartyLayout = 9988;
constexpr uint32_t kNoticeArenaStartedAgain = 9992;
constexpr uint32_t kNoticeBattleRetreat = 9993;
constexpr uint32_t kNoticeArenaReady = 9994;

NetPage* BeginBattlePage(uint32_t id, uint32_t size)
{
    NetPage* page = NetPagePool::Global().GetPage();
    NetPagePool::Begin(*page, id, size);
    StoreU32LE(page->data.get() + 32, 0xFFFFFFFFu);
    return page;
}

// A missing object and one without a net id both become 0xFFFFFFFF, which the receiving methods
// read as none rather than as an unknown id.
uint32_t NetIdOf(const GMMRVActionClass* object)
{
    return object && object->networkId >= 0 ? uint32_t(object->networkId) : 0xFFFFFFFFu;
}

// The units of a battle party by party index: the leader, the party, the
// reserve.
std::vector<MRVUNIT*> PartyByIndex(MRVUNIT* leader)
{
    std::vector<MRVUNIT*> units;
    if (!leader)
        return units;
    for (uint32_t i = 0;; ++i)
    {
        // The last index is members plus reserve: with 2 members and 1 unit in the reserve,
        // indexes 0 to 3 are asked. Index 0, the leader, is asked even for a lone unit.
        if (i > 0 && i > leader->partyMembers.GetCount() + leader->reserve.GetCount())
            break;
        MRVUNIT* unit = leader->GetPartyMember(i);
        if (unit && std::find(units.begin(), units.end(), unit) == units.end())
            units.push_back(unit);
    }
    return units;
}

} // namespace

// ---------------------------------------------------------------------------
// The start handshake

void CoreNetGame::Net_SendStartBattle(const BattleInfo& record)
{
    if (!Net_IsNetworkGame() || !record.attacker || !record.defender)
        return;
    // The objects go out ahead of the record, because the receivers look up its fighters by net id
    // and refuse the battle if one is unknown.
    core.Net_SendObjectsSync();
    NetPage* page = BeginBattlePage(GMMRV_NM_MISSION_START_BATTLE, kStartBattleSize);
    NetPagePool::AddStringRef(*page, 40, record.arenaName.GetText());
    if (!record.neutralsSide.IsEmpty())
        NetPagePool::AddStringRef(*page, 44, record.neutralsSide.GetText());
    uint8_t* m = page->data.get();
    StoreU32LE(m + 48, uint32_t(record.attacker->networkId));
    StoreU32LE(m + 52, uint32_t(record.defender->networkId));
    StoreU32LE(m + 56, NetIdOf(record.town));
    StoreU32LE(m + 60, NetIdOf(record.target));
    StoreU32LE(m + 64, uint32_t(record.node));
    StoreU32LE(m + 68, uint32_t(record.attackerHex));
    m[72] = record.flags[BATTLE_FLAG_DUEL_A] ? 1 : 0;
    m[73] = record.flags[BATTLE_FLAG_DUEL_B] ? 1 : 0;
    m[74] = record.flags[BATTLE_FLAG_GARRISON] ? 1 : 0;
    Net_Trace("Send GMMRV_NM_MISSION_START_BATTLE '%s' vs '%s'", record.attacker->unitId.GetText(),
              record.defender->unitId.GetText());
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

// Starts a fresh handshake: earlier answers and stored layouts are dropped, and netSides and
// netReady are filled in step, attacker at 0 and defender at 1. Later code relies on equal indexes
// meaning the same fighter.
void CoreNetGame::Net_OpenStartBattle()
{
    netBattleStartPending = true;
    netLocalBattleAnswered = false;
    netAttackerLayout.clear();
    netDefenderLayout.clear();
    core.Battle().battle.netSides.RemoveAll();
    core.Battle().battle.netReady.RemoveAll();
    for (MRVUNIT* leader : {core.Battle().battle.attacker, core.Battle().battle.defender})
    {
        // The controlling side is entered rather than the leader's own, so a neutral fighter is
        // confirmed by whoever plays the neutrals. A missing leader still adds an entry, which
        // keeps the indexes in step.
        const MRV_PLAYSIDE* side =
            leader ? core.GetControllingSide(core.GetPlaysideByRaceName(leader->side.GetText())) : nullptr;
        core.Battle().battle.netSides.Add(side ? side->raceName : CString());
        core.Battle().battle.netReady.Add(0);
    }
    core.Tell(StartBattleRefreshButtons{});
}

// The whole message is checked before anything of the running game is changed, so a refused one
// leaves no half-set battle behind.
bool CoreNetGame::Net_ApplyStartBattle(const uint8_t* message, uint32_t size)
{
    if (size < kStartBattleSize)
    {
        LogWarning("refused GMMRV_NM_MISSION_START_BATTLE: shorter than its fixed part");
        return false;
    }
    std::string arena, neutrals;
    bool arenaGiven = false, neutralsGiven = false;
    if (!ReadMessageString(message, size, 40, arena, arenaGiven) ||
        !ReadMessageString(message, size, 44, neutrals, neutralsGiven))
    {
        LogWarning("refused GMMRV_NM_MISSION_START_BATTLE: a text leaves the message");
        return false;
    }
    MRVUNIT* attacker = Net_FindUnit(LoadU32LE(message + 48));
    MRVUNIT* defender = Net_FindUnit(LoadU32LE(message + 52));
    const uint32_t townId = LoadU32LE(message + 56);
    const uint32_t objectId = LoadU32LE(message + 60);
    GMMRVActionClass* townObject = townId == 0xFFFFFFFFu ? nullptr : Net_FindActionClass(townId);
    GMMRVActionClass* object = objectId == 0xFFFFFFFFu ? nullptr : Net_FindActionClass(objectId);
    MRVTOWN* town = townObject && townObject->kind == MRV_ACTION_KIND_TOWN ? MRVTOWN::FromId(townObject->ownId)
                                                                            : nullptr;
    // An id of 0xFFFFFFFF means no town or no object and passes. Any other id must resolve, and
    // the town's object must really be of the town kind; a unit fighting itself is refused as
    // well.
    if (!attacker || !defender || attacker == defender || (townId != 0xFFFFFFFFu && !town) ||
        (objectId != 0xFFFFFFFFu && !object))
    {
        LogWarning("GMMRV_NM_MISSION_START_BATTLE: a fighter or object of the battle is unknown");
        return false;
    }
    BattleInfo record;
    record.attacker = attacker;
    record.defender = defender;
    record.town = town;
    record.target = object;
    record.arenaName = arena.c_str();
    record.neutralsSide = neutrals.c_str();
    record.node = int32_t(LoadU32LE(message + 64));
    record.attackerHex = int32_t(LoadU32LE(message + 68));
    record.flags[BATTLE_FLAG_DUEL_A] = message[72] != 0;
    record.flags[BATTLE_FLAG_DUEL_B] = message[73] != 0;
    record.flags[BATTLE_FLAG_GARRISON] = message[74] != 0;
    if (record.flags[BATTLE_FLAG_GARRISON] && town)
    {
        // The garrison's leader fights for the town.
        core.Battle().garrisonLeaderId = defender->id;
        core.Battle().battleHex = record.node;
    }
    core.Battle().battle.Assign(record);
    record.Clear();
    core.Battle().battleAttacker = attacker->id;
    core.Battle().battleDefender = defender->id;
    core.Battle().battleHex = core.Battle().battle.node;
    for (MRVUNIT* unit : {attacker, defender})
    {
        unit->ResetStates(false);
        unit->ClearPath();
        unit->target = ZPUID();
        unit->targetHex = -1;
    }
    core.neutralsController = neutrals.empty() ? nullptr : core.GetPlaysideByRaceName(neutrals.c_str());
    Net_Trace("GMMRV_NM_MISSION_START_BATTLE '%s' vs '%s'", attacker->unitId.GetText(), defender->unitId.GetText());
    // A duel keeps the present game mode here and writes its save once the handshake is open. In
    // the other case the mode changes first, so the button refresh told by Net_OpenStartBattle
    // comes after it.
    if (core.Battle().battle.IsDuel())
    {
        Net_OpenStartBattle();
        core.Battle().WriteBattleSave();
        return true;
    }
    core.SetGameMode(MRV_GAME_MODE_START_BATTLE);
    Net_OpenStartBattle();
    return true;
}

// Turns the sender into a slot, the slot into sides of the setup and those into entries of
// netReady. A notice that comes when no start is pending is ignored.
void CoreNetGame::Net_OnArenaReady(uint64_t sender)
{
    MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr;
    if (!session || !netBattleStartPending)
        return;
    const int32_t slot = session->GetSlotByPlayerId(sender);
    for (const LobbySide& record : session->GetGameSetup().sides)
    {
        // A sender without a slot confirms nothing; without the first test -1 could match a side
        // that also has no slot.
        if (slot < 0 || record.slot != slot)
            continue;
        for (uint32_t i = 0;
             i < core.Battle().battle.netSides.GetCount() && i < core.Battle().battle.netReady.GetCount(); ++i)
            if (core.Battle().battle.netSides[i].EqualNoCase(record.side.c_str()))
                core.Battle().battle.netReady[i] = 1;
    }
    core.Tell(StartBattleRefreshButtons{});
}

// Only sides with a player type other than 0 hold the battle up. An attacker of type 1 against a
// defender of type 0 needs just netReady[0]. A missing entry in netReady counts as not confirmed.
bool CoreNetGame::Net_BattleConfirmed() const
{
    for (uint32_t i = 0; i < core.Battle().battle.netSides.GetCount(); ++i)
    {
        const MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(core.Battle().battle.netSides[i].GetText());
        const bool ready = i < core.Battle().battle.netReady.GetCount() && core.Battle().battle.netReady[i] != 0;
        if (side && side->playerType != 0 && !ready)
            return false;
    }
    return true;
}

void CoreNetGame::Net_SendArenaReady()
{
    // A battle is answered once: the flag stays set until Net_OpenStartBattle opens the next one.
    // It is shared with the retreat, so a machine that has confirmed can no longer send a retreat
    // notice.
    if (!Net_IsNetworkGame() || netLocalBattleAnswered)
        return;
    netLocalBattleAnswered = true;
    // This machine's own confirmation: every battle side played here.
    for (uint32_t i = 0; i < core.Battle().battle.netSides.GetCount() && i < core.Battle().battle.netReady.GetCount();
         ++i)
        if (const MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(core.Battle().battle.netSides[i].GetText());
            side && side->playerType == 1)
            core.Battle().battle.netReady[i] = 1;
    const bool acting = core.Net_IsLocalTurn();
    // The layout goes out before the notice, since the notice may be the last one the acting
    // machine waits for, and the arena then starts with the layouts received so far. The acting
    // machine sends none: it builds the arena from its own objects, where its party already
    // stands.
    if (!acting)
        Net_SendArenaPartyLayout();
    Net_Trace("Send GMMRV_NM_MISSION_CLN_ARENA_READY");
    uint8_t notice[kBattleNoticeSize] = {};
    StoreU32LE(notice, kNoticeArenaReady);
    StoreU32LE(notice + 4, kBattleNoticeSize);
    StoreU64LE(notice + 16, Net_LocalId());
    notice[24] = 1;
    if (LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr)
        session->SendGameMessage(notice);
}

// The acting machine calls the battle off itself. Another machine can only ask: its notice leads
// to Net_OnStartBattleRetreat, where the acting machine does the same.
void CoreNetGame::Net_SendStartBattleRetreat()
{
    if (!Net_IsNetworkGame())
        return;
    if (core.Net_IsLocalTurn())
    {
        Net_SendRetreatBattle();
        return;
    }
    if (netLocalBattleAnswered)
        return;
    netLocalBattleAnswered = true;
    Net_SendArenaPartyLayout();
    uint8_t notice[kBattleNoticeSize] = {};
    StoreU32LE(notice, kNoticeBattleRetreat);
    StoreU32LE(notice + 4, kBattleNoticeSize);
    StoreU64LE(notice + 16, Net_LocalId());
    notice[24] = 1;
    if (LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr)
        session->SendGameMessage(notice);
}

void CoreNetGame::Net_OnStartBattleRetreat()
{
    if (netBattleStartPending && core.Net_IsLocalTurn())
        Net_SendRetreatBattle();
}

void CoreNetGame::Net_SendRetreatBattle()
{
    if (!Net_IsNetworkGame())
        return;
    NetPage* page = BeginBattlePage(GMMRV_NM_MISSION_RETREAT_BATTLE, 40);
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
    // Done while the record still holds the attacker and its hex, thus before CancelStartBattle. A
    // negative hex means there is no place to go back to.
    if (core.Battle().battle.attacker && core.Battle().battle.attackerHex >= 0)
        core.Battle().battle.attacker->MoveToHex(core.Battle().battle.attackerHex);
    netBattleStartPending = false;
    core.Battle().CancelStartBattle();
}

bool CoreNetGame::Net_ApplyRetreatBattle()
{
    netBattleStartPending = false;
    core.Battle().CancelStartBattle();
    return true;
}

// ---------------------------------------------------------------------------
// Party layouts

void CoreNetGame::Net_SendArenaPartyLayout()
{
    // One layout at most is sent. The attacker is tried first, so a machine that plays both
    // fighters sends the attacker's party; one that plays neither sends nothing.
    MRVUNIT* leader = nullptr;
    if (core.Battle().battle.attacker && core.IsLocalUnit(core.Battle().battle.attacker))
        leader = core.Battle().battle.attacker;
    else if (core.Battle().battle.defender && core.IsLocalUnit(core.Battle().battle.defender))
        leader = core.Battle().battle.defender;
    if (!leader)
        return;
    const std::vector<uint8_t> message = Net_BuildPartyLayout(*leader);
    Net_Trace("Send GMMRV_NM_ARENA_PARTY_LAYOUT of '%s' (%u)", leader->unitId.GetText(), LoadU32LE(message.data() + 32));
    if (LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr)
    {
        std::vector<uint8_t> copy = message;
        session->SendGameMessage(copy.data());
    }
}

std::vector<uint8_t> CoreNetGame::Net_BuildPartyLayout(const MRVUNIT& leader) const
{
    const uint32_t party = leader.partyMembers.GetCount();
    // A leader with 2 members and 1 unit in the reserve gives 4 records, so the message is 40 + 16
    // * 4 = 104 bytes long.
    const uint32_t count = 1 + party + leader.reserve.GetCount();
    std::vector<uint8_t> message(kLayoutHeadSize + kLayoutRecordSize * count, 0);
    uint8_t* m = message.data();
    StoreU32LE(m, kNoticePartyLayout);
    StoreU32LE(m + 4, uint32_t(message.size()));
    StoreU64LE(m + 16, Net_LocalId());
    m[24] = 0;
    StoreU32LE(m + 32, count);
    // The offset counts from the word at 32, not from the start of the message: 32 + 8 = 40, where
    // the first record lies.
    StoreU32LE(m + 36, kLayoutHeadSize - 32);
    for (uint32_t i = 0; i < count; ++i)
    {
        const MRVUNIT* unit = leader.GetPartyMember(i);
        uint8_t* record = m + kLayoutHeadSize + kLayoutRecordSize * i;
        // An empty place keeps its record, with 0xFFFFFFFF in its words, because the place in the
        // list decides between party and reserve.
        StoreU32LE(record, unit ? uint32_t(unit->networkId) : 0xFFFFFFFFu);
        StoreU32LE(record + 4, unit ? uint32_t(unit->stackPosition[0]) : 0xFFFFFFFFu);
        StoreU32LE(record + 8, unit ? uint32_t(unit->stackPosition[1]) : 0xFFFFFFFFu);
        // With 2 members, records 0 to 2 get 1 and the reserve from record 3 on gets 0.
        record[12] = i <= party ? 1 : 0;
    }
    return message;
}

// The records are only kept here; Net_StartArenaBattle applies them. The first record names the
// leader, and a layout whose leader is neither fighter of the current battle is dropped. A later
// layout of the same leader replaces the earlier one.
void CoreNetGame::Net_OnPartyLayout(const uint8_t* message, uint32_t size)
{
    uint32_t count = 0, first = 0;
    if (!ReadMessageArray(message, size, 32, kLayoutRecordSize, count, first))
    {
        LogWarning("refused GMMRV_NM_ARENA_PARTY_LAYOUT: its records leave the message");
        return;
    }
    if (count == 0)
        return;
    const MRVUNIT* leader = Net_FindUnit(LoadU32LE(message + first));
    std::vector<uint8_t> layout(message + first, message + first + kLayoutRecordSize * count);
    if (leader && leader == core.Battle().battle.attacker)
        netAttackerLayout = std::move(layout);
    else if (leader && leader == core.Battle().battle.defender)
        netDefenderLayout = std::move(layout);
}

// Rebuilds one party from its records: the first is the leader, whose party is disbanded, and the
// following units are added again in the order of the records. An empty layout changes nothing, so
// a party without one stays as it is.
void CoreNetGame::Net_ApplyPartyLayout(const std::vector<uint8_t>& layout)
{
    const uint32_t count = uint32_t(layout.size() / kLayoutRecordSize);
    MRVUNIT* leader = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* record = layout.data() + kLayoutRecordSize * i;
        MRVUNIT* unit = Net_FindUnit(LoadU32LE(record));
        // If the first record names no known unit, leader stays null and the remaining records
        // only set stack positions, without a change to any party.
        if (!unit)
            continue;
        unit->stackPosition[0] = int32_t(LoadU32LE(record + 4));
        unit->stackPosition[1] = int32_t(LoadU32LE(record + 8));
        if (i == 0)
        {
            leader = unit;
            leader->DisbandParty(false);
            continue;
        }
        if (!leader || unit == leader)
            continue;
        // A layout only arranges a party: a unit that leads a party of its
        // own or is held by another leader stays where it is.
        const MRVUNIT* holder = MRVUNIT::FromId(unit->holder);
        if (!unit->partyMembers.IsEmpty() || !unit->reserve.IsEmpty() ||
            (holder && holder != leader && holder->IsInParty(unit->id)))
        {
            LogError("Party layout of '%s': '%s' belongs to another party", leader->unitId.GetText(),
                     unit->unitId.GetText());
            continue;
        }
        if (record[12] == 1)
            leader->AddPartyMember(unit);
        else
            leader->AddToReserve(unit);
    }
}

// ---------------------------------------------------------------------------
// The arena

bool CoreNetGame::Net_StartArenaBattle(BattleInfo& record)
{
    MRVUNIT* attacker = record.attacker;
    MRVUNIT* defender = record.defender;
    if (!attacker || !defender)
        return false;
    netWaitingPlayers = false;
    // Both layouts are applied before the fighters are gathered, as the lists below are read from
    // the parties as they stand then.
    Net_ApplyPartyLayout(netAttackerLayout);
    Net_ApplyPartyLayout(netDefenderLayout);
    netAttackerLayout.clear();
    netDefenderLayout.clear();

    std::vector<MRVUNIT*> fighters = PartyByIndex(attacker);
    // Units already in the list are passed over, so a fighter gets one new id and at most one
    // seed.
    for (MRVUNIT* unit : PartyByIndex(defender))
        if (std::find(fighters.begin(), fighters.end(), unit) == fighters.end())
            fighters.push_back(unit);
    for (MRVUNIT* unit : fighters)
    {
        unit->AssignUnitId(false);
        core.Net_MarkObjectChanged(unit->id);
    }
    // The marked fighters go out ahead of the arena message, so the receivers have their new state
    // before they start the same arena from it.
    core.Net_SendObjectsSync();

    NetPage* page = BeginBattlePage(GMMRV_NM_MISSION_ARENA_IN, kArenaInSize);
    NetPagePool::AddStringRef(*page, 40, record.arenaName.GetText());
    uint8_t* m = page->data.get();
    StoreU32LE(m + 44, uint32_t(attacker->networkId));
    StoreU32LE(m + 48, uint32_t(defender->networkId));
    StoreU32LE(m + 52, NetIdOf(record.town));
    StoreU32LE(m + 56, NetIdOf(record.target));
    // Init gives the seed and Sync then sets this machine's generator from it, as the receivers do
    // with the sent value. Without the Sync the sender could stand at another point of the
    // sequence than they do.
    const uint32_t seed = core.gameRandom.Init();
    core.gameRandom.Sync(seed);
    StoreU32LE(m + 60, seed);
    MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr;
    StoreU32LE(m + 64, session ? session->GetGameSetup().battleduration : 0xFFFFFFFFu);
    StoreU32LE(m + 76, uint32_t(record.node));
    StoreU32LE(m + 80, uint32_t(record.attackerHex));
    m[84] = record.flags[BATTLE_FLAG_DUEL_A] ? 1 : 0;
    m[85] = record.flags[BATTLE_FLAG_DUEL_B] ? 1 : 0;
    std::vector<MRVUNIT*> seeded;
    for (MRVUNIT* unit : fighters)
        if (unit->networkId >= 0)
            seeded.push_back(unit);
    if (!seeded.empty())
    {
        const int32_t at = NetPagePool::AddZeroWords(*page, uint32_t(seeded.size()) * 2);
        // Adding the array may move the page's data, so the pointer is taken again before anything
        // more is written through it.
        m = page->data.get();
        if (at >= 0)
        {
            StoreU32LE(m + 68, uint32_t(seeded.size()));
            // The offset counts from the count word at 68: an array at 92 is stored as 24.
            // Net_ApplyArenaIn reads the array through that same word.
            StoreU32LE(m + 72, uint32_t(at - 68));
            for (uint32_t i = 0; i < seeded.size(); ++i)
            {
                // Each unit takes two words, 8 bytes: the pair of index 2 starts 16 bytes into the
                // array, with the net id first and the seed at byte 20.
                const uint32_t unitSeed = seeded[i]->random.Init();
                seeded[i]->random.Sync(unitSeed);
                StoreU32LE(m + uint32_t(at) + 8 * i, uint32_t(seeded[i]->networkId));
                StoreU32LE(m + uint32_t(at) + 8 * i + 4, unitSeed);
            }
        }
    }
    Net_Trace("Send GMMRV_NM_MISSION_ARENA_IN '%s' vs '%s'", attacker->unitId.GetText(), defender->unitId.GetText());
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);

    core.Battle().LogStartBattle(record);
    core.Battle().battleScripted = record.flags[BATTLE_FLAG_SCRIPTED];
    if (!core.Battle().StartArena(record))
    {
        core.Screens().ShowMessageBoxById("Msg_HLError", "msg_CantStartArena", 0, -1);
        return false;
    }
    Net_SendArenaStarted();
    return true;
}

bool CoreNetGame::Net_ApplyArenaIn(const uint8_t* message, uint32_t size)
{
    netBattleStartPending = false;
    if (size < kArenaInSize)
    {
        LogWarning("refused GMMRV_NM_MISSION_ARENA_IN: shorter than its fixed part");
        return false;
    }
    std::string arena;
    bool arenaGiven = false;
    uint32_t count = 0, first = 0;
    // The array is read only when its count is not 0. Otherwise count stays 0 and the loop over
    // the seeds does nothing.
    if (!ReadMessageString(message, size, 40, arena, arenaGiven) ||
        (LoadU32LE(message + 68) != 0 && !ReadMessageArray(message, size, 68, 8, count, first)))
    {
        LogWarning("refused GMMRV_NM_MISSION_ARENA_IN: a field leaves the message");
        return false;
    }
    MRVUNIT* attacker = Net_FindUnit(LoadU32LE(message + 44));
    MRVUNIT* defender = Net_FindUnit(LoadU32LE(message + 48));
    if (!attacker || !defender || attacker == defender)
    {
        LogWarning("GMMRV_NM_MISSION_ARENA_IN: a fighter of the battle is unknown");
        return false;
    }
    const uint32_t duration = LoadU32LE(message + 64);
    netBattleTimer = duration == 0xFFFFFFFFu ? 0.0f : float(duration);
    const uint32_t townId = LoadU32LE(message + 52);
    const uint32_t objectId = LoadU32LE(message + 56);
    GMMRVActionClass* townObject = townId == 0xFFFFFFFFu ? nullptr : Net_FindActionClass(townId);
    MRVTOWN* town = townObject && townObject->kind == MRV_ACTION_KIND_TOWN ? MRVTOWN::FromId(townObject->ownId)
                                                                            : nullptr;
    GMMRVActionClass* object = objectId == 0xFFFFFFFFu ? nullptr : Net_FindActionClass(objectId);
    if ((townId != 0xFFFFFFFFu && !town) || (objectId != 0xFFFFFFFFu && !object))
    {
        LogWarning("GMMRV_NM_MISSION_ARENA_IN: the town or object of the battle is unknown");
        return false;
    }
    if (town && core.Battle().garrisonLeaderId != defender->id)
        core.Battle().garrisonLeaderId = defender->id;
    // The generators are set only once the fighters, the town and the object are known, and before
    // StartArena, so that draws made there can match the sender's.
    core.gameRandom.Sync(LoadU32LE(message + 60));
    for (uint32_t i = 0; i < count; ++i)
        if (MRVUNIT* unit = Net_FindUnit(LoadU32LE(message + first + 8 * i)))
            unit->random.Sync(LoadU32LE(message + first + 8 * i + 4));
    BattleInfo record;
    record.attacker = attacker;
    record.defender = defender;
    record.town = town;
    record.target = object;
    record.arenaName = arena.c_str();
    // The arena message has no field for this, so it comes from the record that
    // Net_ApplyStartBattle stored. It has to be read before Assign replaces that record.
    record.neutralsSide = core.Battle().battle.neutralsSide;
    record.node = int32_t(LoadU32LE(message + 76));
    record.attackerHex = int32_t(LoadU32LE(message + 80));
    record.flags[BATTLE_FLAG_DUEL_A] = message[84] != 0;
    record.flags[BATTLE_FLAG_DUEL_B] = message[85] != 0;
    core.Battle().battle.Assign(record);
    record.Clear();
    core.Battle().battleAttacker = attacker->id;
    core.Battle().battleDefender = defender->id;
    core.Screens().CloseInterface("StartBattleInterface");
    if (attacker->side.EqualNoCase(defender->side.GetText()))
    {
        LogWarning("GMMRV_NM_MISSION_ARENA_IN: both fighters belong to '%s'", attacker->side.GetText());
        return false;
    }
    Net_Trace("GMMRV_NM_MISSION_ARENA_IN '%s' vs '%s'", attacker->unitId.GetText(), defender->unitId.GetText());
    core.Battle().LogStartBattle(core.Battle().battle);
    core.Battle().battleScripted = core.Battle().battle.flags[BATTLE_FLAG_SCRIPTED];
    if (!core.Battle().StartArena(core.Battle().battle))
        return false;
    Net_SendArenaStarted();
    return true;
}

// Called by Net_LinkScreensLobby when the session has changed, with the new session or with null
// when there is none any more.
void (*CoreNetGame::netScreensLobby)(LobbyInterface* lobby) = nullptr;

void CoreNetGame::Net_LinkScreensLobby()
{
    LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr;
    if (session == netScreensLobbyShown)
        return;
    netScreensLobbyShown = session;
    if (netScreensLobby)
        netScreensLobby(session);
}

void CoreNetGame::Net_UpdateBattleStart()
{
    // Only the acting machine starts the arena here; the others wait for its message. A game on
    // hold delays the start: the pending flag stays set and the next call tries again.
    if (!netBattleStartPending || !core.Net_IsLocalTurn() || (lobbyManager && lobbyManager->IsGameOnHold()))
        return;
    if (!Net_BattleConfirmed())
        return;
    // Cleared before the start, so that the next call does not start the arena a second time,
    // whatever Net_StartArenaBattle returns.
    netBattleStartPending = false;
    core.Screens().CloseInterface("StartBattleInterface");
    // The record stays: the arena's acting machine is decided by its
    // leaders.
    Net_StartArenaBattle(core.Battle().battle);
}
