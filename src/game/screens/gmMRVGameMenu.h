#pragma once
// The in-game menus: "GameMenuInterface" for single-player and hot-seat
// games (back, save, load, options, restart, exit) and
// "GameMenuMplInterface" for network games (an invite button in place of
// load and restart).

#include "game/core/gmMRVInterface.h"

class GMMRV_GAME_MENU_BASE : public GMMRV_INTERFACE
{
public:
    explicit GMMRV_GAME_MENU_BASE(bool network) : network(network) { windowList = &windows; }

    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    void SwitchTo(const char* name) override;

    CDynamicArray<ZPUID> windows;

private:
    void Click(int32_t window, int32_t control);
    void Answer(int32_t control, intptr_t answer);
    // Closes the menu through the core, so that its list of open screens
    // follows.
    void CloseMenu();

    const bool network;
    bool cameraHeld = false;
};

class GMMRV_GAME_MENU_INTERFACE final : public GMMRV_GAME_MENU_BASE
{
public:
    GMMRV_GAME_MENU_INTERFACE() : GMMRV_GAME_MENU_BASE(false) {}
};

class GMMRV_GAME_MENU_MPL_INTERFACE final : public GMMRV_GAME_MENU_BASE
{
public:
    GMMRV_GAME_MENU_MPL_INTERFACE() : GMMRV_GAME_MENU_BASE(true) {}
};
