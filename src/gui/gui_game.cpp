// The registered game of the toolkit.

#include "gui/gui_game.h"

namespace {
GuiGame* s_guiGame = nullptr;
} // namespace

GuiGame* GetGuiGame()
{
    return s_guiGame;
}

void SetGuiGame(GuiGame* game)
{
    s_guiGame = game;
}
