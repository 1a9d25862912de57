#pragma once
// The world-map HUD ("WorldMapInterface"): the resource panel of the acting
// side, the leader selector with the party bar, the town selector, the
// time-of-day sign with the turn number, the turn-owner banner, the action
// buttons and the minimap window. Open, Update and the commands of its
// windows live in gmMRVWorldMapInterface.cpp.
//
// The minimap, the map camera controller and the fog modes it reaches
// through WorldMapHudServices, which the game core installs.

#include "game/core/gmMRVInterface.h"
#include "game/core/world/gmMRVWorldMapHud.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <Headers/igui.h>

#include <cstdint>
#include <vector>

class MRVUNIT;
struct LobbyChatMessage;
struct MRV_PLAYSIDE;

class GMMRV_WORLD_MAP_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_WORLD_MAP_INTERFACE() { windowList = &windows; }
    ~GMMRV_WORLD_MAP_INTERFACE() override;

    bool Open() override;
    void Close() override;
    void Update() override;
    void Notify(int32_t code) override;
    void OnEscape() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;
    int32_t OnNetworkMessage(int32_t type, intptr_t record) override;
    bool IsMouseOver() override;
    void SwitchTo(const char* name) override;
    // The graphics viewport, its right edge pulled in to panel 1130's left
    // edge plus 150 while the sliding panel is at rest.
    virtual void GetMapViewRect(RECT& out);

    void BuildControls();
    void Rebuild();
    void UpdateLeaderSelector();
    void UpdateTradeButton();
    void SetCurrentTown(const CDynamicArray<ZPUID>& list, const ZPUID& town);
    void RefreshTownList();
    void NextTown();
    void PreviousTown();
    void UpdateDaytimeSign();
    void UpdateTurnOwnerBanner();
    void ShowSecondResourceRow(bool show);
    void ShowResourceLabels(bool show);
    void TogglePanel();
    void CycleFogMode();
    void CancelPendingCommand();
    bool HasUsableSkill();
    bool CheckMagicTower(CString& text);
    // Moves the camera to the minimap point under the cursor; false (no
    // move) when the minimap window or the map has no size.
    bool MoveCameraToMinimapPoint(int32_t x, int32_t y);
    // Whether the window index is the minimap's: its press names the window
    // by id, its moves carry the cursor instead.
    bool IsMinimapWindow(int32_t window);
    // The world map's hovered hex: the hex under the cursor while this screen
    // is on top and the cursor is over no window of the GUI, none otherwise.
    void UpdateMapHover();

    // --- The network panel (network games only) ---
    void SetUpNetworkPanel();
    void AddChatLine(const LobbyChatMessage& message);
    void RefreshPlayerList();
    bool FillPlayerRow(int32_t row, const MRV_PLAYSIDE* side);
    void SetPlayerListMode(int32_t mode);
    // The chat edit box's text, trimmed, goes to the lobby; the box empties.
    void SendChatLine();

    // --- The HUD's rules, free of windows ---
    // The leader selector: the current, next and previous index of a list of
    // that length (-1 for none).
    struct SelectorSlots
    {
        int32_t current = -1;
        int32_t next = -1;
        int32_t previous = -1;
    };
    static SelectorSlots ComputeSelectorSlots(int32_t count, int32_t current);
    // The town label's text: names of 14 bytes or more are cut to 11 bytes
    // (backed off to a whole UTF-8 character) and "..." unless keepWhole.
    static CString ShortTownName(const char* name, bool keepWhole);
    // The fog button's next setting: 0 -> 1 -> 0, anything else -> 0.
    static int32_t NextFogSetting(int32_t setting);
    // The camera target of a minimap point: false for a window without size.
    static bool MinimapToWorld(int32_t x, int32_t y, const RECT& minimap, float mapWidth, float mapDepth,
                               float (&out)[3]);
    // Whether a unit still has something to do this turn: bit 16 in its top
    // action state's flags, or movement left in its mode.
    static bool IsUnitNotDone(MRVUNIT& unit);
    // Whether the end turn asks first: the setting exists and is not 0, and
    // some listed unit is not done.
    static bool EndTurnAsks(bool settingFound, int32_t setting, bool anyUnitNotDone);
    // The control ids with a click command of their own, in the table's
    // order; a click on any other id is a town or leader button's.
    static std::vector<int32_t> ClickCommandIds();

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    CDynamicArray<ZPUID> popupWindows;
    CDynamicArray<ZPUID> extraWindows;
    CDynamicArray<ZPUID> leaderList;
    CDynamicArray<ZPUID> partyList;
    CDynamicArray<ZPUID> townList;
    ZPUID lastSelected;
    ZPUID currentLeader;
    ZPUID nextLeader;
    ZPUID previousLeader;
    ZPUID currentTown;
    RECT lastScreen{0, 0, 0, 0};
    CString lastSideName;
    bool landGuardianMode = false;
    bool focusChatRequest = false;
    bool refreshSkillsRequest = false;
    int32_t townButtonOffset = 0;
    int32_t leaderIndex = 0;
    int32_t panelState = 0;
    int32_t lastTimeOfDay = -1;
    float mapWidth = 0.0f;
    float mapDepth = 0.0f;
    RECT mainPanelRect{0, 0, 0, 0};
    RECT slidePanelClient{0, 0, 0, 0};
    CString buildingTarget;
    CString buildingName;
    int32_t networkPanelMode = -1;
    uint32_t systemChatColour = 0xFFFF00FF;
    uint32_t chatColours[6] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    CString chatIcons[6];
    // The network slot each player row's kick button stands for.
    int32_t kickSlots[5] = {-1, -1, -1, -1, -1};
    int32_t frameCounter = 0;

private:
    ZPUID Control(int32_t id);
    void Send(int32_t id, uint32_t message, intptr_t wparam, intptr_t lparam = 0);
    void Show(int32_t id, bool show);
    void Enable(int32_t id, bool enable);
    void SetText(int32_t id, const char* text);
    void SetAttention(int32_t id, bool on);
    bool IsLocalTurn() const;
    bool UnitPassesMode(const ZPUID& id) const;
    void CollectSideUnits(CDynamicArray<ZPUID>& out, bool& allMoved);
    void FillPartyBar(bool listChanged);
    void SetResourceLabels();
    void PlacePanel();
    bool CanBuildSomething();
    // The click table: a row of a control id and its command.
    struct ClickCommands;
    void Click(int32_t control);
    void EndTurn();
    void ContinueMoving();
    void SwitchLeaderMode();
    void TownOrLeaderButton(int32_t control);
    void SelectLeader(const ZPUID& leader);
    void RefreshChatScroll();
    bool HandleNetworkEvent(int32_t code, int32_t control, intptr_t value);
    bool AnswerKick(int32_t window, int32_t answer);
};
