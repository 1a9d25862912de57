// The sculpted terrain's editor pages: the values the panel shows, what each
// control does, the texture and stamp shelves and the macro list. Controls
// are found by id through the panel.
#include "zp_go_progressive_mesh.h"

#include "Headers/igui.h"
#include "geometry/zp_go_fields.h"
#include "kernel/zp_globals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>

namespace {

constexpr uint32_t kMsgClose = 3;
constexpr uint32_t kMsgNameShown = 60;
constexpr uint32_t kMsgListAdd = 1000;
constexpr uint32_t kMsgListSelected = 1002;
constexpr uint32_t kMsgListClear = 1008;
constexpr uint32_t kMsgListSelect = 1011;
constexpr uint32_t kMsgListItemText = 1012;
constexpr uint32_t kMsgListRefill = 1030;
constexpr uint32_t kMsgGetCheck = 4001;
constexpr uint32_t kMsgSetCheck = 4002;
constexpr uint32_t kMsgFindControl = 9402;
constexpr uint32_t kMsgShelfAdd = 10001;
constexpr uint32_t kMsgShelfLayout = 10008;

constexpr int32_t kEventClicked = 2;
constexpr int32_t kEventText = 15;
constexpr int32_t kEventShelf = 61;
constexpr int32_t kEventListA = 1023;
constexpr int32_t kEventListB = 1028;
constexpr int32_t kEventFile = 8000;

constexpr int32_t kTextureShelfFirst = 70000;
constexpr int32_t kStampShelfFirst = 71000;
constexpr int32_t kShelfItems = 999;

const char* const kPmsPages[] = {"system\\tools\\scrollpmeshinit.rs", "system\\tools\\scrollpmesh.rs",
                                 "system\\tools\\scrollpmeshlightmap.rs"};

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
        g_gui->SetTextByIndex(control, text);
}

void SetInt(int32_t panel, int32_t id, int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    SetText(panel, id, text);
}

void SetReal(int32_t panel, int32_t id, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.5f", double(value));
    SetText(panel, id, text);
}

void SetCheck(int32_t panel, int32_t id, bool on)
{
    const int32_t control = Control(panel, id);
    if (control >= 0)
        g_gui->SendMessageByIndex(control, kMsgSetCheck, on ? 1 : 0, 0);
}

bool GetCheck(int32_t panel, int32_t id)
{
    const int32_t control = Control(panel, id);
    return control >= 0 && g_gui->SendMessageByIndex(control, kMsgGetCheck, 0, 0) != 0;
}

std::string GetText(int32_t window)
{
    char text[1024] = {};
    if (g_gui && window >= 0)
        g_gui->GetTextBufferByIndex(window, text, int32_t(sizeof text) - 1);
    return text;
}

// A number typed into a control; false for an empty or unreadable text.
bool ReadUnsigned(const std::string& text, uint32_t& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || v <= 0 || v > 4096)
        return false;
    out = uint32_t(v);
    return true;
}

bool ReadReal(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || !(v == v))
        return false;
    out = v;
    return true;
}

} // namespace

const char* ZPProgressiveMesh::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kPmsPages);
}

namespace {

ZPProgressiveMesh& AsPanelMesh(ZPIGObject& object)
{
    return static_cast<ZPProgressiveMesh&>(object);
}

const ZPProgressiveMesh& AsPanelMesh(const ZPIGObject& object)
{
    return static_cast<const ZPProgressiveMesh&>(object);
}

// A box showing an unsigned value, set from a typed number in 1..4096.
template <class Get, class Set>
GoField CountBox(int32_t id, Get, Set)
{
    return GoValueField(0, nullptr, GoFieldKind::UInt)
        .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = int32_t(Get{}(AsPanelMesh(o))); })
        .Reads([](ZPIGObject& o, const GoValue& v) {
            uint32_t u = 0;
            if (ReadUnsigned(v.text.GetText(), u))
                Set{}(AsPanelMesh(o), u);
        })
        .Edit(id);
}

} // namespace

std::span<const GoField> ZPProgressiveMesh::PageFields()
{
    using M = ZPProgressiveMesh;
    static const GoField rows[] = {
        GoValueField(0, nullptr, GoFieldKind::UInt)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = int32_t(AsPanelMesh(o).levelCount); })
            .Edit(7001),
        GoValueField(0, nullptr, GoFieldKind::UInt)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = int32_t(AsPanelMesh(o).currentLevel); })
            .Edit(7004),
        CountBox(
            7029, [](const M& m) { return m.pendingGrid.blockCellsX; },
            [](M& m, uint32_t u) { m.pendingGrid.blockCellsX = u; }),
        CountBox(
            7030, [](const M& m) { return m.pendingGrid.blockCellsZ; },
            [](M& m, uint32_t u) { m.pendingGrid.blockCellsZ = u; }),
        CountBox(
            7033, [](const M& m) { return m.pendingGrid.blocksX; }, [](M& m, uint32_t u) { m.pendingGrid.blocksX = u; }),
        CountBox(
            7034, [](const M& m) { return m.pendingGrid.blocksZ; }, [](M& m, uint32_t u) { m.pendingGrid.blocksZ = u; }),
        CountBox(
            7044, [](const M& m) { return m.stampImageWidth; }, [](M& m, uint32_t u) { m.stampImageWidth = u; }),
        CountBox(
            7045, [](const M& m) { return m.stampImageHeight; }, [](M& m, uint32_t u) { m.stampImageHeight = u; }),
        GoValueField(0, nullptr, GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = AsPanelMesh(o).pendingGrid.cellSize; })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                float f = 0.0f;
                if (ReadReal(v.text.GetText(), f) && f > 0.0f)
                    AsPanelMesh(o).pendingGrid.cellSize = f;
            })
            .Edit(7031, "%.5f"),
        GoValueField(0, nullptr, GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = AsPanelMesh(o).heightScale; })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                float f = 0.0f;
                if (ReadReal(v.text.GetText(), f))
                    AsPanelMesh(o).heightScale = f;
            })
            .Edit(7039, "%.5f"),
        // The check boxes; a click on one is the page's own (see OnEditorEvent).
        GoMemberField<&M::sculptTool>(0, nullptr, GoFieldKind::Bool).Check(7005),
        GoMemberField<&M::stampTool>(0, nullptr, GoFieldKind::Bool).Check(7050),
        GoMemberField<&M::autoStitch>(0, nullptr, GoFieldKind::Bool).Check(7009),
        GoMemberField<&M::useChecker>(0, nullptr, GoFieldKind::Bool).Check(7010),
        GoMemberField<&M::autoRelaxUv>(0, nullptr, GoFieldKind::Bool).Check(7035),
        GoMemberField<&M::createProjector>(0, nullptr, GoFieldKind::Bool).Check(7042),
        GoMemberField<&M::createWater>(0, nullptr, GoFieldKind::Bool).Check(7066),
        GoMemberField<&M::sculptVertical>(0, nullptr, GoFieldKind::Bool).Check(7047),
        GoMemberField<&M::sculptExtraMode>(0, nullptr, GoFieldKind::Bool).Check(7036),
        GoMemberField<&M::lightmapEnabled>(0, nullptr, GoFieldKind::Bool).Check(7049),
        GoValueField(0, nullptr, GoFieldKind::Bool)
            .Gets([](const ZPIGObject& o, GoValue& v) {
                ZPProgressiveMesh& m = const_cast<ZPProgressiveMesh&>(AsPanelMesh(o));
                v.i[0] = m.currentTexture >= 0 && size_t(m.currentTexture) < m.textures.size() &&
                         m.GetTexturePaintLock(m.currentTexture);
            })
            .Check(7055),
    };
    return rows;
}

void ZPProgressiveMesh::FillEditorPanel(int32_t panel)
{
    editorPanel = panel;
    panelBusy = 1;
    for (const GoField& row : PageFields())
    {
        GoValue v;
        row.get(*this, v);
        if (row.control == GoControl::Check)
            SetCheck(panel, row.controlId, v.i[0] != 0);
        else if (row.kind == GoFieldKind::Float)
            SetReal(panel, row.controlId, v.f[0]);
        else
            SetInt(panel, row.controlId, uint32_t(v.i[0]));
    }
    const int32_t modes = Control(panel, 7063);
    if (modes >= 0)
    {
        g_gui->SendMessageByIndex(modes, kMsgListClear, 0, 0);
        for (const char* mode : {"max", "min", "add", "sub", "set"})
            g_gui->SendMessageByIndex(modes, kMsgListAdd, reinterpret_cast<intptr_t>(mode), 0);
        if (currentStamp >= 0 && size_t(currentStamp) < stamps.size())
            g_gui->SendMessageByIndex(modes, kMsgListSelect, stamps[size_t(currentStamp)]->deformMode, 0);
    }
    const int32_t stampButton = Control(panel, 7059);
    if (stampButton >= 0)
        g_gui->SendMessageByIndex(stampButton, kMsgNameShown, 1, 0);
    ShowTextureName(panel);
    SetBlocksShadowed((dwflags & 0x800000u) != 0);
    FillMacroList();
    panelBusy = 0;
}

void ZPProgressiveMesh::ShowTextureName(int32_t panel)
{
    if (currentTexture < 0 || size_t(currentTexture) >= textures.size())
        return;
    const int32_t control = Control(panel, 7012);
    if (control < 0)
        return;
    g_gui->SetTextByIndex(control, "");
    g_gui->SetTextByIndex(control, textures[size_t(currentTexture)]->file.GetText());
    g_gui->SendMessageByIndex(control, kMsgNameShown, 1, 0);
}

void ZPProgressiveMesh::ShowStampName()
{
    if (currentStamp < 0 || size_t(currentStamp) >= stamps.size())
        return;
    const int32_t control = Control(editorPanel, 7059);
    if (control < 0)
        return;
    g_gui->SetTextByIndex(control, "");
    g_gui->SetTextByIndex(control, stamps[size_t(currentStamp)]->icon.GetText());
    g_gui->SendMessageByIndex(control, kMsgNameShown, 1, 0);
}

namespace {

// A shelf of item windows beside a panel control: one item a name.
int32_t OpenShelf(int32_t panel, int32_t besideId, const std::vector<std::pair<std::string, std::string>>& items,
                  int32_t firstId)
{
    const int32_t beside = Control(panel, besideId);
    if (beside < 0)
        return -1;
    RECT rect{};
    g_gui->GetWindowRectByIndex(beside, &rect);
    const int32_t n = int32_t(items.size());
    const int32_t shelf = g_gui->CreateWindow("shelf", "Brushes", 2, 0, 0, n * 32 + 36, 36, -1);
    if (shelf < 0)
        return -1;
    const WindowCallback callback = g_gui->GetCallbackByIndex(panel);
    g_gui->SetCallbackByIndex(shelf, callback, 0);
    g_gui->MoveWindowByIndex(shelf, int32_t(rect.left) - n * 32 - 4, int32_t(rect.top));
    for (int32_t i = 0; i < n && i < kShelfItems; ++i)
    {
        const int32_t item = int32_t(g_gui->SendMessageByIndex(
            shelf, kMsgShelfAdd, reinterpret_cast<intptr_t>(items[size_t(i)].first.c_str()), firstId + i));
        if (item >= 0)
        {
            g_gui->SetTooltipByIndex(item, items[size_t(i)].second.c_str());
            g_gui->SetCallbackByIndex(item, callback, 0);
        }
    }
    g_gui->SendMessageByIndex(shelf, kMsgShelfLayout, 0, 0);
    return shelf;
}

} // namespace

void ZPProgressiveMesh::ToggleTextureShelf(bool open, int32_t panel)
{
    if (!g_gui)
        return;
    if (textureShelf >= 0)
    {
        g_gui->SendMessageByIndex(textureShelf, kMsgClose, 0, 0);
        textureShelf = -1;
    }
    if (!open)
        return;
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& t : textures)
        items.emplace_back(t->file.GetText(), t->file.GetText());
    textureShelf = OpenShelf(panel, 7012, items, kTextureShelfFirst);
}

void ZPProgressiveMesh::ToggleStampShelf(bool open)
{
    if (!g_gui)
        return;
    if (stampShelf >= 0)
    {
        g_gui->SendMessageByIndex(stampShelf, kMsgClose, 0, 0);
        stampShelf = -1;
    }
    if (!open)
        return;
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& s : stamps)
        items.emplace_back(s->icon.GetText(), s->file.GetText());
    stampShelf = OpenShelf(editorPanel, 7059, items, kStampShelfFirst);
}

void ZPProgressiveMesh::UpdateCellReadout(bool overGui)
{
    if (!debugPick || overGui)
        return;
    const int32_t cell = PickCellIndex(nullptr);
    if (cell == debugPickShown)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", cell);
    debugPickText = text;
    SetText(editorPanel, 7069, text);
    debugPickShown = cell;
}

void ZPProgressiveMesh::FillMacroList()
{
    const int32_t list = Control(editorPanel, 7019);
    if (list < 0)
        return;
    g_gui->SendMessageByIndex(list, kMsgListClear, 0, 0);
    g_gui->SendMessageByIndex(list, kMsgListRefill, 1, 0);
    for (const auto& macro : macros)
        g_gui->SendMessageByIndex(list, kMsgListAdd, reinterpret_cast<intptr_t>(macro->name.GetText()), 0);
    g_gui->SendMessageByIndex(list, kMsgListSelect, currentMacro, 0);
}

namespace {

// The ids whose buttons ask the editor for a file first.
bool AsksForFile(int32_t id)
{
    switch (id)
    {
    case 7006: case 7014: case 7022: case 7023: case 7024: case 7025: case 7026: case 7027: case 7037:
    case 7038: case 7040: case 7043: case 7053: case 7060: case 7062: case 7064: return true;
    default: return false;
    }
}

} // namespace

void ZPProgressiveMesh::UpdateSelectionMarker()
{
    selectionMarker = !sculptTool && !stampTool && !paintTool ? 1 : 0;
}

void ZPProgressiveMesh::SetStampTool(bool on, int32_t window)
{
    stampTool = on;
    UpdateSelectionMarker();
    if (on)
    {
        if (lmBufferStore.IsEmpty() || !ReadLightmapBufferFile(lmBufferStore.GetText()))
        {
            AllocLightmapBuffers(lightmapSize);
            FillLightmapBuffers(0xFFFFFFFFu);
        }
        CreateLightmapTextures(lightmapSize);
        UploadLightmaps();
    }
    else if (lmBufferStore.IsEmpty())
    {
        // The store's file is asked for; its answer writes the buffers.
        pendingRequest = 7054;
        pendingWindow = window;
        if (g_gui)
            g_gui->SetMessageHookTarget(this, 7054);
    }
    else
    {
        UnloadAllStampData();
        const CString store = lmBufferStore;
        WriteLightmapBufferFile(store.GetText());
        std::string base = store.GetText();
        const size_t dot = base.rfind('.');
        if (dot != std::string::npos)
            base.erase(dot);
        SaveLightmapTextures(base.c_str());
        ReleaseLightmapBuffers();
    }
}

bool ZPProgressiveMesh::OnEditorEvent(int32_t event, int32_t window, int32_t id, int32_t value)
{
    if (panelBusy || !g_gui)
        return false;
    const int32_t panel = editorPanel;
    const auto requestFile = [&](int32_t request) {
        pendingRequest = request;
        pendingWindow = window;
        g_gui->SetMessageHookTarget(this, request);
    };
    if (event == kEventClicked)
    {
        if (AsksForFile(id))
        {
            requestFile(id);
            return false;
        }
        if (id >= kTextureShelfFirst && id < kTextureShelfFirst + kShelfItems)
        {
            SetCurrentTexture(id - kTextureShelfFirst, panel);
            ShowTextureName(panel);
            ToggleTextureShelf(false, panel);
            return false;
        }
        if (id >= kStampShelfFirst && id < kStampShelfFirst + kShelfItems)
        {
            SetCurrentStamp(id - kStampShelfFirst);
            ShowStampName();
            ToggleStampShelf(false);
            return false;
        }
        // What a click on each button and check box does; ticked is the
        // box's new state.
        using Click = void (*)(ZPProgressiveMesh& m, int32_t panel, int32_t window, bool ticked);
        static const std::pair<int32_t, Click> kClicks[] = {
            {7000, [](ZPProgressiveMesh& m, int32_t, int32_t, bool) { m.AddLevel(); }},
            {7002,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool) {
                 if (m.currentLevel > 0)
                 {
                     const uint32_t level = m.currentLevel;
                     m.SetLevel(level - 1, true, true);
                     m.RelaxUvs();
                     m.SetLevel(level, true, true);
                 }
             }},
            {7003,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool) {
                 const uint32_t level = m.currentLevel;
                 if (m.SetLevel(level + 1, true, true))
                 {
                     m.RelaxUvs();
                     m.SetLevel(level, true, true);
                 }
             }},
            {7005,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool ticked) {
                 m.sculptTool = ticked;
                 m.UpdateSelectionMarker();
             }},
            {7007, [](ZPProgressiveMesh& m, int32_t, int32_t, bool) { m.LoadBrushImage(nullptr); }},
            {7009,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool ticked) {
                 m.autoStitch = ticked;
                 if (ticked)
                 {
                     m.StitchAllSeams();
                     for (auto& block : m.blocks)
                         block->FillMaskVertices();
                 }
             }},
            {7010,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool ticked) {
                 m.useChecker = ticked;
                 m.SetBlocksChecker(ticked);
             }},
            {7011,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool ticked) {
                 m.paintTool = ticked;
                 m.UpdateSelectionMarker();
             }},
            {7016, [](ZPProgressiveMesh& m, int32_t, int32_t, bool) { m.RemoveLevel(); }},
            {7017,
             [](ZPProgressiveMesh& m, int32_t panel, int32_t, bool) {
                 m.SetMacroRecording(GetCheck(panel, 7017));
             }},
            {7018,
             [](ZPProgressiveMesh& m, int32_t panel, int32_t, bool) {
                 if (m.macroRecording)
                     SetCheck(panel, 7018, false);
                 else
                     m.macroArmed = 1;
             }},
            {7021, [](ZPProgressiveMesh& m, int32_t, int32_t, bool) { m.DeleteMacro(m.currentMacro); }},
            {7032,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool) {
                 const auto& grid = m.pendingGrid;
                 m.InitGrid(grid.blocksX, grid.blocksZ, grid.blockCellsX, grid.blockCellsZ, grid.cellSize);
                 m.SetLevel(0, true, false);
                 if (m.textures.empty())
                     m.AddTexture("checker");
                 if (!m.textures.empty())
                     m.ApplyTextureToBlocks(m.textures[0]->file.GetText());
             }},
            {7035,
             [](ZPProgressiveMesh& m, int32_t panel, int32_t, bool) {
                 m.autoRelaxUv = GetCheck(panel, 7035);
                 if (m.autoRelaxUv)
                     m.RelaxUvs();
             }},
            {7036,
             [](ZPProgressiveMesh& m, int32_t panel, int32_t, bool) {
                 m.sculptExtraMode = GetCheck(panel, 7036);
             }},
            {7041, [](ZPProgressiveMesh& m, int32_t, int32_t, bool) { m.SetMultiLightmap(nullptr); }},
            {7042,
             [](ZPProgressiveMesh& m, int32_t panel, int32_t, bool) {
                 m.createProjector = GetCheck(panel, 7042);
                 if (m.createProjector)
                     m.CreateProjector();
             }},
            {7046,
             [](ZPProgressiveMesh& m, int32_t panel, int32_t, bool) {
                 m.SetShowCellMask(GetCheck(panel, 7046));
             }},
            {7047,
             [](ZPProgressiveMesh& m, int32_t panel, int32_t, bool) {
                 m.sculptVertical = GetCheck(panel, 7047);
             }},
            {7048,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool) {
                 const auto& grid = m.pendingGrid;
                 m.Regrid(grid.blocksX, grid.blocksZ, grid.blockCellsX, grid.blockCellsZ, grid.cellSize);
             }},
            {7049, [](ZPProgressiveMesh& m, int32_t, int32_t, bool ticked) { m.SetBlocksLightmapped(ticked); }},
            {7050, [](ZPProgressiveMesh& m, int32_t, int32_t window, bool ticked) { m.SetStampTool(ticked, window); }},
            {7055, [](ZPProgressiveMesh& m, int32_t, int32_t, bool ticked) { m.SetCurrentTexturePaintLock(ticked); }},
            {7056,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool) {
                 m.FillLightmapBuffers(0xFFFFFFFFu);
                 m.UploadLightmaps();
             }},
            {7057,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool) {
                 m.BakeLayerBlends();
                 m.UploadLightmaps();
             }},
            {7065,
             [](ZPProgressiveMesh& m, int32_t, int32_t, bool) {
                 m.ApplyTextureIndexToBlocks(m.GetCurrentTexture());
             }},
            {7066,
             [](ZPProgressiveMesh& m, int32_t panel, int32_t, bool) {
                 m.createWater = GetCheck(panel, 7066);
                 if (m.createWater)
                     m.CreateWater();
             }},
            {7067, [](ZPProgressiveMesh& m, int32_t, int32_t, bool) { m.ClassifySteepCells(0.25f); }},
            {7068, [](ZPProgressiveMesh& m, int32_t panel, int32_t, bool) { m.debugPick = GetCheck(panel, 7068); }},
        };
        for (const auto& [clickId, click] : kClicks)
            if (clickId == id)
            {
                click(*this, panel, window, value != 0);
                break;
            }
        return false;
    }
    if (event == kEventText)
    {
        const std::string text = GetText(window);
        if (text.empty())
            return false;
        // A box of the page's table takes the text as its row reads it.
        for (const GoField& row : PageFields())
            if (row.control == GoControl::Edit && row.controlId == id)
            {
                if (row.set)
                {
                    GoValue v;
                    v.text = text.c_str();
                    row.set(*this, v);
                }
                return false;
            }
        // The macro list's edited item renames its macro.
        if (id == 7019)
        {
            const int32_t list = Control(panel, 7019);
            const int32_t selected = list >= 0 ? int32_t(g_gui->SendMessageByIndex(list, kMsgListSelected, 0, 0)) : -1;
            if (selected >= 0 && size_t(selected) < macros.size())
            {
                char name[256] = {};
                g_gui->SendMessageByIndex(list, kMsgListItemText, selected, reinterpret_cast<intptr_t>(name));
                name[sizeof name - 1] = 0;
                macros[size_t(selected)]->name = name;
            }
        }
        return false;
    }
    if (event == kEventShelf)
    {
        if (id == 7012)
            ToggleTextureShelf(true, panel);
        else if (id == 7059)
            ToggleStampShelf(true);
        return false;
    }
    if (event == kEventListA && id == 7019)
    {
        currentMacro = value;
        return false;
    }
    if (event == kEventListB && id == 7063)
    {
        if (currentStamp >= 0 && size_t(currentStamp) < stamps.size())
            stamps[size_t(currentStamp)]->deformMode = value;
        return false;
    }
    if (event != kEventFile)
        return false;
    const std::string file = GetText(window);
    const char* name = file.c_str();
    pendingRequest = -1;
    switch (value)
    {
    case 7006: LoadBrushImage(name); break;
    case 7014: AddTexture(name); break;
    case 7022: WriteMacrosFile(name); break;
    case 7023: ReadMacrosFile(name, true); break;
    case 7024: ReadMacrosFile(name, false); break;
    case 7025: WriteTextureSetFile(name); break;
    case 7026: ReadTextureSetFile(name, true); break;
    case 7027: ReadTextureSetFile(name, false); break;
    case 7037: ImportImageHeights(name); break;
    case 7038: ImportColourMap(name); break;
    case 7040: SetMultiLightmap(name); break;
    case 7043:
        if (LoadRaw16Heightmap(name, stampImage, stampImageWidth, stampImageHeight))
            ImportHeights(nullptr, heightScale, 1, nullptr);
        break;
    case 7053: SaveLightmapTextures(name); break;
    case 7054:
        if (WriteLightmapBufferFile(name))
            ReleaseLightmapBuffers();
        break;
    case 7060:
    case 7064: LoadStampFile(name); break;
    default: break; // 7062 and unknown requests: nothing
    }
    return false;
}

void ZPProgressiveMesh::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    if (!createWater)
        return;
    for (uint32_t i = 0; i < links.GetCount(); ++i)
        if (links[i].saved.kind == 89)
            return;
    CreateWater();
}
