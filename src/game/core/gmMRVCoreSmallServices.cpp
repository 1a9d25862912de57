// Small services of the game core that the screens, the units and the frame
// update ask for: whether the world map takes input, the network wait, the
// side's capital, the sound switch, the town screens' slot holder and the
// references that move when a unit takes another's place.

#include "game/core/gmMRVCore.h"

#include "game/ai/gmMRVLogic.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "sound/zp_sound_service.h"

#include <cmath>

namespace {

SoundService* CoreSoundService()
{
    if (g_soundService)
        return g_soundService;
    return g_kernel ? static_cast<SoundService*>(g_kernel->FindService("SoundService")) : nullptr;
}

} // namespace

bool GMMRVCORE::IsWorldMapInputFree() const
{
    // worldScriptSuspended is the program's busy mark: a script holds the
    // game.
    return !worldScene.IsScriptSuspended() && !worldScriptSuspended && view.GetScreenFadeTime() <= 0.0f &&
           screenStack.IsCameraControlAllowed();
}

bool GMMRVCORE::IsNetworkWaiting() const
{
    if (!networkGame)
        return false;
    LobbyManager* lobbies = net.lobbyManager.get();
    if (combat.networkHold || net.netWaitingPlayers || (lobbies && lobbies->IsGameOnHold()))
        return true;
    // A wait below one whole second is not shown and holds nothing.
    const MissionLobby* lobby = lobbies ? lobbies->GetMissionLobby() : nullptr;
    return lobby && lobby->waitPlayersTimer > 0.0f && std::trunc(lobby->waitPlayersTimer) != 0.0f;
}

MRVTOWN* GMMRVCORE::GetTown(const char* sideName) const
{
    const char* side = sideName ? sideName : GetActiveSideName();
    CDynamicArray<ZPUID> towns;
    worldScene.GetSideTowns(towns, side, false);
    for (const ZPUID& id : towns)
    {
        MRVTOWN* town = MRVTOWN::FromId(id);
        if (town && town->capital)
            return town;
    }
    return nullptr;
}

bool GMMRVCORE::IsUnitBuildingMissing(const char* sideName, const char* profile) const
{
    MRVTOWN* capital = sideName && profile ? GetTown(sideName) : nullptr;
    const TownBuilding* building = capital ? capital->FindBuildingProviding(profile, false) : nullptr;
    return building && !building->built;
}

void GMMRVCORE::SetSoundEnabled(bool on)
{
    if (on == soundEnabled)
        return;
    SoundService* sound = CoreSoundService();
    if (sound)
        sound->SetEnabled(on);
    ZPHexmap* map = worldScene.GetHexmap();
    if (map)
        map->ambientOn = on ? 1 : 0;
    // The service steps its sounds at once, so the switch is heard now.
    if (sound)
        sound->Process(4);
    if (on)
    {
        if (map)
            map->UpdateAmbientSounds(true);
        if (!audio.PlayMusic(audio.GetMusicTrack().GetText(), true, false))
            audio.ResumeMusic();
    }
    soundEnabled = on;
    LogTrace("sound %s", on ? "on" : "off");
}

ZPUID GMMRVCORE::GetPlaceholderUnitId()
{
    if (!placeholderUnit)
    {
        placeholderUnit = std::make_unique<MRVUNIT>();
        placeholderUnit->hp = 1;
    }
    return placeholderUnit->id;
}

void GMMRVCORE::ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId)
{
    if (coverUnit == oldId)
        coverUnit = newId;
    // The computer opponent's trees: each side's on the world map, the
    // battle's two in the arena.
    for (uint32_t i = 0; i < worldScene.Sides.GetCount(); ++i)
        if (MRV_PLAYSIDE* side = worldScene.Sides.Get(i))
            if (auto* logic = static_cast<GMMRVLOGIC*>(side->logicOwner.get()))
                logic->ReplaceUnitId(oldId, newId);
    for (GMMRVLOGIC* logic : {combat.battleLogicLocal.get(), combat.battleLogicComputer.get()})
        if (logic)
            logic->ReplaceUnitId(oldId, newId);
}
