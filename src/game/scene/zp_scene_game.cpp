// The registered game of the scene and what it answers when the game does
// not take a request.

#include "game/scene/zp_scene_game.h"

namespace {
SceneGame* s_sceneGame = nullptr;
} // namespace

SceneGame* GetSceneGame()
{
    return s_sceneGame;
}

void SetSceneGame(SceneGame* game)
{
    s_sceneGame = game;
    SetUnitGame(game);
}

bool SceneGame::StartTownAttack(const ZPUID&, const ZPUID&)
{
    return true;
}
