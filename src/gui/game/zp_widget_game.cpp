// The registered game of the game widgets.

#include "gui/game/zp_widget_game.h"

namespace {
WidgetGame* s_widgetGame = nullptr;
} // namespace

WidgetGame* GetWidgetGame()
{
    return s_widgetGame;
}

void SetWidgetGame(WidgetGame* game)
{
    s_widgetGame = game;
}
