// The geometry-brush object's editor tools: painting and erasing nodes,
// picking a node through the octree and turning it, scattering over the
// sculpted terrain's painted cells, and the editor panel.
#include "objects/scenery/zp_go_geobrush.h"

#include "Headers/igui.h"
#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "objects/scenery/zp_scenery_edit.h"
#include "terrain/zp_go_progressive_mesh.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A random turn of 0 to 2 pi from one draw of 0..32767.
constexpr float kYawStep = 0.00019175345f;

constexpr uint32_t kMsgNameShown = 60;
constexpr uint32_t kMsgListAdd = 1000;
constexpr uint32_t kMsgListClear = 1008;
constexpr uint32_t kMsgListSelect = 1011;
constexpr uint32_t kMsgListRefill = 1030;
constexpr uint32_t kMsgSetCheck = 4002;
constexpr uint32_t kMsgFindControl = 9402;
constexpr int32_t kEventClicked = 2;
constexpr int32_t kEventShelf = 61;
constexpr int32_t kEventList = 1023;
constexpr int32_t kEventFile = 8000;
constexpr int32_t kTextureShelfFirst = 70000;
constexpr int32_t kTextureShelfLast = 70998;

float Fraction()
{
    return float(crt_rand()) * (1.0f / 32767.0f);
}

int32_t Control(int32_t panel, int32_t id)
{
    if (!g_gui || panel <= 0)
        return -1;
    return int32_t(g_gui->SendMessageByIndex(panel, kMsgFindControl, id, 0));
}

void Send(int32_t panel, int32_t id, uint32_t message, intptr_t w)
{
    const int32_t control = Control(panel, id);
    if (control >= 0)
        g_gui->SendMessageByIndex(control, message, w, 0);
}

std::string ControlText(int32_t panel, int32_t id)
{
    char text[256] = {};
    const int32_t control = Control(panel, id);
    if (control >= 0)
        g_gui->GetTextBufferByIndex(control, text, int32_t(sizeof text) - 1);
    return text;
}

} // namespace

bool ZPGeobrush::PlaceNode(int32_t brush, bool eraseFirst, bool rebuild, const Vector3& rotation, Vector3 point)
{
    if (eraseFirst)
        EraseNodes(brush, point);
    if (eraseMode)
        return EraseNodes(brush, point);
    GeobrushEntry* entry = library.Get(brush);
    if (!entry)
        return false;
    if (entry->snap)
    {
        if (entry->spacing.x != 0.0f)
            point.x = std::trunc(point.x / entry->spacing.x) * entry->spacing.x;
        if (entry->spacing.z != 0.0f)
            point.z = std::trunc(point.z / entry->spacing.z) * entry->spacing.z;
        // No negative zero from a point just below a grid line.
        point.x += 0.0f;
        point.z += 0.0f;
    }
    auto node = std::make_unique<GeobrushNode>();
    node->reserved = -1;
    node->position = point;
    node->rotation = rotation;
    const uint32_t part = uint32_t(float(crt_rand()) * float(entry->partCount) * (1.0f / 32767.0f));
    node->part = part < entry->partCount ? part : 0;
    if (entry->randomYaw)
        node->rotation.y = float(crt_rand()) * kYawStep;
    const Vector3& j = entry->scaleJitter;
    node->scale = entry->scale;
    if (j.x != 0.0f || j.y != 0.0f || j.z != 0.0f)
    {
        // Drawn in the order z, y, x.
        node->scale.z = entry->scale.z + (Fraction() - 0.5f) * j.z;
        node->scale.y = entry->scale.y + (Fraction() - 0.5f) * j.y;
        node->scale.x = entry->scale.x + (Fraction() - 0.5f) * j.x;
    }
    entry->nodes.push_back(std::move(node));
    return rebuild ? BuildBrushBatches(brush, nullptr) : true;
}

bool ZPGeobrush::EraseNodes(int32_t brush, const Vector3& point)
{
    const float r2 = eraseRadius * eraseRadius;
    auto eraseIn = [&](GeobrushEntry& entry) {
        bool removed = false;
        for (size_t i = 0; i < entry.nodes.size();)
        {
            const Vector3 d = entry.nodes[i]->position - point;
            if (d.x * d.x + d.y * d.y + d.z * d.z < r2)
            {
                // The last node moves into this place: look at it again.
                entry.RemoveNode(i);
                removed = true;
            }
            else
                ++i;
        }
        return removed;
    };
    if (GeobrushEntry* entry = library.Get(brush))
    {
        if (eraseIn(*entry))
            BuildBrushBatches(brush, nullptr);
        return true;
    }
    bool any = false;
    for (uint32_t i = 0; i < library.GetCount(); ++i)
        any = eraseIn(*library.Get(i)) || any;
    if (any)
        RebuildAllBrushes();
    return true;
}

int32_t ZPGeobrush::PickNodeAlong(const Vector3& start, const Vector3& end, Vector3* point, float* distance)
{
    const float d = octree.RayTestCached(start, end, nullptr, true);
    if (distance)
        *distance = d;
    if (d < 0.0f)
        return -1;
    if (point)
    {
        Vector3 dir = end - start;
        const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        if (length > 0.0f)
            dir = Vector3(dir.x / length, dir.y / length, dir.z / length);
        *point = Vector3(start.x + dir.x * d, start.y + dir.y * d, start.z + dir.z * d);
    }
    return octree.lastHitTriangle;
}

int32_t ZPGeobrush::PickNode(Vector3* point, float* distance)
{
    if (!g_graphics)
        return -1;
    Vector3 eye, target, up, cursor;
    g_graphics->GetCameraPosition(&eye, &target, &up);
    if (!g_graphics->CursorToWorld(&cursor))
        return -1;
    return PickNodeAlong(eye, cursor, point, distance);
}

bool ZPGeobrush::SelectNodeByHit(int32_t triangle, int32_t& brush, int32_t& node)
{
    for (uint32_t i = 0; i < library.GetCount(); ++i)
    {
        const GeobrushEntry& entry = *library.Get(i);
        if (!entry.inOctree)
            continue;
        for (const GeobrushBatch& batch : entry.batches)
        {
            if (triangle < batch.firstCollision || triangle >= batch.endCollision)
                continue;
            brush = int32_t(i);
            const size_t n = batch.nodeIndices.size();
            if (n <= 1)
            {
                node = n == 1 ? batch.nodeIndices[0] : -1;
                return n == 1;
            }
            node = batch.nodeIndices[n - 1];
            for (size_t k = 0; k + 1 < n; ++k)
                if (triangle < batch.nodeCollisionStarts[k + 1])
                {
                    node = batch.nodeIndices[k];
                    break;
                }
            return true;
        }
    }
    return false;
}

bool ZPGeobrush::ScatterOnTexture(int32_t brush, int32_t density, int32_t texture, float jitter, float probability,
                                  float rotationRange)
{
    ZPProgressiveMesh* terrain = brush == -1 ? nullptr : FindSculptedTerrain();
    if (!terrain || density == 0)
        return false;
    uint32_t across = 0, deep = 0;
    terrain->GetGridSize(across, deep, nullptr);
    const float step = 1.0f / float(density);
    bool accepted = false;
    for (uint32_t i = 0; i < across * deep; ++i)
    {
        PmsCellReadout cell;
        if (!terrain->GetCellInfoAt(i, cell) || int32_t(cell.paint) != texture)
            continue;
        for (float x = cell.centre.x - 0.5f; x < cell.centre.x + 0.5f; x += step)
            for (float z = cell.centre.z - 0.5f; z < cell.centre.z + 0.5f; z += step)
            {
                if (Fraction() > probability)
                    continue;
                accepted = true;
                Vector3 rotation;
                rotation.x = Fraction() * rotationRange;
                rotation.y = Fraction() * rotationRange;
                rotation.z = Fraction() * rotationRange;
                // The attempt moved by up to the jitter each way; the height
                // is the cell's centre height.
                const float dx = (Fraction() * 2.0f - 1.0f) * jitter;
                const float dz = (Fraction() * 2.0f - 1.0f) * jitter;
                PlaceNode(brush, false, false, rotation, Vector3(x + dx, cell.centre.y, z + dz));
            }
    }
    if (accepted)
        RebuildAllBrushes();
    return true;
}

void ZPGeobrush::FillBrushList()
{
    if (panel <= 0 || !g_gui)
        return;
    Send(panel, 8005, kMsgListClear, 0);
    Send(panel, 8005, kMsgListRefill, 1);
    const int32_t list = Control(panel, 8005);
    for (uint32_t i = 0; list >= 0 && i < library.GetCount(); ++i)
        g_gui->SendMessageByIndex(list, kMsgListAdd, reinterpret_cast<intptr_t>(library.Get(i)->name.GetText()), 0);
    Send(panel, 8005, kMsgListSelect, selectedBrush);
}

bool ZPGeobrush::RemoveSelectedBrush(int32_t brush)
{
    GeobrushEntry* entry = library.Get(brush);
    if (!entry)
        return false;
    if (entry == selectedEntry)
    {
        selectedEntry = nullptr;
        selectedNode = -1;
    }
    library.RemoveBrush(uint32_t(brush));
    RebuildAllBrushes();
    return true;
}

bool ZPGeobrush::ClearBrushNodes(int32_t brush)
{
    GeobrushEntry* entry = library.Get(brush);
    if (!entry)
        return false;
    entry->nodes.clear();
    return BuildBrushBatches(brush, nullptr);
}

void ZPGeobrush::RebuildWithOctree()
{
    RebuildAllBrushes();
    if (useOctree)
        SetUseOctree(true);
}

void ZPGeobrush::SetRotateMode(bool on)
{
    rotateMode = on;
    if (!on)
    {
        RebuildAllBrushes();
        return;
    }
    if (!selectedEntry || selectedNode < 0 || size_t(selectedNode) >= selectedEntry->nodes.size())
        return;
    const GeobrushNode& node = *selectedEntry->nodes[size_t(selectedNode)];
    SetPosition(node.position);
    SetRotation(node.rotation);
    ZP_GEOMETRY* geometry = m_geometry ? m_geometry : g_geometry;
    if (!geometry)
        return;
    if (previewMesh[0] >= 0)
        geometry->ReleaseMesh(previewMesh[0]);
    previewMesh[0] = geometry->LoadMesh(selectedEntry->modelFile.GetText());
    previewMesh[1] = int32_t(node.part);
}

void ZPGeobrush::EditorStep()
{
    SceneryEditHost& host = SceneryEditHost::Get();
    const bool overGui = host.WindowUnderCursor();
    if (!overGui && (dwflags & GOFLAG_SELECTED) && !rotateMode && host.ClickState(selectAction) == 2)
    {
        int32_t brush = -1, node = -1;
        if (SelectNodeByHit(PickNode(nullptr, nullptr), brush, node))
        {
            selectedNode = node;
            selectedEntry = library.Get(brush);
            host.RefreshEditor();
        }
    }
    if (!paintMode || overGui)
        return;
    Vector3 hit;
    if (!host.PickUnderCursor(hit, nullptr))
        return;
    if (g_graphics)
    {
        Vector3 screen;
        bool offscreen = false;
        g_graphics->BeginTechnique("diffuse_fill", -1);
        g_graphics->SetTexture(nullptr, 0);
        if (g_graphics->ProjectToScreen(hit, &screen, &offscreen))
        {
            const int32_t x = int32_t(screen.x), y = int32_t(screen.y);
            g_graphics->DrawTexturedRect(RECT{x - 4, y - 4, x + 5, y + 5}, 0x00000000u, nullptr);
            g_graphics->DrawTexturedRect(RECT{x - 2, y - 2, x + 3, y + 3}, 0xFFFF0000u, nullptr);
        }
        g_graphics->EndTechnique("diffuse_fill", -1);
    }
    if (host.ClickState(paintAction) == 2)
        PlaceNode(selectedBrush, false, true, Vector3(), hit);
}

void ZPGeobrush::FillEditorPanel(int32_t panelWindow)
{
    panel = panelWindow;
    panelGuard = true;
    FillBrushList();
    Send(panel, 8009, kMsgSetCheck, panelFlag8009 ? 1 : 0);
    Send(panel, 8008, kMsgSetCheck, useOctree ? 1 : 0);
    Send(panel, 8013, kMsgSetCheck, rotateMode ? 1 : 0);
    Send(panel, 7012, kMsgNameShown, 1);
    const int32_t text = Control(panel, 8010);
    if (text >= 0)
    {
        char line[256];
        if (!selectedEntry)
            std::snprintf(line, sizeof line, "Not Select Node");
        else
            std::snprintf(line, sizeof line, "%s, node %d", selectedEntry->name.GetText(), selectedNode);
        g_gui->SetTextByIndex(text, line);
    }
    panelGuard = false;
}

bool ZPGeobrush::OnEditorEvent(int32_t event, int32_t window, int32_t id, int32_t value)
{
    if (panelGuard)
        return false;
    ZPProgressiveMesh* terrain = FindSculptedTerrain();
    if (event == kEventShelf && id == 7012)
    {
        if (terrain)
            terrain->ToggleTextureShelf(true, panel);
        return false;
    }
    if (event == kEventFile)
    {
        if (value == 8004 && g_gui)
        {
            char file[1024] = {};
            g_gui->GetTextBufferByIndex(window, file, int32_t(sizeof file) - 1);
            LoadBrushLibrary(file);
        }
        return false;
    }
    if (event == kEventList && id == 8005)
    {
        if (value >= 0 && uint32_t(value) < library.GetCount())
        {
            selectedBrush = value;
            library.SetBrushModelLoaded(value, true);
        }
        return false;
    }
    if (event != kEventClicked)
        return false;
    const bool checked = value != 0;
    if (id >= kTextureShelfFirst && id <= kTextureShelfLast)
    {
        if (terrain)
        {
            terrain->SetCurrentTexture(id - kTextureShelfFirst, panel);
            terrain->ShowTextureName(panel);
            terrain->ToggleTextureShelf(false, panel);
        }
        return false;
    }
    switch (id)
    {
    case 8002:
    case 8003:
    case 8004:
        if (g_gui)
            g_gui->SetMessageHookTarget(this, id);
        break;
    case 8006:
        paintMode = checked;
        SceneryEditHost::Get().SetSelectionEnabled(!checked);
        if (!paintMode && useOctree)
        {
            RebuildAllBrushes();
            SetUseOctree(true);
        }
        break;
    case 8007: eraseMode = checked; break;
    case 8008: SetUseOctree(checked); break;
    case 8009: panelFlag8009 = checked; break;
    case 8013: SetRotateMode(checked); break;
    case 8014: RebuildWithOctree(); break;
    case 8015:
    {
        int32_t density = 0;
        float jitter = 0.0f, probability = 0.0f, range = 0.0f;
        std::sscanf(ControlText(panel, 8018).c_str(), "%d", &density);
        std::sscanf(ControlText(panel, 8019).c_str(), "%f", &jitter);
        std::sscanf(ControlText(panel, 8020).c_str(), "%f", &probability);
        std::sscanf(ControlText(panel, 8021).c_str(), "%f", &range);
        ScatterOnTexture(selectedBrush, density, terrain ? terrain->GetCurrentTexture() : 0, jitter, probability,
                         range);
        break;
    }
    case 8016: RemoveSelectedBrush(selectedBrush); break;
    case 8017: ClearBrushNodes(selectedBrush); break;
    default: break;
    }
    return false;
}
