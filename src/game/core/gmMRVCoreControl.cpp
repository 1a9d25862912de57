// Side control: whether a side or a unit is played here, remotely or by the
// computer, which side commands the neutral side in a battle, and whether
// the local player may act for a side now.

#include "game/core/gmMRVCore.h"

#include "game/units/gmMRVUnit.h"

namespace {

bool InBattleMode(int32_t mode)
{
    return mode == MRV_GAME_MODE_ARENA || mode == MRV_GAME_MODE_START_BATTLE;
}

} // namespace

MRV_PLAYSIDE* GMMRVCORE::GetControllingSide(MRV_PLAYSIDE* side) const
{
    if (!side)
        return nullptr;
    if (InBattleMode(gameMode) && side->race == MRV_RACE_NEUTRAL && neutralsController)
        return neutralsController;
    return side;
}

bool GMMRVCORE::IsLocalSide(const MRV_PLAYSIDE* side) const
{
    const MRV_PLAYSIDE* controlling = GetControllingSide(const_cast<MRV_PLAYSIDE*>(side));
    return controlling && controlling->playerType == 1;
}

bool GMMRVCORE::IsRemoteSide(const MRV_PLAYSIDE* side) const
{
    const MRV_PLAYSIDE* controlling = GetControllingSide(const_cast<MRV_PLAYSIDE*>(side));
    return controlling && controlling->playerType == 2;
}

bool GMMRVCORE::IsComputerSide(const MRV_PLAYSIDE* side) const
{
    const MRV_PLAYSIDE* controlling = GetControllingSide(const_cast<MRV_PLAYSIDE*>(side));
    return controlling && controlling->playerType == 0;
}

bool GMMRVCORE::IsLocalUnit(const MRVUNIT* unit) const
{
    return unit && IsLocalSide(GetPlaysideByRaceName(unit->side.GetText()));
}

bool GMMRVCORE::IsRemoteUnit(const MRVUNIT* unit) const
{
    return unit && IsRemoteSide(GetPlaysideByRaceName(unit->side.GetText()));
}

bool GMMRVCORE::IsComputerUnit(const MRVUNIT* unit) const
{
    return unit && IsComputerSide(GetPlaysideByRaceName(unit->side.GetText()));
}

bool GMMRVCORE::IsLocalUnit(const ZPUID& unit) const
{
    return IsLocalUnit(MRVUNIT::FromId(unit));
}

bool GMMRVCORE::IsComputerUnit(const ZPUID& unit) const
{
    return IsComputerUnit(MRVUNIT::FromId(unit));
}

bool GMMRVCORE::IsControlledSide(const MRV_PLAYSIDE* side, bool useActiveSide) const
{
    if (!side)
        return false;
    if (gameMode != MRV_GAME_MODE_ARENA)
        return side == GetPlayerPlayside();
    const MRVUNIT* first = MRVUNIT::FromId(combat.battleAttacker);
    const MRVUNIT* second = MRVUNIT::FromId(combat.battleDefender);
    const MRV_PLAYSIDE* firstSide = first ? first->GetPlayside() : nullptr;
    const MRV_PLAYSIDE* secondSide = second ? second->GetPlayside() : nullptr;
    if (side != firstSide && side != secondSide)
        return false;
    const bool firstLocal = IsLocalSide(firstSide);
    const bool secondLocal = IsLocalSide(secondSide);
    if (firstLocal && secondLocal)
    {
        if (useActiveSide)
            return side == GetActivePlayside();
        if (gameType == 2)
            return side == worldScene.FindPlaySide(worldScene.CurrentSide.GetText());
        return side == worldScene.FindPlaySide(worldScene.PlayerSide.GetText());
    }
    return side == firstSide ? firstLocal : secondLocal;
}
