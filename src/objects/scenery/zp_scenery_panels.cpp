// The editor pages of the grass field, the road strip and the road junction:
// what each page shows and what each control does. Controls are found by id
// through the panel; labels and places in the layouts are free to change.
//
// Grass (scrollgrass.rs, scrollgrassbrush.rs): the field's drawing values,
// the atlas and model, the grid step, the two grid-corner clicks, the ground
// pick and the paint / erase brush. Road (scrollroad.rs): the edit mode
// (add, move, widen) and the width given to new or widened points. Junction
// (scrollroadfork.rs): which arm waits for a road to be clicked.
#include "objects/scenery/zp_go_grass.h"
#include "objects/scenery/zp_go_road.h"
#include "objects/scenery/zp_go_roadfork.h"
#include "objects/scenery/zp_scenery_edit.h"

#include "geometry/zp_go_fields.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Named apart from the other scenery files' helpers, which share a unity
// batch with these.
namespace scenery_panel {

constexpr uint32_t kMsgSetCheck = 4002;
constexpr uint32_t kMsgFindControl = 9402;
constexpr int32_t kEventClicked = 2;
constexpr int32_t kEventText = 15;

// The most items one brush click may try to place (ten attempts each).
constexpr uint32_t kBrushCountMax = 100000;
// The largest atlas side and sorting passes a frame the panel accepts.
constexpr float kAtlasSideMax = 64.0f;
constexpr uint32_t kSortPassesMax = 1000;

int32_t Control(int32_t panel, int32_t id)
{
    if (!g_gui || panel < 0)
        return -1;
    return int32_t(g_gui->SendMessageByIndex(panel, kMsgFindControl, id, 0));
}

void SetText(int32_t panel, int32_t id, const char* text)
{
    const int32_t control = Control(panel, id);
    if (control >= 0)
        g_gui->SetTextByIndex(control, text ? text : "");
}

void SetReal(int32_t panel, int32_t id, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", double(value));
    SetText(panel, id, text);
}

void SetCheck(int32_t panel, int32_t id, bool on)
{
    const int32_t control = Control(panel, id);
    if (control >= 0)
        g_gui->SendMessageByIndex(control, kMsgSetCheck, on ? 1 : 0, 0);
}

std::string WindowText(int32_t window)
{
    char text[1024] = {};
    if (g_gui && window >= 0)
        g_gui->GetTextBufferByIndex(window, text, int32_t(sizeof text) - 1);
    return text;
}

// A whole number from 0 to most typed into a control; false (and a log line)
// for anything else.
bool ReadCount(const std::string& text, uint32_t most, uint32_t& out)
{
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || *end != 0 || v < 0 || v > (long long)most)
    {
        LogWarning("scenery panel: \"%s\" is no whole number from 0 to %u", text.c_str(), most);
        return false;
    }
    out = uint32_t(v);
    return true;
}

// A finite number typed into a control, above 0 when positive is set (at
// least 0 otherwise); false and a log line for anything else.
bool ReadReal(const std::string& text, bool positive, float& out)
{
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != 0 || !std::isfinite(v) || v < 0.0f || (positive && v == 0.0f))
    {
        LogWarning("scenery panel: \"%s\" is no number %s 0", text.c_str(), positive ? "above" : "from");
        return false;
    }
    out = v;
    return true;
}

// The road linked to an arm while the kernel still holds it.
ZPGoRoad* LinkedRoad(const ZPUID& id)
{
    if (id.IsNull() || (g_kernel && !g_kernel->IsObjectValid(id)))
        return nullptr;
    return RoadFromUid(id);
}

} // namespace scenery_panel

namespace sp = scenery_panel;

// ---------------------------------------------------------------------------
// Grass field

void ZPGoGrass::FillEditorPanel(int32_t panel)
{
    m_panel = panel;
    m_panelBusy = true;
    // The field's values; the file names show as they stand.
    if (panel >= 0)
        FillGoFieldControls(Fields(), *this, panel);
    sp::SetText(panel, GRASS_ID_TEXTURE, grassTex.GetText());
    sp::SetText(panel, GRASS_ID_MODEL, grassModel.GetText());
    sp::SetCheck(panel, GRASS_ID_CORNERS, gridCornerMode != 0);
    sp::SetCheck(panel, GRASS_ID_TARGET, selectingTarget);
    char line[160];
    if (gridCornerMode == 1)
        std::snprintf(line, sizeof line, "Click the first grid corner");
    else if (gridCornerMode == 2)
        std::snprintf(line, sizeof line, "Click the second grid corner");
    else if (selectingTarget)
        std::snprintf(line, sizeof line, "Click the ground");
    else
        std::snprintf(line, sizeof line, "Grid %u x %u, %zu items%s", gridSizeX, gridSizeZ, m_records.size(),
                      target.IsNull() ? ", no ground" : "");
    sp::SetText(panel, GRASS_ID_STATE, line);
    // The brush page.
    sp::SetCheck(panel, GRASS_ID_PAINT, brushMode == 1);
    sp::SetCheck(panel, GRASS_ID_ERASE, brushMode == 2);
    m_panelBusy = false;
}

void ZPGoGrass::UpdateEditorSelection()
{
    SceneryEditHost::Get().SetSelectionEnabled(brushMode == 0 && gridCornerMode == 0 && !selectingTarget);
}

bool ZPGoGrass::OnEditorEvent(int32_t event, int32_t window, int32_t id, int32_t value)
{
    if (m_panelBusy)
        return false;
    if (event == sp::kEventClicked)
    {
        const bool ticked = value != 0;
        // The field's check boxes, then the editor modes.
        if (!OnGoFieldEvent(Fields(), *this, event, window, id, value))
        {
            switch (id)
            {
            case GRASS_ID_CORNERS:
                // The next two clicks set the corners; the first one already
                // drops every item.
                gridCornerMode = ticked ? 1 : 0;
                if (ticked)
                    selectingTarget = false;
                break;
            case GRASS_ID_TARGET:
                selectingTarget = ticked;
                if (ticked)
                    gridCornerMode = 0;
                break;
            case GRASS_ID_PAINT:
                if (ticked)
                    brushMode = 1;
                else if (brushMode == 1)
                    brushMode = 0;
                break;
            case GRASS_ID_ERASE:
                if (ticked)
                    brushMode = 2;
                else if (brushMode == 2)
                    brushMode = 0;
                break;
            default: return false;
            }
        }
        UpdateEditorSelection();
        // Paint and erase, corners and ground exclude each other: show it.
        if (m_panel >= 0)
            FillEditorPanel(m_panel);
        return false;
    }
    if (event != sp::kEventText)
        return false;
    const std::string text = sp::WindowText(window);
    uint32_t u = 0;
    float f = 0.0f;
    bool refused = false;
    switch (id)
    {
    case GRASS_ID_MAXDIST:
        if (!(refused = !sp::ReadReal(text, false, f)))
            maxDist = f;
        break;
    case GRASS_ID_POLYSIZE:
        if (!(refused = !sp::ReadReal(text, true, f)))
        {
            polySize = f;
            FillVertexBuffer();
        }
        break;
    case GRASS_ID_ATLAS:
        refused = !sp::ReadReal(text, true, f) || f < 1.0f || f > sp::kAtlasSideMax;
        if (!refused)
        {
            spriteInTexture = f;
            FillVertexBuffer();
        }
        break;
    case GRASS_ID_SORTEDLEVEL:
        if (!(refused = !sp::ReadCount(text, sp::kSortPassesMax, u)))
            sortedLevel = u;
        break;
    case GRASS_ID_TEXTURE: SetGrassTexture(text.empty() ? nullptr : text.c_str()); break;
    case GRASS_ID_MODEL: SetGrassModel(text.empty() ? nullptr : text.c_str()); break;
    case GRASS_ID_GRIDSTEP:
        // Takes effect with the next pair of corner clicks.
        if (!(refused = !sp::ReadReal(text, true, f)))
            gridStep = f;
        break;
    case GRASS_ID_RADIUS:
        if (!(refused = !sp::ReadReal(text, false, f)))
            brushRadius = f;
        break;
    case GRASS_ID_BRUSHMIN:
        refused = !sp::ReadCount(text, sp::kBrushCountMax, u) || u > brushMax;
        if (!refused)
            brushMin = u;
        break;
    case GRASS_ID_BRUSHMAX:
        refused = !sp::ReadCount(text, sp::kBrushCountMax, u) || u < brushMin;
        if (!refused)
            brushMax = u;
        break;
    default: return false;
    }
    // A refused value shows the one kept.
    if (refused && m_panel >= 0)
        FillEditorPanel(m_panel);
    return false;
}

// The end of a corner pair or a ground pick: the page shows the new state and
// the editor selects again unless the brush is on.
void ZPGoGrass::EditorModeDone()
{
    UpdateEditorSelection();
    SceneryEditHost::Get().RefreshEditor();
}

// ---------------------------------------------------------------------------
// Road strip

void ZPGoRoad::FillEditorPanel(int32_t panel)
{
    m_panel = panel;
    m_panelBusy = true;
    sp::SetCheck(panel, ROAD_ID_ADD, editMode == ROAD_EDIT_ADD);
    sp::SetCheck(panel, ROAD_ID_MOVE, editMode == ROAD_EDIT_MOVE);
    sp::SetCheck(panel, ROAD_ID_WIDTH, editMode == ROAD_EDIT_WIDTH);
    sp::SetReal(panel, ROAD_ID_CURRENT_WIDTH, currentWidth);
    sp::SetText(panel, ROAD_ID_TEXTURE, m_textureName.GetText());
    char line[96];
    std::snprintf(line, sizeof line, "%zu points, %d triangles", m_controlPoints.size(), m_triangleCount);
    sp::SetText(panel, ROAD_ID_STATE, line);
    m_panelBusy = false;
}

bool ZPGoRoad::OnEditorEvent(int32_t event, int32_t window, int32_t id, int32_t value)
{
    if (m_panelBusy)
        return false;
    if (event == sp::kEventClicked)
    {
        const bool ticked = value != 0;
        int32_t mode = -1;
        switch (id)
        {
        case ROAD_ID_ADD: mode = ROAD_EDIT_ADD; break;
        case ROAD_ID_MOVE: mode = ROAD_EDIT_MOVE; break;
        case ROAD_ID_WIDTH: mode = ROAD_EDIT_WIDTH; break;
        case ROAD_ID_REBUILD: Rebuild(false); break;
        default: return false;
        }
        if (mode >= 0)
        {
            if (ticked)
                editMode = mode;
            else if (editMode == mode)
                editMode = ROAD_EDIT_NONE;
            // Process hands the selection back while no mode is on.
            SceneryEditHost::Get().SetSelectionEnabled(editMode == ROAD_EDIT_NONE);
        }
        if (m_panel >= 0)
            FillEditorPanel(m_panel);
        return false;
    }
    if (event != sp::kEventText)
        return false;
    const std::string text = sp::WindowText(window);
    float f = 0.0f;
    switch (id)
    {
    case ROAD_ID_CURRENT_WIDTH:
        if (sp::ReadReal(text, true, f))
            currentWidth = f;
        else if (m_panel >= 0)
            FillEditorPanel(m_panel);
        break;
    case ROAD_ID_TEXTURE: SetTexture(text.empty() ? nullptr : text.c_str()); break;
    default: break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Road junction

void ZPGoRoadFork::FillEditorPanel(int32_t panel)
{
    m_panel = panel;
    m_panelBusy = true;
    for (int32_t arm = 1; arm <= ROADFORK_ARMS; ++arm)
    {
        sp::SetCheck(panel, ROADFORK_ID_ARM + arm - 1, linkingArm == arm);
        char line[160];
        ZPGoRoad* road = sp::LinkedRoad(armRoads[arm - 1]);
        if (!road)
            std::snprintf(line, sizeof line, "Arm %d: no road", arm);
        else
        {
            const char* name = road->name.GetText();
            std::snprintf(line, sizeof line, "Arm %d: %s, %s point", arm, name && *name ? name : "(road)",
                          armEnds[arm - 1] == ROADFORK_LAST ? "last" : "first");
        }
        sp::SetText(panel, ROADFORK_ID_ARM_TEXT + arm - 1, line);
    }
    char state[64];
    if (linkingArm >= 1 && linkingArm <= ROADFORK_ARMS)
        std::snprintf(state, sizeof state, "Arm %d waits: click a road", linkingArm);
    else
        std::snprintf(state, sizeof state, "No arm waits");
    sp::SetText(panel, ROADFORK_ID_STATE, state);
    m_panelBusy = false;
}

bool ZPGoRoadFork::OnEditorEvent(int32_t event, int32_t /*window*/, int32_t id, int32_t value)
{
    if (m_panelBusy || event != sp::kEventClicked)
        return false;
    if (id >= ROADFORK_ID_ARM && id < ROADFORK_ID_ARM + ROADFORK_ARMS)
    {
        const int32_t arm = id - ROADFORK_ID_ARM + 1;
        if (value != 0)
            linkingArm = arm;
        else if (linkingArm == arm)
            linkingArm = 0;
    }
    else if (id == ROADFORK_ID_CANCEL)
        linkingArm = 0;
    else if (id == ROADFORK_ID_REBUILD)
        Rebuild();
    else
        return false;
    SceneryEditHost::Get().SetSelectionEnabled(linkingArm == 0);
    if (m_panel >= 0)
        FillEditorPanel(m_panel);
    return false;
}
