#include "objects/effects/zp_effect_game.h"

namespace {
EffectGame* s_effectGame = nullptr;
} // namespace

EffectGame* GetEffectGame()
{
    return s_effectGame;
}

EffectGame* SetEffectGame(EffectGame* game)
{
    EffectGame* before = s_effectGame;
    s_effectGame = game;
    return before;
}
