// Picking on the hex map's ground: the ray test over the terrain blocks'
// collision meshes, the cell under the cursor, the hovered cell and the
// map's own pick.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"

#include <cmath>

// Returns the distance from p to the nearest ground hit on the segment, or -1 for none; hit is
// written only on success.
float ZPHexmap::GroundRayTest(const Vector3& p, const Vector3& q, Vector3* hit) const
{
    if (!terrain)
        return -1.0f;
    float best = -1.0f;
    for (auto& set : terrain->blocks)
    {
        for (HexTerrainBlock& block : set)
        {
            if (block.collision.GetTriangleCount() == 0)
                continue;
            // The box test on a copy cheaply rules out blocks before their triangles are tested,
            // and leaves the stored bounds in map space.
            OrientedBox box = block.bounds;
            box.SetTransform(worldMatrix);
            if (box.IntersectSegment(p, q, nullptr, false) < 0.0f)
                continue;
            block.collision.worldMatrix = worldMatrix;
            const float d = block.collision.IntersectSegment(p, q, nullptr, false, false);
            // A negative best means no hit so far, so the first one is always taken.
            if (d >= 0.0f && (best < 0.0f || d < best))
                best = d;
        }
    }
    if (best >= 0.0f && hit)
    {
        Vector3 dir = q - p;
        const float length = Vec3Length(dir);
        // Dividing by the length gives a unit direction, which best then scales as a distance.
        // Equal end points skip the division by zero.
        if (length > 0.0f)
            dir = dir * (1.0f / length);
        *hit = p + dir * best;
    }
    return best;
}

bool ZPHexmap::CellUnderRay(const Vector3& p, const Vector3& q, int32_t& cell) const
{
    cell = -1;
    Vector3 at;
    if (GroundRayTest(p, q, &at) < 0.0f)
        return false;
    const uint32_t found = GetCellAtPoint(at);
    // A ground hit can still lie outside the grid; the cell then stays -1 and the result is false.
    if (IsInside(found))
        cell = int32_t(found);
    return cell != -1;
}

bool ZPHexmap::GetCellUnderCursor(int32_t& cell)
{
    if (!g_graphics)
        return false;
    Vector3 eye, target, up;
    g_graphics->GetCameraPosition(&eye, &target, &up);
    Vector3 under;
    if (!g_graphics->CursorToWorld(&under))
        return false;
    return CellUnderRay(eye, under, cell);
}

void ZPHexmap::UpdateHover(bool on)
{
    Vector3 eye, target, up;
    Vector3 under;
    if (!on || !g_graphics)
    {
        ClearHover();
        return;
    }
    g_graphics->GetCameraPosition(&eye, &target, &up);
    if (!g_graphics->CursorToWorld(&under))
    {
        ClearHover();
        return;
    }
    // Called every frame: the ground is shot at only when the ray moved.
    if (hoverRayValid && eye == hoverRayStart && under == hoverRayEnd)
        return;
    hoverRayStart = eye;
    hoverRayEnd = under;
    hoverRayValid = 1;
    int32_t cell = -1;
    // The result can be ignored: on a miss cell is -1, which clears the hover.
    CellUnderRay(eye, under, cell);
    hoverCell = cell;
}

void ZPHexmap::ClearHover()
{
    hoverCell = -1;
    // Forgetting the ray makes the next UpdateHover test the ground again even if the camera and
    // cursor have not moved.
    hoverRayValid = 0;
}
