#pragma once
// The multiplayer lobby screens: the network lobby ("NetMissionLobbyInterface")
// where the members of a lobby set up a game, its hot-seat variant
// ("HotseatLobbyInterface") and its loaded-game variant
// ("NetLoadMissionLobbyInterface"), and the three wait boxes
// ("StartingGameBoxInterface", "DownloadingModBoxInterface",
// "WaitPlayerBoxInterface"). The lobby screens never change the set-up
// themselves: a change is a request to the lobby, the touched control waits
// for its acknowledgement and the screen redraws from the lobby's set-up.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "net/zp_net_lobby.h"

#include <cstdint>
#include <string>
#include <vector>

class LobbyInterface;
class MissionLobby;

// What the lobby screens ask of the running network game beyond the lobby
// itself. The game's network layer installs its own; without one the
// defaults below hold (no wait, no avatars, no invite dialogue).
class LobbyScreensLink
{
public:
    virtual ~LobbyScreensLink() = default;
    // The wait-for-players timer (seconds; below 0 when not waiting) and the
    // names of the waited players.
    virtual float GetWaitTimer() { return -1.f; }
    virtual std::string GetWaitingPlayerNames() { return ""; }
    virtual void SendEndWaitPlayers() {}
    virtual bool IsLocalTurn() { return false; }
    virtual bool IsLocalPlayerDisconnected() { return false; }
    // Leaves the lobby through the lobby manager.
    virtual void LeaveLobby() {}
    virtual void OpenInviteDialog(uint64_t) {}
    // The local user's id (0: the lobby's own notion).
    virtual uint64_t LocalId() { return 0; }
};

// The current lobby as the screens see it (null: none) and the link.
LobbyInterface* GetScreensLobby();
void SetScreensLobby(LobbyInterface* lobby);
// A mission lobby (type 1), else null.
MissionLobby* GetScreensMissionLobby();
LobbyScreensLink& GetLobbyScreensLink();
void SetLobbyScreensLink(LobbyScreensLink* link);

// One row of an option list: the text id shown and its value.
struct LobbyOption
{
    const char* textId;
    float value;
};
// The table of an option list (1007, 1008, 1009, 1017, 1011); empty for any
// other id.
std::vector<LobbyOption> LobbyOptionTable(int32_t control);
// The row of the value nearest to value (the first on a tie); a negative
// value with unlimited rows allowed gives the unlimited row (the table's
// length).
int32_t FindNearestOption(const std::vector<LobbyOption>& table, float value, bool unlimited);
// The row of a battle duration: equal value, else the last row.
int32_t FindBattleDurationRow(uint32_t rounds);
// The range of the row scroll bar for n sides: max(n - 5, 0).
int32_t LobbyScrollRange(int32_t sides);
// Side records in row order: the owner's first, then the invited, then the
// rest, each group in set-up order. ownerId 0: no owner group.
std::vector<int32_t> OrderLobbyRows(const std::vector<LobbySide>& sides, uint64_t ownerId);
// A row's kick button is enabled: the local member owns the lobby, the row
// shows a player (not a computer slot) and not the local member.
bool MayKickRow(bool localIsOwner, uint64_t rowMember, uint64_t localId);

constexpr int32_t kLobbyRowCount = 10;

struct LobbyPlayerRow
{
    uint64_t member = 0;
    CDynamicArray<ZPUID> windows;
    int32_t controls[14] = {}; // window index by id 10001 .. 10013 (index id - 10000)
};

struct PendingControlMark
{
    NetGuid guid{};
    int32_t window = 0;
};

struct DelayedRowEdit
{
    int32_t window = 0;
    int32_t row = 0;
    int32_t control = 0;
    int32_t value = 0;
    int32_t value2 = 0;
    float countdown = 1.f;
};

class NetMissionLobbyInterface : public GMMRV_INTERFACE
{
public:
    NetMissionLobbyInterface();
    ~NetMissionLobbyInterface() override;

    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    void SwitchTo(const char* name) override;
    int32_t OnNetworkMessage(int32_t type, intptr_t message) override;

    // The lobby screens' own operations.
    virtual void FillMapList();
    virtual const MapCatalogueList& GetMapList();
    virtual void OnMapRequestAcknowledged(int32_t) {}
    virtual LobbyGameSetup& GetGameSetup();
    virtual bool CanEditControl(int32_t controlId, const LobbyPlayerRow* row);
    virtual void SelectMap(int32_t index);
    virtual void SetTimeOption(int32_t control, float seconds);
    virtual void SetBattleDuration(int32_t rounds);
    virtual void SetDifficulty(int32_t level);
    virtual void SetNeutralsControl(bool on);
    virtual void OnRowValueChanged(int32_t row, int32_t control, int32_t value, int32_t value2);
    virtual void OnReadyClicked();
    virtual void OnLeaveClicked();
    virtual bool IsSideSelectable(const std::string& key, const LobbySide& side);
    virtual bool IsRowReady(const LobbySide& side);
    virtual void UpdateReadyButton();
    virtual int32_t GetForcedMapIndex() { return -1; }
    virtual void UpdateMapPicture();
    virtual bool AllowsUnlimitedTimes() { return false; }

    void Refresh();
    void OnRowEvent(int32_t row, int32_t window, int32_t message, intptr_t value);
    // Marks a control (by id) with a request id.
    void MarkControl(int32_t controlId, const NetGuid& guid);
    void ClearMarks(const NetGuid& guid);
    bool IsMarked(int32_t controlId) const;
    void LeaveLobbyToMainMenu();
    // Counts the delayed row edits down; an edit at 0 or below is sent.
    void StepDelayedEdits(float seconds);
    int32_t ControlWindow(int32_t id) const { return Control(id); }
    int32_t RowControlWindow(int32_t row, int32_t id) const { return RowControl(rows[row], id); }

    // The current lobby screen (null when none is open).
    static NetMissionLobbyInterface* Current();

    CDynamicArray<ZPUID> windows;
    LobbyPlayerRow rows[kLobbyRowCount];
    std::vector<PendingControlMark> marks;
    std::vector<DelayedRowEdit> edits;
    float scroll = 0.f;
    NetGuid mapRequest{};
    int32_t mapRequestIndex = -1;
    bool refreshNeeded = false;
    uint32_t changedColour = 0x80808080u;
    uint32_t chatSystemColour = 0x80000000u;
    CString aiAvatar;
    CString noAvatar;
    // The rows' order of the last refresh (indexes into the set-up's sides).
    std::vector<int32_t> rowOrder;
    // Window indexes of the screen controls by id 1000 .. 1020.
    int32_t controls[21] = {};

protected:
    int32_t Control(int32_t id) const;
    int32_t RowControl(const LobbyPlayerRow& row, int32_t id) const;
    void FillOptionLists();
    void FillPlayerRow(int32_t row, const LobbySide* side);
    void LayoutPlayerRows();
    void SelectListRow(int32_t controlId, int32_t row);
    void AddChatLine(const uint8_t* message);
    void OnListChanged(int32_t controlId, int32_t row);
    int32_t RowOfWindow(int32_t window, int32_t& controlId) const;
};

class HotseatLobbyInterface final : public NetMissionLobbyInterface
{
public:
    void Update() override;
    void FillMapList() override;
    const MapCatalogueList& GetMapList() override { return maps; }
    LobbyGameSetup& GetGameSetup() override { return setup; }
    bool CanEditControl(int32_t controlId, const LobbyPlayerRow* row) override;
    void SelectMap(int32_t index) override;
    void SetTimeOption(int32_t control, float seconds) override;
    void SetBattleDuration(int32_t rounds) override;
    void SetDifficulty(int32_t level) override;
    void SetNeutralsControl(bool on) override;
    void OnRowValueChanged(int32_t row, int32_t control, int32_t value, int32_t value2) override;
    void OnReadyClicked() override;
    void OnLeaveClicked() override;
    bool IsSideSelectable(const std::string& key, const LobbySide& side) override;
    bool IsRowReady(const LobbySide&) override { return true; }
    void UpdateReadyButton() override;
    bool AllowsUnlimitedTimes() override { return true; }

    int32_t HumanSides() const;

    LobbyGameSetup setup;
    MapCatalogueList maps;
};

class NetLoadMissionLobbyInterface final : public NetMissionLobbyInterface
{
public:
    void FillMapList() override;
    const MapCatalogueList& GetMapList() override;
    void OnMapRequestAcknowledged(int32_t index) override;
    void SelectMap(int32_t index) override;
    int32_t GetForcedMapIndex() override { return chosen; }
    void UpdateMapPicture() override;

    bool owner = false;
    int32_t chosen = -1;
    MapCatalogueList saveMaps;
    std::vector<LobbySavedGame> saves;
};

// The common part of the three boxes: the continue box layout with its
// caption, text, button and picture.
class LobbyBoxInterface : public GMMRV_INTERFACE
{
public:
    LobbyBoxInterface() { windowList = &windows; }
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    virtual void OnButton() {}

    CDynamicArray<ZPUID> windows;
    CString shownText;

protected:
    bool OpenBox(const char* captionId, const char* buttonId, bool showButton);
    void SetBoxText(const std::string& text);
    void ShowButton(bool show);
    void FitText();
    // The button waits for a request (wait message 124 with 1).
    void WaitButton();
};

class StartingGameBoxInterface final : public LobbyBoxInterface
{
public:
    bool Open() override;
    void Update() override;
    void OnButton() override;
};

class DownloadingModBoxInterface final : public LobbyBoxInterface
{
public:
    bool Open() override;
    void Update() override;
    void OnButton() override;
};

class WaitPlayerBoxInterface final : public LobbyBoxInterface
{
public:
    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnMessage(MESSAGE& message) override;
    void OnButton() override;
    bool RefreshText();

    bool buttonShown = false;

private:
    bool m_cameraHeld = false;
};

// The texts of the boxes (tests and the tool read them without drawing).
std::string StartCountdownText(int32_t seconds);
std::string ModDownloadText(uint32_t expected, uint32_t received);
std::string WaitPlayersText(const std::string& names, int32_t seconds);
