// The path arrows: the markers of a unit's path, their kinds, bobbing and
// turning, drawn with the "modelalpha" technique.

#include "game/scene/gmMRVPathArrows.h"

#include "game/units/gmMRVUnit.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_frame_timer.h"
#include "kernel/zp_globals.h"

#include <cmath>
#include <strings.h>

namespace {

// Draws a unit's path as one small model per hex, bobbing above the ground. ShowPath turns the hex
// list into arrays that run in parallel by step: position, phase, kind and, through
// UpdateHeadings, yaw. Render reads them each frame and advances the phases and the shared clock.
// A kind is an index into the models loaded by the constructor for the object's type, and those
// meshes are held until the destructor releases them.
constexpr float kQuarterTurn = 1.5707964f;
constexpr uint32_t kReflectionPassFlag = 1u << 20;
constexpr int32_t kArrowsProcessLevel = 513;

// Indexed by the kinds of StepKind, with 6 for an enemy's hex. Kinds 3 to 5 share one model, so
// the last step looks the same whether or not it is within the budget.
const char* const kWorldMapModels[PATH_ARROW_KIND_COUNT] = {
    "resources\\arrow\\cursor_step.g",      "resources\\arrow\\cursor_step_enemy.g",
    "resources\\arrow\\cursor_step_next.g", "resources\\arrow\\arrow.g",
    "resources\\arrow\\arrow.g",            "resources\\arrow\\arrow.g",
    "resources\\selectors\\select_map_enemy.g",
};
// The last-step kinds 3 to 5 repeat the models of 0 to 2. Kind 6 has no file, so its model stays
// unloaded and Render draws nothing on that hex.
const char* const kArenaModels[PATH_ARROW_KIND_COUNT] = {
    "resources\\arrow\\arena_move_point.g", "resources\\arrow\\arena_move_point_enemy.g",
    "resources\\arrow\\arena_move_point_end.g", "resources\\arrow\\arena_move_point.g",
    "resources\\arrow\\arena_move_point_enemy.g", "resources\\arrow\\arena_move_point_end.g",
    nullptr,
};

void ReleaseArrowModel(PathArrowModel& model)
{
    if (model.part[0] >= 0 && g_geometry)
        g_geometry->ReleaseMesh(model.part[0]);
    // Resetting to -1 makes a repeated release harmless and tells Render to skip the model.
    model.part[0] = model.part[1] = -1;
}

void LoadArrowModel(PathArrowModel& model, const char* file)
{
    if (!file)
        return;
    model.file = file;
    ReleaseArrowModel(model);
    if (!g_geometry)
        return;
    const int32_t mesh = g_geometry->LoadMesh(file);
    if (mesh >= 0)
    {
        model.part[0] = mesh;
        model.part[1] = 0;
    }
}

// The kind of step j of a path of count steps, before the enemy test.
int32_t StepKind(uint32_t j, uint32_t count, uint32_t budget, uint32_t stopIndex)
{
    // Written as j + 1 so that a count of 0 cannot wrap around. With count 5, budget 3 and
    // stopIndex 2 the kinds come out as 0, 0, 1, 2, 5; with PATH_ARROWS_NO_STOP the first three
    // are all 0.
    const bool last = j + 1 == count;
    if (j < budget)
        return j < stopIndex ? (last ? 3 : 0) : (last ? 4 : 1);
    return last ? 5 : 2;
}

} // namespace

PathArrows::PathArrows(int32_t arrowsType) : type(arrowsType)
{
    dwflags = GOFLAG_VISIBLE | kReflectionPassFlag;
    plvl = kArrowsProcessLevel;
    className = "patharrows";
    for (uint32_t kind = 0; kind < PATH_ARROW_KIND_COUNT; ++kind)
        LoadArrowModel(models[kind], ModelFile(type, kind));
    if (g_graphics)
        techniqueId = g_graphics->FindTechnique("modelalpha");
}

PathArrows::~PathArrows()
{
    for (PathArrowModel& model : models)
        ReleaseArrowModel(model);
}

const char* PathArrows::ModelFile(int32_t arrowsType, uint32_t kind)
{
    if (kind >= PATH_ARROW_KIND_COUNT)
        return nullptr;
    if (arrowsType == 2)
        return kWorldMapModels[kind];
    if (arrowsType == 3)
        return kArenaModels[kind];
    return nullptr;
}

// An id that does not resolve leaves the old arrays in place; the next visible Render then clears
// and hides them. The visible flag is not touched here, so a hidden object stays hidden until
// SetVisible.
void PathArrows::ShowPath(const ZPUID& unitId, const CDynamicArray<uint32_t>& path,
                          const CDynamicArray<ZPUID>& listed, uint32_t newBudget, uint32_t newStopIndex)
{
    unit = unitId;
    const MRVUNIT* shown = MRVUNIT::FromId(unitId);
    if (!shown)
        return;
    budget = newBudget;
    const uint32_t count = path.GetCount();
    // A marker that stays on its hex keeps its phase, so it bobs on.
    CDynamicArray<float> newPhases;
    // The phases are gathered in a separate array because the lookup needs the old hexes and
    // phases, which are overwritten below. A new hex starts a quarter turn after the step before
    // it (0, 1.57, 3.14), which makes the bobbing run along the path as a wave.
    newPhases.SetSize(count);
    for (uint32_t j = 0; j < count; ++j)
    {
        const int32_t before = hexes.Find(path[j]);
        newPhases[j] = before >= 0 && uint32_t(before) < phases.GetCount() ? phases[uint32_t(before)]
                                                                           : float(j) * kQuarterTurn;
    }
    points.SetSize(count);
    hexes.SetSize(count);
    phases.SetSize(count);
    kinds.SetSize(count);
    for (uint32_t j = 0; j < count; ++j)
    {
        hexes[j] = path[j];
        // A hex outside the graph, or a unit without one, keeps the point at the origin.
        points[j] = PathArrowPoint();
        if (shown->graph && path[j] < shown->graph->GetNodes().GetCount())
        {
            const Vector3 at = shown->graph->GetCellPosition(path[j]);
            points[j] = PathArrowPoint{at.x, at.y, at.z};
        }
        phases[j] = newPhases[j];
        kinds[j] = StepKind(j, count, budget, newStopIndex);
        // The first listed unit covering the hex decides and ends the search, even when it changes
        // nothing: one of the same side, or one with a dialog, leaves the step's own kind.
        for (const ZPUID& otherId : listed)
        {
            const MRVUNIT* other = MRVUNIT::FromId(otherId);
            if (!other || !other->CoversHex(int32_t(path[j])))
                continue;
            if (strcasecmp(other->side.GetText(), shown->side.GetText()) != 0 && other->dialog.IsEmpty())
                kinds[j] = 6;
            break;
        }
    }
    UpdateHeadings();
    stopIndex = newStopIndex;
}

void PathArrows::UpdateHeadings()
{
    const uint32_t count = points.GetCount();
    // A single marker needs no heading, since Render turns the last one by endYaw; the test also
    // keeps count - 2 from wrapping.
    if (count < 2)
        return;
    headings.SetSize(count);
    // Converts the direction to the next point into a yaw measured from the z axis: a step along
    // +z gives 0, one along +x a quarter turn.
    for (uint32_t i = 0; i + 1 < count; ++i)
        headings[i] = kQuarterTurn - std::atan2(points[i + 1].z - points[i].z, points[i + 1].x - points[i].x);
    headings[count - 1] = headings[count - 2];
}

// Phases and kinds keep their contents, which is harmless because Render stops at the number of
// points and ShowPath finds no old hex to take a phase from.
void PathArrows::Clear()
{
    endPosition = PathArrowPoint();
    endYaw = 0.0f;
    time = 0.0f;
    hexes = CDynamicArray<uint32_t>();
    points = CDynamicArray<PathArrowPoint>();
    headings = CDynamicArray<float>();
}

void* PathArrows::GetInterface(const char* interfaceName)
{
    return interfaceName && strcasecmp(interfaceName, "patharrows") == 0 ? this : nullptr;
}

void PathArrows::Render()
{
    if (!(dwflags & GOFLAG_VISIBLE))
        return;
    if (!MRVUNIT::FromId(unit))
    {
        Clear();
        SetVisible(false);
        return;
    }
    // Both the clock and the phases run at twice the frame step, and only while the object is
    // drawn; without a kernel they stand still.
    const float d = 2.0f * (g_kernel ? g_kernel->GetFrameTimer().GetStep() : 0.0f);
    time += d;
    if (g_graphics)
        techniqueId = g_graphics->BeginTechnique("modelalpha", techniqueId);
    const uint32_t count = points.GetCount();
    for (uint32_t i = 0; i < count && i < phases.GetCount() && i < kinds.GetCount(); ++i)
    {
        phases[i] += d;
        // The bob is added to copies, so the stored points do not drift from frame to frame.
        float x = points[i].x, y = points[i].y, z = points[i].z, yaw = 0.0f;
        if (i + 1 == count)
        {
            // The last marker follows the shared clock instead of its phase, floating 0.05 to 0.25
            // above its point against 0.10 to 0.20 for the others. Its position and yaw are kept
            // in endPosition and endYaw.
            endYaw = time * 0.5f;
            y += 0.15f + 0.1f * std::cos(time);
            endPosition = PathArrowPoint{x, y, z};
            yaw = endYaw;
        }
        else
        {
            yaw = i < headings.GetCount() ? headings[i] : 0.0f;
            y += 0.15f + 0.05f * std::cos(phases[i]);
        }
        Matrix4 world;
        MatrixFromEuler(world, 0.0f, yaw, 0.0f, x, y, z);
        const int32_t kind = kinds[i];
        // The model's part once, with the fog flag (bit 10), its own
        // technique and no draw value.
        if (g_geometry && kind >= 0 && uint32_t(kind) < PATH_ARROW_KIND_COUNT && models[kind].part[0] >= 0)
            g_geometry->DrawMeshPartWithFlags(models[kind].part, world, 1024, -1, 0.0f);
    }
    if (g_graphics)
        g_graphics->EndTechnique("modelalpha", techniqueId);
}

void PathArrows::AddToScene()
{
    if (g_geometry)
        g_geometry->AddObjectToScene(this, 0);
}

void PathArrows::RemoveFromScene()
{
    if (g_geometry)
        g_geometry->RemoveObjectFromScene(this, 0);
}

bool PathArrows::GetObb(OrientedBox& out)
{
    out = box;
    return true;
}
