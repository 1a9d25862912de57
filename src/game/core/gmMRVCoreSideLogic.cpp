// The computer opponent's trees of the world-map sides: made when the scene
// sets a side up, stepped and drawn in the world-map step.
#include "game/core/gmMRVCore.h"

#include "game/ai/gmMRVLogic.h"
#include "game/ai/gmMRVWorldPlanner.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

// Gives the side a fresh decision tree chosen by its race name. The bridge to the core is
// installed first, so g_logicWorldGame is already set when CreateSideLogic runs. Calling this
// again for the same side replaces its tree.
void GMMRVCORE::InitSideLogic(MRV_PLAYSIDE& side) const
{
    InstallLogicWorldGame();
    // A tree already there goes first.
    side.logicOwner.reset();
    // logicOwner becomes the tree's owner. StepSideLogic and DrawSideLogicDebugView cast its raw
    // pointer back with static_cast, which checks nothing, so only a GMMRVLOGIC may be stored
    // here.
    side.logicOwner = std::shared_ptr<GMMRVLOGIC>(CreateSideLogic(side.raceName.GetText()));
}

void GMMRVCORE::StepSideLogic()
{
    MRV_PLAYSIDE* acting = GetActivePlayside();
    auto* logic = acting ? static_cast<GMMRVLOGIC*>(acting->logicOwner.get()) : nullptr;
    if (!logic)
        return;
    // Drawn before the network test below, so a machine that does not play this side still shows
    // the debug view.
    if (aiDebugView)
        logic->DebugRender(acting->raceName.GetText());
    // In a network game only the acting machine plays the side.
    if (networkGame && !Net_IsLocalTurn())
        return;
    // In auto game mode the tree also plays a human side; otherwise it steps for computer sides
    // alone.
    if (IsCurrentSideComputer() || autoGameMode)
        logic->Process();
}

void GMMRVCORE::DrawSideLogicDebugView()
{
    if (!aiDebugView || gameMode != MRV_GAME_MODE_WORLD_MAP)
        return;
    MRV_PLAYSIDE* acting = GetActivePlayside();
    if (auto* logic = acting ? static_cast<GMMRVLOGIC*>(acting->logicOwner.get()) : nullptr)
        logic->DebugRender(acting->raceName.GetText());
}

namespace {
// The computer opponent's requests to the running core.
class CoreLogicWorldGame final : public LogicWorldGame
{
public:
    // Looked up anew on each request, so no pointer to a core is kept. The result is null when the
    // running unit game is not a GMMRVCORE, and the requests below then do nothing or answer false
    // or null.
    static GMMRVCORE* Core() { return dynamic_cast<GMMRVCORE*>(GetUnitGame()); }

    void FinishSideTurn() override
    {
        if (GMMRVCORE* core = Core())
            core->FinishSideTurn();
    }
    void SetSceneSelection(const ZPUID& unit) override
    {
        if (GMMRVCORE* core = Core())
            core->SetSceneSelection(unit, true);
    }
    bool BeginSpellCast(const char* spellName, MRVUNIT& target) override
    {
        GMMRVCORE* core = Core();
        return core && core->World().BeginSpellCast(spellName, &target);
    }
    bool IsWithinMapLevelLimit(const TownBuilding& building) const override
    {
        const GMMRVCORE* core = Core();
        // The core's check takes an MRVBUILDINGLEVEL, so the three fields are copied over from the
        // town's own building type.
        MRVBUILDINGLEVEL level;
        level.disabled = building.disabled;
        level.locked = building.locked;
        level.level = building.level;
        return core && core->IsWithinMapLevelLimit(&level);
    }
    const gmMRVSpellDatabase* GetSpellDatabase() const override
    {
        GMMRVCORE* core = Core();
        return core && core->databases ? &core->databases->Spells() : nullptr;
    }
    void GetSpellCastRule(bool& allowed, int32_t& minTurns, int32_t& maxTurns) const override
    {
        const GMMRVCORE* core = Core();
        // Without a core the three outputs stay as the caller left them, so the caller should set
        // them before the call.
        if (!core)
            return;
        // The clamp keeps the index within the three difficulty levels: -1 reads rule 0 and 5
        // reads rule 2.
        const auto& rule = core->Turns().difficultyRules[std::clamp(core->difficulty, 0, 2)];
        allowed = rule.spellCast;
        minTurns = rule.spellCastA;
        maxTurns = rule.spellCastB;
    }
    bool IsActingSideHuman() const override
    {
        const GMMRVCORE* core = Core();
        return core && core->IsCurrentPlaySideHuman();
    }
    bool IsAutoPlay() const override
    {
        const GMMRVCORE* core = Core();
        return core && core->autoGameMode;
    }
    bool IsNetworkOrHotseat() const override
    {
        const GMMRVCORE* core = Core();
        return core && core->IsNetworkOrAnyHotseat();
    }
};
CoreLogicWorldGame s_coreLogicWorldGame;
} // namespace

void GMMRVCORE::InstallLogicWorldGame()
{
    // The object is static and holds no data of its own, so installing it again for each side is
    // harmless.
    g_logicWorldGame = &s_coreLogicWorldGame;
}

void GMMRVCORE::FinishSideTurn()
{
    // The computer side's turn ends as a player's would: autosave, the end
    // of turn, the wait cursor.
    turns.AutoSaveAndEndTurn();
    // Cursor 7 exists only when at least eight cursors are loaded, as they count from 0.
    if (view.GetCursorCount() > 7)
        SetCursor(7);
}

void GMMRVCORE::SetAutoGameMode(bool on)
{
    autoGameMode = on;
    // Bit 0 of coreFlags mirrors autoGameMode and the other bits are kept: flags 5 become 4 when
    // the mode goes off. Change the mode through this method so that the two stay equal.
    if (on)
        coreFlags |= 1u;
    else
        coreFlags &= ~1u;
}

void GMMRVCORE::StepAutoPlayStartBattle()
{
    // Both battle sides must be set, since they are dereferenced right below.
    if (!autoGameMode || networkGame || gameMode != MRV_GAME_MODE_START_BATTLE || !combat.battle.attacker ||
        !combat.battle.defender)
        return;
    Listener().OnAutoPlayFight(*combat.battle.attacker, *combat.battle.defender);
    // As the screen's fight button: the battle save, then the arena.
    combat.WriteBattleSave();
    screenStack.CloseInterface("StartBattleInterface");
}

void GMMRVCORE::SetPlaySideIcon(const char* sideName, const char* icon)
{
    std::string lower = sideName ? sideName : "";
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // Appended without a search for an older entry, so one side may have several. GetPlaySideIcon
    // reads from the back, which makes the latest one win.
    playSideIcons.emplace_back(CString(lower.c_str()), CString(icon ? icon : ""));
}

bool GMMRVCORE::GetPlaySideIcon(const char* sideName, CString& icon) const
{
    // A null name is compared as empty text. When nothing matches, icon is left untouched and the
    // result is false.
    for (auto pair = playSideIcons.rbegin(); pair != playSideIcons.rend(); ++pair)
        if (pair->first.EqualNoCase(sideName ? sideName : ""))
        {
            icon = pair->second;
            return true;
        }
    return false;
}
