#pragma once
// The battle HUD ("ArenaInterface"): the bottom pane with one panel per unit
// of the battle (living units in turn order, the acting one first and
// enlarged, or the fallen units), the preview of the unit under the cursor,
// the hint line, the six-line battle log, the option toggles and the turn
// clocks. The life cycle, events and per-frame update live in
// gmMRVArenaInterface.cpp, the panels in gmMRVArenaPanels.cpp, the preview
// in gmMRVArenaPreview.cpp.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <Headers/igui.h>

#include <cstdint>
#include <functional>
#include <vector>

class MRVUNIT;

namespace ScreenSettings {
extern int32_t ArenaCurrentUnitColor;
extern int32_t ArenaAllyUnitColor;
extern int32_t ArenaEnemyUnitColor;
} // namespace ScreenSettings

// One unit's panel in the bottom pane.
struct ArenaUnitPanel
{
    ZPUID unit;
    ZPUID window;
    bool active = false;
    bool fallen = false;
    RECT target{0, 0, 0, 0};
    RECT current{0, 0, 0, 0};
    // 0 at rest, 1 sliding, 2 cross-fading.
    int32_t motion = 0;
    float time = 0.0f;
    int32_t order = 0;
    int32_t turnCounter = -1;
};

// The slots of both groups, relative to nothing: the caller offsets them.
struct ArenaPanelSlots
{
    std::vector<RECT> living;
    std::vector<RECT> fallen;
    double overlap = 1.0;
};

// One frame of a panel's cross-fade: the opacity byte to send, and whether
// the panel jumps to its target in this frame.
struct ArenaCrossFadeStep
{
    int32_t opacity = 255;
    bool jump = false;
    bool done = false;
};

// What the mouse cursor over the battle depends on, gathered each frame.
struct ArenaCursorQuery
{
    // The viewing side is a human one (else the cursor is the normal one).
    bool human = true;
    int32_t targetMode = 0;
    bool hasActive = false;
    // The active unit's top state is flagged busy; it has no movement left.
    bool activeBusy = false;
    bool noMovement = false;
    bool overGui = false;
    int32_t hex = -1;
    bool selectKey = false;
    // The active unit can reach the hex; it is a healer.
    bool canReach = false;
    bool healer = false;
    bool unitUnder = false;
    bool bannerUnder = false;
    // The unit under the cursor is alive, and of the active unit's side.
    bool underAlive = false;
    bool underSameSide = false;
    // The used item or the selected skill may be used on the unit under
    // the cursor; the skill finds targets at the hex.
    bool canTarget = false;
    bool targetsAtHex = false;
    bool hexFree = false;
    bool canActAtHex = false;
};

// A unit as the battle's highlights see it (a null id: no such unit).
struct ArenaHighlightUnit
{
    ZPUID id;
    // Its side is played on this machine.
    bool local = false;
    bool removed = false;
    // It has hit points.
    bool alive = false;
};

// What the outlines of the battle's units depend on, gathered each frame.
struct ArenaHighlightQuery
{
    // The battle runs unseen: nothing is outlined.
    bool hidden = false;
    bool overGui = false;
    // The viewing side is a human one.
    bool viewerHuman = false;
    ArenaHighlightUnit active;
    ArenaHighlightUnit hovered;
    ArenaHighlightUnit cover;
    // The core's arena option bits (0x20 the turn held for a cover decision,
    // 0x100 a cover candidate offered).
    uint32_t optionBits = 0;
};

// The three outline colours (ARGB).
struct ArenaHighlightColours
{
    uint32_t current = 0;
    uint32_t ally = 0;
    uint32_t enemy = 0;
};

// One unit to outline in this frame.
struct ArenaHighlight
{
    ZPUID unit;
    uint32_t colour = 0;
};

struct SkillButtonPlace
{
    int32_t x = 0;
    int32_t y = 0;
    const char* hotKey = nullptr;
};

class GMMRV_ARENA_INTERFACE final : public GMMRV_INTERFACE
{
public:
    static constexpr int32_t kLogLines = 6;
    static constexpr int32_t kBasePanelWidth = 64;
    static constexpr int32_t kBasePanelHeight = 128;

    GMMRV_ARENA_INTERFACE() { windowList = &windows; }
    ~GMMRV_ARENA_INTERFACE() override;

    bool Init() override;
    bool Open() override;
    void Close() override;
    void Shutdown() override;
    void Update() override;
    // The mouse over a window of the HUD or over another screen's window:
    // the field under it takes no click. The preview, the battle log and the
    // hint line only show text over the field and do not count.
    bool IsMouseOver() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    void ShowHint(const char* text);
    void AddLogLine(const char* text);

    // --- Unit panels (gmMRVArenaPanels.cpp) ---
    void RebuildUnitPanels();
    void UpdateUnitPanels();
    void SetBottomPane();
    void LayOutSlots();
    void StepPanels();
    void SlidePanels(float dt);
    void OrderPanels();
    void DestroyPanels();
    bool IsCoveredByScreen() const;
    // The panel of a unit, -1 for none.
    int32_t FindPanel(const ZPUID& unit) const;

    // --- Preview (gmMRVArenaPreview.cpp) ---
    void BuildPreview(int32_t hex, const ZPUID& unit);
    void ClearPreview();

    // --- The rules, free of windows ---
    // The panel slots for L living and F fallen units, an available width A
    // (200 or more, else the template's width), the template's top-left
    // corner and width and the pane switch's left edge.
    static ArenaPanelSlots ComputeSlots(int32_t living, int32_t fallen, int32_t available, int32_t templateX,
                                        int32_t templateY, int32_t templateWidth, int32_t switchLeft);
    // The rectangle of a slide at time t of duration d: linear from the
    // current to the target, truncated; a duration of 0 (or t >= d) gives
    // the target.
    static RECT SlideRect(const RECT& current, const RECT& target, float time, float duration);
    // The cross-fade at time t (before the frame) with the frame step dt.
    static ArenaCrossFadeStep CrossFade(float time, float dt);
    // The log after adding a line to at most six.
    static void PushLog(CDynamicArray<CString>& lines, const char* text);
    // The log text: newest line last, lines joined by line breaks, as many
    // from the newest back as keep the height within the limit, measured
    // by the function given (the text's height).
    static CString ComposeLog(const CDynamicArray<CString>& lines, int32_t limit,
                              const std::function<int32_t(const char*)>& measure);
    // The hint fade after dt seconds of game time.
    static float FadeHint(float fade, float dt) { return fade - 0.3f * dt > 0.0f ? fade - 0.3f * dt : 0.0f; }
    // Whether the pass key passes: this machine's turn, the key pressed in
    // this frame, the chat closed, and no edit window holding the keyboard.
    static bool PassKeyPasses(bool localTurn, int32_t keyState, bool chatOpen, bool editFocused);
    // The preview's power-node line: "sn_range" before "sn_melee" before
    // "sn_magic"; null when the hex lies in none.
    static const char* PowerNodeLine(const std::function<bool(const char*)>& inZone);
    // Whether an attack kind (0 melee, 1 magic, 2 ranged, 3 melee or ranged)
    // is strengthened by the zones the hex lies in.
    static bool AttackKindInZone(int32_t kind, const std::function<bool(const char*)>& inZone);

    // --- Skill bar and unit actions (gmMRVArenaSkillBar.cpp) ---
    static constexpr int32_t kSkillButtonBase = 7000;
    // Button n of the bar: columns of 8 growing upwards from (32, 705), or
    // from (32, 641) when a further unit acts in this round.
    static SkillButtonPlace PlaceSkillButton(int32_t n, bool nextUnitActs);
    // The skill filter of the bar: battle skills, ready ones unless all
    // battle skills are shown.
    static uint32_t SkillFilter(bool allBattleSkills);
    // Moving (walk state with states on the stack) or attacking.
    static bool IsInMotion(const MRVUNIT& unit);
    static int32_t ChooseCursor(const ArenaCursorQuery& query);
    // The units outlined in this frame, in the order asked: the unit under
    // the cursor and the active unit (not over the GUI), then the cover unit
    // and the active unit while a cover is held or offered.
    static std::vector<ArenaHighlight> ChooseHighlights(const ArenaHighlightQuery& query,
                                                        const ArenaHighlightColours& colours);
    // The bar for a unit (the null id for none); nothing is rebuilt while
    // the same unit keeps the same skill list.
    void BuildSkillBar(const ZPUID& unit);
    // Every frame with the core's option bits, and with 0 at close.
    void UpdateActionButtons(uint32_t optionBits);
    bool IsSkillUseAllowed() const;
    // The acting unit is played here by hand: not by the computer, not
    // unseen.
    bool IsActionByHandAllowed() const;
    bool IsItemUseAllowed() const;
    bool IsRetreatAllowed() const;
    void OnSkillButton(int32_t n);
    // The skill tooltip of button n (the right button on it).
    void ShowSkillInfo(int32_t n);
    void Pass();
    void EndActivity();
    void Retreat();
    // Starts (true, with an item name or none) or cancels (false) an item
    // use.
    void StartItemUse(bool use, const char* itemName);
    void OpenInventory();
    void OnUnitPanelClick(int32_t panel);
    void UpdateCursor();
    const ZPUID& GetSkillBarUnit() const { return skillBarUnit; }
    const CDynamicArray<int32_t>& GetSkillIndexes() const { return skillIndexes; }
    const CDynamicArray<ZPUID>& GetSkillButtons() const { return skillButtons; }
    bool IsItemUse() const { return itemUse; }
    void SetAllBattleSkills(bool on) { allBattleSkills = on; }

    // --- State the tools and tests read ---
    const CDynamicArray<ArenaUnitPanel>& GetPanels() const { return panels; }
    const CDynamicArray<CString>& GetLog() const { return logLines; }
    const CString& GetLogText() const { return logText; }
    float GetHintFade() const { return hintFade; }
    const CString& GetHintText() const { return hintText; }
    const CDynamicArray<ZPUID>& GetPreviewLines() const { return previewLines; }
    bool ShowsFallen() const { return paneFallen; }
    int32_t GetDividerX() const { return dividerX; }
    int32_t GetMarkedPanel() const { return markedPanel; }
    // The battle runs unseen or hidden here: the HUD only keeps its
    // buttons' states.
    static bool IsHiddenMode();
    // Whether the bottom pane follows the target mode to the fallen units:
    // 0, 3 and 5 want the living units, 4 the fallen ones, 1 the fallen ones
    // for an item in use that brings units back, 2 (and 1 otherwise) the
    // group it started from.
    static bool WantsFallenPane(int32_t targetMode, bool start, bool usableItem);
    // The battle's present units (removed ones left out), in the arena's
    // list order.
    static void CollectBattleUnits(CDynamicArray<ZPUID>& out);

    float slideDuration = 1.0f;

private:
    ZPUID Control(int32_t id) const;
    void ShowControl(int32_t id, bool show);
    bool IsToggleOn(int32_t id) const;
    void SetToggle(int32_t id, bool on);
    // The automatic-battle button (1006) clicked.
    void ToggleAutoBattle();
    // The hidden-battle button (1010): the battle runs unseen, or is shown
    // again; refused in a network game.
    void ToggleHiddenBattle();
    void EnableControl(int32_t id, bool enable);
    void BindLayout();
    void UpdateClock();
    void HoverScene();
    void UpdateHiddenModeButtons();
    void UpdateRetreatButton();
    void UpdateRightButton();
    void FollowPane();
    // The outlines of the active unit, the unit under the cursor and the
    // cover unit, asked of the scene for this frame (gmMRVArenaHighlights.cpp).
    void HighlightUnits(bool overGui);
    void RunPanelFrame(float dt);
    int32_t InputState(int32_t action) const;
    void ComposeLogWindow();
    void ClearTransient();

    CDynamicArray<ZPUID> windows;
    CDynamicArray<ZPUID> previewLines;
    CDynamicArray<ArenaUnitPanel> panels;
    ArenaPanelSlots slots;
    ZPUID templateWindow;
    ZPUID switchWindow;
    ZPUID frameWindow;
    ZPUID logWindow;
    ZPUID hintWindow;
    ZPUID previewFrame;
    ZPUID hoveredPanelWindow;
    ZPUID hoveredPanelUnit;
    int32_t dividerWindow = -1;
    int32_t dividerTarget = -1;
    int32_t dividerX = -1;
    float dividerTime = 0.0f;
    ZPUID unitUnderCursor;
    ZPUID previewUnit;
    ZPUID previewActive;
    int32_t previewHex = -1;
    int32_t markedPanel = -1;
    int32_t rmbAction = -1;
    int32_t passAction = -1;
    int32_t chatAction = -1;
    CDynamicArray<CString> logLines;
    CString logText;
    CString hintText;
    // The item of the arena banner under the cursor (this frame's hover).
    CString bannerItem;
    float hintFade = 0.0f;
    bool previewSelected = false;
    bool panePress = false;
    bool paneFallen = false;
    bool optionsPanel = false;
    bool allBattleSkills = false;
    uint8_t savedCameraLock = 0;
    bool inPanelFrame = false;
    ZPUID lastActive;
    int32_t lastTargetMode = -1;
    // The skill bar: its unit (kept by id and resolved each frame), the
    // version of that unit's skill list, the skill of every button and the
    // buttons' windows.
    void DestroySkillButtons();
    void ShowRefusal(const MRVUNIT& unit, const char* textId, const char* fallback);
    bool IsLocalTurnUnit(const MRVUNIT* unit) const;
    ZPUID skillBarUnit;
    int32_t skillBarVersion = -1;
    CDynamicArray<int32_t> skillIndexes;
    CDynamicArray<ZPUID> skillButtons;
    bool itemUse = false;
    CString pendingItem;
};
