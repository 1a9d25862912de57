#pragma once
// The line layout of the game's info panels (the item, map-object, stat,
// skill and effect tooltips and the item-received box): every possible line
// has its place in the panel's layout; LayoutInfoLines writes the texts,
// grows each line to its wrapped text, hides the empty lines and moves the
// lines below so that the panel has no gaps. The caller then resizes the
// panel by the returned height change and places it with PlaceRectAt.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <Headers/igui.h>

#include <cstdint>
#include <vector>

// One line of a panel. The out rectangle is written by the layout: where the
// caption window ended up, relative to the panel's top-left corner.
struct MRVSKILL;

struct InfoLine
{
    int32_t captionId = 0;
    int32_t textId = 0;
    // 0 for a line without a state icon.
    int32_t stateId = 0;
    // Empty: the line is hidden.
    CString text;
    int32_t value = 0;
    RECT out{};
    // Set by the layout when the line was laid out (both its windows exist).
    bool laidOut = false;
    bool shown = false;
};

// The text window message that fits a text window's height to its text, and
// the state icon's message that selects its state.
constexpr uint32_t kWindowFitText = 9002;
constexpr uint32_t kWindowSelectState = 18006;

// Lays the lines out in the window list (its first window is the panel);
// answers the panel's height change. An empty list gives 0 and changes
// nothing.
int32_t LayoutInfoLines(CDynamicArray<ZPUID>& windows, InfoLine* lines, int32_t count);

// The rectangle moved to the point, keeping its size, then kept inside the
// screen: 2 units left of the right edge, 4 above the bottom, the left and
// top corrections last.
RECT PlaceRectAt(POINT at, const RECT& rect, const RECT& screen);
// The same inside the GUI's screen rectangle.
RECT PlaceRectAt(POINT at, const RECT& rect);

// Moves the window so that its right edge is 8 units left of the panel's.
void AlignRightEdge(CDynamicArray<ZPUID>& windows, int32_t windowId, int32_t panelId);

// The cursor position plus (32, 32).
POINT GetTooltipAnchor();

// The usual end of a tooltip's fill: the panel (first window) grown by the
// height change, placed at the tooltip anchor and made active. Answers the
// panel's new rectangle.
RECT PlaceInfoPanel(CDynamicArray<ZPUID>& windows, int32_t heightChange);

// Shows the second skill tooltip ("SkillInfo2") and sends it "pnr": the
// skill, the unit (the null id without one) and the rectangle, in screen
// coordinates, it places itself from. Nothing without a skill or a core.
void ShowSecondSkillTooltip(const MRVSKILL* skill, const ZPUID& unitId, const RECT& at);

// The lines an info screen laid out last, for the tools: the screens that
// lay lines out keep theirs here by screen name.
struct InfoPanelRecord
{
    CString screen;
    std::vector<InfoLine> lines;
};
void RecordInfoLines(const char* screen, const InfoLine* lines, int32_t count);
// Null when the screen laid out nothing yet.
const InfoPanelRecord* FindInfoLines(const char* screen);
void ClearInfoLines(const char* screen);
