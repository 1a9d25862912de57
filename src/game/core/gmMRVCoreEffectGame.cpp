#include "game/core/gmMRVCoreEffectGame.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "objects/effects/zp_effect_game.h"

namespace {

class CoreEffectGame final : public EffectGame
{
public:
    bool SendToTarget(const ZPUID& target, const char* eventName, const ZPUID* sender,
                      const MessageArgs& args) override
    {
        MRVUNIT* unit = MRVUNIT::FromId(target);
        if (!unit)
            return false;
        unit->SendMessage(eventName, sender, args);
        return true;
    }

    void SendToCore(const char* eventName, const MessageArgs& args) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
        {
            MESSAGE message(args);
            core->OnEvent(eventName, message);
        }
    }

    bool IsBattleShown() override
    {
        GMMRVCORE* core = GMMRVCORE::Get();
        return !core || core->gameMode == MRV_GAME_MODE_ARENA;
    }
};

CoreEffectGame s_coreEffectGame;

} // namespace

void InstallCoreEffectGame()
{
    SetEffectGame(&s_coreEffectGame);
}

void RemoveCoreEffectGame()
{
    if (GetEffectGame() == &s_coreEffectGame)
        SetEffectGame(nullptr);
}
