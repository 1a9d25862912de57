// The computer opponent's trees of the world-map sides: made when the scene
// sets a side up, stepped and drawn in the world-map step.
#include "game/core/gmMRVCore.h"

#include "game/ai/gmMRVLogic.h"
#include "game/units/gmMRVPlaySide.h"

void GMMRVCORE::InitSideLogic(MRV_PLAYSIDE& side) const
{
    // A tree already there goes first.
    side.logicOwner.reset();
    side.logicOwner = std::shared_ptr<GMMRVLOGIC>(CreateSideLogic(side.raceName.GetText()));
}

void GMMRVCORE::StepSideLogic()
{
    MRV_PLAYSIDE* acting = GetActivePlayside();
    auto* logic = acting ? static_cast<GMMRVLOGIC*>(acting->logicOwner.get()) : nullptr;
    if (!logic)
        return;
    if (aiDebugView)
        logic->DebugRender(acting->raceName.GetText());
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
