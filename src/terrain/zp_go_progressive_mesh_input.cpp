// The editing tools' frame: brush size keys, the vertex picked under the
// cursor, the brush outline and one step of every active tool while the
// sculpt action is down and the cursor moves.
#include "zp_go_progressive_mesh.h"
#include "zp_pmsblock_subdivision.h"

#include "Headers/igui.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"

#include <algorithm>
#include <cmath>
#include <map>

PmsToolInput ZPProgressiveMesh::ReadToolInput() const
{
    PmsToolInput in;
    if (g_input)
    {
        in.sculpt = g_input->GetState(sculptAction).state;
        in.grow = g_input->GetState(growBrushAction).state;
        in.shrink = g_input->GetState(shrinkBrushAction).state;
        in.shift = g_input->IsKeyDown(16, false, true) != 0;
        in.ctrl = g_input->IsKeyDown(17, false, true) != 0;
        in.alt = g_input->IsKeyDown(18, false, true) != 0;
        in.dKey = g_input->IsKeyDown(68, false, true) != 0;
    }
    if (g_gui)
    {
        ZPUID window;
        in.overGui = g_gui->GetWindowUnderCursor(&window) && !window.IsNull();
        POINT cursor{};
        if (g_gui->GetCursorPos(&cursor))
        {
            in.cursorX = float(cursor.x);
            in.cursorY = float(cursor.y);
        }
    }
    return in;
}

void ZPProgressiveMesh::PickedBrushCentre(float& x, float& z) const
{
    const float scale = LevelScale(currentLevel);
    x = lastPick.column * scale + lastPickBlockCell.x;
    z = lastPick.row * scale + lastPickBlockCell.z;
    if (!stampTool)
        return;
    uint32_t s = 16;
    if (currentStamp >= 0 && size_t(currentStamp) < stamps.size())
        s = std::max(stamps[size_t(currentStamp)]->blockSize, 1u);
    const float h = float(s / 2);
    auto snap = [s, h](float c) {
        const float t = std::trunc(h + c);
        return t <= 0.0f ? 0.0f : float(s * (uint32_t(t) / s));
    };
    x = snap(x);
    z = snap(z);
}

bool ZPProgressiveMesh::BuildBrushOutline(float centreX, float centreZ, float size, bool square)
{
    brushOutline.clear();
    for (auto& block : blocks)
        if (const ZPPmsBlockSubdivision* level = block->Level(currentLevel))
            level->CollectBrushPoints(centreX, centreZ, size, square, brushOutline);
    return !brushOutline.empty();
}

void ZPProgressiveMesh::ReduceBrushOutline()
{
    // The extremes of every row (equal z) and every column (equal x).
    std::map<float, std::pair<float, float>> rows, columns;
    const size_t n = brushOutline.size() / 2;
    for (size_t i = 0; i < n; ++i)
    {
        const float x = brushOutline[i * 2], z = brushOutline[i * 2 + 1];
        auto r = rows.try_emplace(z, x, x).first;
        r->second = {std::min(r->second.first, x), std::max(r->second.second, x)};
        auto c = columns.try_emplace(x, z, z).first;
        c->second = {std::min(c->second.first, z), std::max(c->second.second, z)};
    }
    std::vector<float> kept;
    for (size_t i = 0; i < n; ++i)
    {
        const float x = brushOutline[i * 2], z = brushOutline[i * 2 + 1];
        const auto& r = rows[z];
        const auto& c = columns[x];
        if (x == r.first || x == r.second || z == c.first || z == c.second)
        {
            kept.push_back(x);
            kept.push_back(z);
        }
    }
    brushOutline = std::move(kept);
}

namespace {

// A marker: a 9-pixel square in 0x00000000 with a 5-pixel square of the
// colour inside, around the projection of a terrain point.
void DrawPmsMarker(const Vector3& world, uint32_t colour)
{
    static const float kWholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Vector3 screen;
    if (!g_graphics->ProjectToScreen(world, &screen, nullptr))
        return;
    const int32_t x = int32_t(screen.x), y = int32_t(screen.y);
    g_graphics->DrawTexturedRect(RECT{x - 4, y - 4, x + 5, y + 5}, 0x00000000u, kWholeTexture);
    g_graphics->DrawTexturedRect(RECT{x - 2, y - 2, x + 3, y + 3}, colour, kWholeTexture);
}

} // namespace

void ZPProgressiveMesh::DrawToolMarkers()
{
    const ZPPmsBlock* block = lastPick.block >= 0 ? Block(uint32_t(lastPick.block)) : nullptr;
    Vector3 picked;
    if (!block || !block->GetVertexPosition(lastPick, picked))
        return;
    g_graphics->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    const int32_t technique = g_graphics->BeginTechnique("diffuse_fill", -1);
    g_graphics->SetTexture(nullptr, 0);
    DrawPmsMarker(Vec3TransformPoint(picked, worldMatrix), 0xFFFF0000u);
    if (!macroArmed)
        for (size_t i = 0; i + 1 < brushOutline.size(); i += 2)
        {
            VertexRecord point;
            if (CellToBlockPoint(point, brushOutline[i], brushOutline[i + 1]))
                DrawPmsMarker(Vec3TransformPoint(point.position, worldMatrix), 0xFFFFFF00u);
        }
    if (macroHasAnchor && macroRecording)
    {
        // The anchor is in level-0 cells; the shown level's grid is finer.
        const float f = float(1u << currentLevel);
        VertexRecord anchor;
        if (CellToBlockPoint(anchor, macroAnchorX * f, macroAnchorZ * f))
            DrawPmsMarker(Vec3TransformPoint(anchor.position, worldMatrix), 0xFF0FFF0Fu);
    }
    g_graphics->EndTechnique("diffuse_fill", technique);
}

bool ZPProgressiveMesh::ApplyToolInput(const PmsToolInput& in)
{
    if (!paintTool && !sculptTool && !stampTool && !macroArmed)
        return false;
    if (in.overGui)
        return false;
    const float step = LevelScale(currentLevel) * brushSizeUnit;
    if (in.grow == INPUT_STATE_PRESSED)
        brushRadius = step > brushRadius ? step : brushRadius + step;
    if (in.shrink == INPUT_STATE_PRESSED)
    {
        brushRadius -= step;
        if (brushRadius <= 0.0f)
            brushRadius = step / 2.0f;
    }
    float cx = 0.0f, cz = 0.0f;
    if (!in.ctrl)
    {
        if (!PickVertex(lastPick, lastPickBlockCell))
            lastPick.block = -1;
        PickedBrushCentre(cx, cz);
        if (!macroArmed)
        {
            const bool haveStamp = currentStamp >= 0 && size_t(currentStamp) < stamps.size();
            if (stampTool && haveStamp)
                BuildBrushOutline(cx, cz, brushSizeUnit * 0.5f, true);
            else if (!stampTool)
                BuildBrushOutline(cx, cz, brushRadius, false);
            ReduceBrushOutline();
        }
    }
    if (lastPick.block == -1)
        return false;
    if (g_graphics && g_graphics->GetDevice())
        DrawToolMarkers();
    if (in.sculpt == INPUT_STATE_PRESSED)
    {
        lastMouseX = in.cursorX;
        lastMouseY = in.cursorY;
        strokeNormal = lastPick.normal;
    }
    else if (in.sculpt == INPUT_STATE_HELD)
    {
        if (in.cursorX == lastMouseX && in.cursorY == lastMouseY && !macroArmed)
            return false;
    }
    else
        return false;
    const float dx = lastMouseX - in.cursorX, dy = lastMouseY - in.cursorY;
    const float travel = std::sqrt(dx * dx + dy * dy);
    PickedBrushCentre(cx, cz);
    Vector3 direction = in.alt ? strokeNormal * -1.0f : strokeNormal;
    if (paintTool)
    {
        if (showCellMask)
            PaintCellMask(cx, cz, brushRadius, in.alt ? PMS_CELL_MASKED : PMS_CELL_OPEN);
        else
            PaintTexture(GetCurrentTexture(), cx, cz, brushRadius);
    }
    if (sculptTool)
    {
        uint32_t mode = PMS_SCULPT_PLAIN;
        if (in.dKey)
            mode = PMS_SCULPT_RESET;
        else if (in.shift)
            mode = PMS_SCULPT_SMOOTH;
        if (sculptExtraMode)
            mode |= PMS_SCULPT_IMAGE_UV;
        if (sculptVertical)
        {
            direction = {0.0f, direction.y, 0.0f};
            if (direction.y != 0.0f)
                Vec3Normalize(direction);
        }
        Sculpt(cx, cz, direction, brushRadius, brushStrength * travel, mode);
    }
    // Alt erases the stamp node under the brush.
    if (stampTool)
        ApplyStampTool(cx, cz, in.alt);
    if (macroArmed)
        PlayMacro(currentMacro, cx, cz);
    lastMouseX = in.cursorX;
    lastMouseY = in.cursorY;
    return true;
}
