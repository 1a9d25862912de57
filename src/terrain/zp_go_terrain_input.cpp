// The tile terrain edited in place: the tool-radius keys, the cell under the
// cursor, the height tool and the step that runs the active tools at the
// start of every drawing.
#include "zp_go_terrain.h"

#include "Headers/igui.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kHalfPiFloat = 1.5707964f;
constexpr uint32_t kFlagNotPickable = 1u << 18;
constexpr int32_t kLeftButtonKey = 1;
constexpr int32_t kControlKey = 17;
constexpr uint32_t kPickCrossColour = 0x0000FF00u;
// The boxes at the nodes or group corners the tool reaches.
constexpr uint32_t kMarkerColour = 0xFFFF0000u;
constexpr float kPickCrossSize = 5.0f;

int32_t TileActionStateOf(int32_t action)
{
    if (!g_input || action < 0)
        return INPUT_STATE_UP;
    InputActionState state;
    return g_input->GetActionState(action, state) ? state.state : INPUT_STATE_UP;
}

float TileDistanceSquaredXZ(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

} // namespace

TerrainToolInput ZPTerrain::ReadToolInput()
{
    if (injectedInput)
        return *injectedInput;
    TerrainToolInput in;
    in.grow = TileActionStateOf(growToolAction);
    in.shrink = TileActionStateOf(shrinkToolAction);
    in.leftButton = TileActionStateOf(leftButtonAction);
    if (g_input)
    {
        in.leftDown = g_input->IsKeyDown(kLeftButtonKey, true, true) < 0;
        in.ctrl = g_input->IsKeyDown(kControlKey, false, false) != 0;
    }
    in.overGui = g_gui && g_gui->GetWindowUnderCursorByIndex() != 0;
    if (graphics)
    {
        Vector3 eye, point;
        graphics->GetCameraPosition(&eye, nullptr, nullptr);
        if (graphics->CursorToWorld(&point))
        {
            in.hasRay = true;
            in.rayFrom = eye;
            in.rayTo = point;
        }
    }
    return in;
}

void ZPTerrain::Process()
{
    ProcessInput(ReadToolInput());
}

void ZPTerrain::ProcessInput(const TerrainToolInput& in)
{
    if (in.grow == INPUT_STATE_PRESSED)
        toolRadius += cellSize;
    if (in.shrink == INPUT_STATE_PRESSED)
    {
        toolRadius -= cellSize;
        if (toolRadius < cellSize)
            toolRadius = 0.0f;
    }
}

int32_t ZPTerrain::PickCellOnOctree(float& distance)
{
    distance = -1.0f;
    hoverCell = -1;
    const float t = octree.RayTestCached(pickFrom, pickTo, nullptr, true);
    distance = t;
    if (t < 0.0f)
        return hoverCell;
    Vector3 direction = pickTo - pickFrom;
    Vec3Normalize(direction);
    const Vector3 hit = pickFrom + direction * t;
    const float x0 = GridX0(), z0 = GridZ0();
    if (cellSize > 0.0f && hit.x >= x0 && hit.x < x0 + cellSize * float(width) && hit.z >= z0 &&
        hit.z < z0 + cellSize * float(height))
    {
        const uint32_t col = std::min(uint32_t((hit.x - x0) / cellSize), width - 1);
        const uint32_t row = std::min(uint32_t((hit.z - z0) / cellSize), height - 1);
        hoverCell = int32_t(width * row + col);
    }
    return hoverCell;
}

int32_t ZPTerrain::PickCellOnZones(float& distance)
{
    if (useOctreeHeights)
        return PickCellOnOctree(distance);
    distance = -1.0f;
    hoverCell = -1;
    for (auto& zonePtr : zones)
    {
        TerrainZone& zone = *zonePtr;
        PlaceZone(zone);
        if (zone.box.IntersectSegment(pickFrom, pickTo, nullptr, true) < 0.0f)
            continue;
        const float x = zone.fullMesh.IntersectSegment(pickFrom, pickTo, nullptr, false, false);
        const int32_t k = zone.fullMesh.GetLastHitTriangle();
        if (x < 0.0f || k < 0 || zone.cellsX == 0 || (distance >= 0.0f && x >= distance))
            continue;
        const uint32_t cell = uint32_t(k) / 2;
        const uint32_t row = zone.zoneZ * zoneCellsZ + cell / zone.cellsX;
        const uint32_t col = zone.zoneX * zoneCellsX + cell % zone.cellsX;
        if (row >= height || col >= width)
            continue;
        distance = x;
        hoverCell = int32_t(row * width + col);
    }
    return hoverCell;
}

int32_t ZPTerrain::PickCell()
{
    if (!graphics)
        return -1;
    float distance = -1.0f;
    const int32_t cell = PickCellOnZones(distance);
    if (cell >= 0 && cellMap.size() == size_t(width) * height * kCellMapBytes &&
        (cellMap[size_t(cell) * kCellMapBytes + 2] & 1) != 0)
        return -1;
    return cell;
}

float ZPTerrain::PickByRay(ZPUID& out, const Vector3& from, const Vector3& to, Vector3* hit)
{
    if (dwflags & kFlagNotPickable)
        return -1.0f;
    float best = -1.0f;
    for (auto& zonePtr : zones)
    {
        TerrainZone& zone = *zonePtr;
        PlaceZone(zone);
        if (zone.box.IntersectSegment(from, to, nullptr, true) < 0.0f)
            continue;
        const float d = zone.cellMesh.IntersectSegment(from, to, nullptr, false, false);
        if (d >= 0.0f && (best < 0.0f || d < best))
            best = d;
    }
    if (best >= 0.0f)
    {
        out = uid;
        if (hit)
        {
            Vector3 direction = to - from;
            Vec3Normalize(direction);
            *hit = from + direction * best;
        }
    }
    return best;
}

void ZPTerrain::ApplyHeightTool(int32_t node)
{
    const size_t nodes = size_t(width + 1) * (height + 1);
    if (node < 0 || size_t(node) >= nodes || cellSize == 0.0f || nodePositions.size() != nodes ||
        nodeHeights.size() != nodes)
        return;
    // A negative radius reaches as far as radius 0: the node itself.
    const float radius = std::max(toolRadius, 0.0f);
    float r2 = radius * radius;
    if (r2 < 1.0f)
        r2 = 0.5f;
    const int32_t n = int32_t(radius / cellSize + 1.0f);
    const Vector3 c = nodePositions[size_t(node)];
    const int32_t cx = node % int32_t(width + 1), cz = node / int32_t(width + 1);
    struct InRange
    {
        uint32_t node;
        float falloff;
    };
    std::vector<InRange> inRange;
    for (int32_t z = cz - n; z <= cz + n; ++z)
        for (int32_t x = cx - n; x <= cx + n; ++x)
        {
            if (x < 0 || z < 0 || x > int32_t(width) || z > int32_t(height))
                continue;
            const uint32_t k = NodeIndex(uint32_t(x), uint32_t(z));
            const float d2 = TileDistanceSquaredXZ(nodePositions[k], c);
            if (d2 <= r2)
                inRange.push_back({k, std::cos(d2 / r2 * kHalfPiFloat)});
        }
    const bool edits = toolMode == 0 || toolMode == 1 || toolMode == 2 || toolMode == 6;
    if (toolMode == 0 || toolMode == 1)
    {
        const float s = toolMode == 0 ? -1.0f : 1.0f;
        for (const InRange& r : inRange)
            nodeHeights[r.node] += r.falloff * s * toolStrength;
    }
    else if (toolMode == 2 && !inRange.empty())
    {
        const float q = toolStrength * 0.125f;
        float lowest = nodePositions[inRange[0].node].y, highest = lowest;
        for (const InRange& r : inRange)
        {
            lowest = std::min(lowest, nodePositions[r.node].y);
            highest = std::max(highest, nodePositions[r.node].y);
        }
        const float mid = lowest + (highest - lowest) * 0.5f;
        for (const InRange& r : inRange)
        {
            float y = nodePositions[r.node].y;
            if (y > mid)
            {
                nodeHeights[r.node] -= q * r.falloff;
                y -= q * r.falloff;
            }
            if (y < mid)
                nodeHeights[r.node] += q * r.falloff;
        }
    }
    else if (toolMode == 6)
        for (const InRange& r : inRange)
            nodeHeights[r.node] = toolSetHeight;
    if (edits)
        for (const InRange& r : inRange)
            MarkPatchesAroundNode(int32_t(r.node));
    // Outside a pick (a script naming the node) the zones are those around
    // the node's own cell.
    int32_t around = hoverCell;
    if (around < 0 && width > 0 && height > 0)
        around = int32_t(std::min(uint32_t(cx), width - 1) + std::min(uint32_t(cz), height - 1) * width);
    dirtyZones.clear();
    MarkZonesAround(n + 2, around);
    dirtyZonesOnly = 1;
    RefreshTerrain();
    if (hasWalls)
        BuildWalls();
    dirtyZonesOnly = 0;
}

void ZPTerrain::DrawMarkerBoxes()
{
    if (!graphics || markerPoints.empty())
        return;
    // The twelve edges of the marker box, by its corners (see GetCornerLocal).
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = markerBox.GetCornerLocal(i);
    std::vector<float> lines;
    lines.reserve(markerPoints.size() * 12 * 6);
    for (const Vector3& at : markerPoints)
        for (const auto& e : kEdges)
            for (int end = 0; end < 2; ++end)
            {
                const Vector3 p = at + corners[e[end]];
                lines.insert(lines.end(), {p.x, p.y, p.z});
            }
    graphics->DrawLineList3D(lines.data(), uint32_t(lines.size() / 6), kMarkerColour);
}

void ZPTerrain::DrawNodeMarkers(int32_t node)
{
    markerPoints.clear();
    const size_t nodes = size_t(width + 1) * (height + 1);
    if (node < 0 || size_t(node) >= nodes || nodePositions.size() != nodes || cellSize == 0.0f)
        return;
    const float d = 0.1f * cellSize;
    markerBox.SetMinMax(Vector3(-d, -d, -d), Vector3(d, d, d));
    const float radius = std::max(toolRadius, 0.0f);
    const float r2 = radius * radius;
    const int32_t n = int32_t(radius / cellSize + 1.0f);
    const Vector3 c = nodePositions[size_t(node)];
    const int32_t cx = node % int32_t(width + 1), cz = node / int32_t(width + 1);
    const std::vector<Vector3>& at = useOctreeHeights && snappedPositions.size() == nodes ? snappedPositions
                                                                                           : nodePositions;
    for (int32_t z = cz - n; z <= cz + n; ++z)
        for (int32_t x = cx - n; x <= cx + n; ++x)
        {
            if (x < 0 || z < 0 || x > int32_t(width) || z > int32_t(height))
                continue;
            const uint32_t k = NodeIndex(uint32_t(x), uint32_t(z));
            if (TileDistanceSquaredXZ(nodePositions[k], c) <= r2)
                markerPoints.push_back(at[k]);
        }}

void ZPTerrain::DrawGroupMarkers(int32_t corner)
{
    markerPoints.clear();
    if (groupSize == 0 || cellSize == 0.0f)
        return;
    const int32_t centreNode = GroupCornerToNode(corner);
    if (centreNode < 0 || size_t(centreNode) >= nodePositions.size())
        return;
    const float d = 0.1f * cellSize;
    markerBox.SetMinMax(Vector3(-d, -d, -d), Vector3(d, d, d));
    const int32_t gw = int32_t(width / groupSize) + 1, gh = int32_t(height / groupSize) + 1;
    const float radius = std::max(toolRadius, 0.0f);
    const float reach = radius * float(groupSize);
    const int32_t n = int32_t(radius / cellSize + 1.0f);
    const Vector3 c = nodePositions[size_t(centreNode)];
    const int32_t cx = corner % gw, cz = corner / gw;
    for (int32_t z = cz - n; z <= cz + n; ++z)
        for (int32_t x = cx - n; x <= cx + n; ++x)
        {
            if (x < 0 || z < 0 || x >= gw || z >= gh)
                continue;
            const int32_t k = GroupCornerToNode(x + z * gw);
            if (k >= 0 && size_t(k) < nodePositions.size() &&
                TileDistanceSquaredXZ(nodePositions[size_t(k)], c) <= reach * reach)
                markerPoints.push_back(nodePositions[size_t(k)]);
        }}

void ZPTerrain::RunEditorStep(const TerrainToolInput& in)
{
    // The markers of this frame only (drawn once the ground is).
    markerPoints.clear();
    if (in.hasRay)
    {
        pickFrom = in.rayFrom;
        pickTo = in.rayTo;
    }
    // One-shot pick.
    if (cellPickMode && !in.overGui)
    {
        float distance = -1.0f;
        PickCellOnZones(distance);
        if (in.leftButton == INPUT_STATE_PRESSED)
            cellPickMode = 0;
    }
    if (!(brushPaintMode || heightEditMode || cliffPaintMode || stampMode || geobrushMode) || !graphics ||
        in.overGui)
        return;
    const bool heightTool = heightEditMode && toolMode != -1;
    float t = -1.0f;
    PickCellOnZones(t);
    const int32_t group = CellGroup(hoverCell);
    if (hoverCell < 0 || t < 0.0f || !in.hasRay)
    {
        if (heightTool && in.leftButton == INPUT_STATE_RELEASED)
            dirtyZonesOnly = 0;
        return;
    }
    Vector3 direction = pickTo - pickFrom;
    Vec3Normalize(direction);
    const Vector3 p = pickFrom + direction * t;

    if (geobrushMode)
    {
        graphics->DrawCross3D(p.x, p.y, p.z, kPickCrossColour, kPickCrossSize);
        if (in.leftButton == INPUT_STATE_PRESSED || (in.leftButton == INPUT_STATE_HELD && geobrushEraseMode))
            PlaceGeobrush(currentGeobrush, p);
    }
    if (stampMode)
    {
        graphics->DrawCross3D(p.x, p.y, p.z, kPickCrossColour, kPickCrossSize);
        if (in.leftButton == INPUT_STATE_PRESSED)
            PlaceStamp(currentStampBrush, p);
    }

    // The corner of the cell nearest to the hit point.
    int32_t corner = 0;
    float best = 0.0f;
    for (int32_t k = 0; k < 4; ++k)
    {
        const int32_t node = CellCornerNode(hoverCell, k);
        if (node < 0 || size_t(node) >= nodePositions.size())
            continue;
        const float d = Vec3Length(p - nodePositions[size_t(node)]);
        if (k == 0 || d < best)
        {
            best = d;
            corner = k;
        }
    }
    const int32_t cornerNode = CellCornerNode(hoverCell, corner);
    if (brushPaintMode)
        DrawNodeMarkers(cornerNode);

    const bool ctrlWas = toolCtrlDown;
    toolCtrlDown = in.ctrl;
    if (brushPaintMode)
    {
        if (cornerNode >= 0 && size_t(cornerNode) < size_t(width + 1) * (height + 1) && in.leftDown)
            PaintBrushAroundNode(cornerNode);
    }
    else if (cliffPaintMode)
    {
        const int32_t groupCorner = GroupCornerIndex(group, NearestGroupCorner(group, p));
        DrawGroupMarkers(groupCorner);
        const uint32_t groupCorners =
            groupSize ? (width / groupSize + 1) * (height / groupSize + 1) : 0;
        if (group != -1 && groupCorner >= 0 && uint32_t(groupCorner) < groupCorners && in.leftDown)
            PaintCliffAroundGroupNode(groupCorner);
    }
    toolCtrlDown = ctrlWas;

    if (heightTool)
    {
        DrawNodeMarkers(cornerNode);
        if (in.leftButton == INPUT_STATE_PRESSED)
            lastToolNode = -1;
        else if (in.leftButton == INPUT_STATE_HELD && cornerNode != lastToolNode)
        {
            lastToolNode = cornerNode;
            ApplyHeightTool(cornerNode);
        }
        if (in.leftButton == INPUT_STATE_RELEASED)
            dirtyZonesOnly = 0;
    }
}

