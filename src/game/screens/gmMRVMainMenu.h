#pragma once
// The main menu ("MainMenu"): three pages over the menu scene with its
// camera flight, the border with the version and the network user name, the
// quit question, the entries to campaigns, hot-seat and network games, saved
// games, options and credits, and the offer to go back to a network lobby
// that the player left by a restart (the registry value "LobbyToReturn").

#include "game/core/gmMRVInterface.h"

#include <cstdint>

class IGUI;

class GMMRV_MAIN_MENU_INTERFACE final : public GMMRV_INTERFACE
{
public:
    enum MENU_FILE_ID : uint32_t
    {
        MENU_MAIN = 0,
        MENU_NEW_GAME = 1,
        MENU_MULTIPLAYER = 2,
    };
    // The lobby-return states.
    enum : int32_t
    {
        LOBBY_RETURN_ASKED = 1,
        LOBBY_RETURN_READY = 2,
        LOBBY_RETURN_NONE = 3,
    };

    GMMRV_MAIN_MENU_INTERFACE() { windowList = &pageWindows; }

    bool Open() override;
    void Close() override;
    void Update() override;
    void OnEscape() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;
    void SwitchTo(const char* name) override;
    int32_t OnNetworkMessage(int32_t type, intptr_t record) override;

    // Reads "LobbyToReturn" and asks for that lobby's data.
    void CheckLobbyToReturn();
    // A whole unsigned 64-bit decimal number; false (out 0) for anything
    // else: empty, a sign, trailing text, more than 64 bits.
    static bool ParseLobbyId(const char* text, uint64_t& out);
    // The windows of the border layout (tools look them up there).
    const CDynamicArray<ZPUID>& GetBorderWindows() const { return borderWindows; }

    // The data, in order.
    CDynamicArray<ZPUID> pageWindows;
    CDynamicArray<ZPUID> borderWindows;
    ZPUID menuCamera;
    uint32_t pendingPage = 0;
    uint32_t currentPage = 3;
    int32_t lobbyReturnState = 0;
    uint64_t lobbyToReturn = 0;
    bool hasSaves = false;
    bool hasNetworkSaves = false;

private:
    void Click(int32_t control);
    void ScanSaves();
    void StartMenuCamera();
};

// Loads a page of the main menu; false for a null GUI, a page above 2 or a
// layout that does not load.
bool SFMainMenuLoad(GMMRV_MAIN_MENU_INTERFACE* screen, IGUI* gui, uint32_t page);
// The layout of a page, null above 2.
const char* MainMenuPageLayout(uint32_t page);
