// The registered game of the units, what they read of it without asking it,
// and the battle-message settings.

#include "game/units/zp_unit_game.h"

#include "game/units/gmMRVMapObjectDatabase.h"

#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_map.h"
#include "game/units/zp_unit_town.h"
#include "kernel/zp_chains.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_mel.h"
#include "script/zp_global_variables.h"

namespace BattleMessageSettings {
CString ArenaBattleMessageFont = "Linotype_32_border";
CString WorldmapBattleMessageFont = "Linotype_32_border";
// The colour values exceed the int32_t maximum, so the cast stores them as negative numbers with
// the same 32 bits; compare them as bits, not by size.
int32_t DefaultBattleMessageColor = int32_t(0xFFEFEFE0u);
int32_t ErrorBattleMessageColor = int32_t(0xFFFF4040u);
int32_t HealBattleMessageColor = int32_t(0xFF40FF40u);
int32_t DamageBattleMessageColor = int32_t(0xFFFF4040u);
int32_t BuffBattleMessageColor = int32_t(0xFF4040FFu);
int32_t DebuffBattleMessageColor = int32_t(0xFFFF4040u);
int32_t SkillFailedBattleMessageColor = int32_t(0xFFFF4040u);
int32_t SkillSucceededBattleMessageColor = int32_t(0xFF4080FFu);

ZP_SETTING(ArenaBattleMessageFont);
ZP_SETTING(WorldmapBattleMessageFont);
ZP_SETTING(DefaultBattleMessageColor);
ZP_SETTING(ErrorBattleMessageColor);
ZP_SETTING(HealBattleMessageColor);
ZP_SETTING(DamageBattleMessageColor);
ZP_SETTING(BuffBattleMessageColor);
ZP_SETTING(DebuffBattleMessageColor);
ZP_SETTING(SkillFailedBattleMessageColor);
ZP_SETTING(SkillSucceededBattleMessageColor);

const CString& MessageFont(const UnitGameState* game)
{
    // A null game gets the world map's font, and so does MRV_GAME_MODE_START_BATTLE, although
    // BattleMap already picks the arena in that mode.
    return game && game->InArena() ? ArenaBattleMessageFont : WorldmapBattleMessageFont;
}
} // namespace BattleMessageSettings

namespace {
UnitGame* s_unitGame = nullptr;
} // namespace

UnitGame* GetUnitGame()
{
    return s_unitGame;
}

void SetUnitGame(UnitGame* game)
{
    // Only the pointer is kept: the previous game is not deleted, and the registered one must stay
    // alive until it is replaced or cleared with null.
    s_unitGame = game;
}

bool JoinMainChain(ZP_MEL_OBJECT& entity)
{
    if (!g_kernel)
        return false;
    ZP_CHAIN* chain = g_kernel->GetChainsManager()->CreateChain("MRV_MainChain", 0);
    if (!chain)
        return false;
    // The chain is enabled before the entity is added, so it stays enabled even when Add fails and
    // false is returned.
    chain->SetEnabled(true);
    return chain->Add(entity.GetHandle());
}

UnitMap& UnitGameState::BattleMap()
{
    // InArena would not do here, as it is false in mode 9 (a battle starting), which must give the
    // arena too.
    return gameMode == MRV_GAME_MODE_ARENA || gameMode == MRV_GAME_MODE_START_BATTLE ? ArenaMap() : WorldMap();
}

bool UnitGameState::IsHexSeenByHumanSide(int32_t hex)
{
    // The world map is asked in every game mode, so an arena hex must not be passed.
    return !WorldMap().IsHexHidden(hex);
}

gmMRVUnitDescDatabase* UnitGameState::GetUnitDescs() const
{
    // A database set on its own wins; with neither source the result is null, which callers must
    // handle.
    return unitDescDatabase ? unitDescDatabase : databases ? &databases->UnitDescs() : nullptr;
}

gmMRVItemDatabase* UnitGameState::GetItems() const
{
    return itemDatabase ? itemDatabase : databases ? &databases->Items() : nullptr;
}

gmMRVMapObjectDatabase* UnitGameState::GetMapObjects() const
{
    if (mapObjectDatabase)
        return mapObjectDatabase;
    // Unlike the other getters, this one ends at the process-wide database and so never returns
    // null.
    return databases ? &databases->MapObjects() : &gmMRVMapObjectDatabase::Get();
}

const gmMRVShipDatabase* UnitGameState::GetShips() const
{
    return shipDatabase ? shipDatabase : databases ? &databases->Ships() : nullptr;
}

UnitTown* UnitTown::FromId(const ZPUID& townId)
{
    // The kind is checked first because the static_cast below checks nothing at run time.
    if (townId.IsNull() || townId.kind != MRV_TOWN_KIND)
        return nullptr;
    return static_cast<UnitTown*>(townId.GetObject());
}
