#pragma once
// PathArrows: the scene object (class "patharrows") that draws the path a
// unit is about to walk, one small model per hex: within this turn's
// movement or beyond it, before or after the step where a cover would stop
// it, the last step, or a hex where an enemy stands. The markers bob; the
// last one also turns. Type 2 is the world map's, type 3 the arena's.

#include "Headers/zp_igobject.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

constexpr uint32_t PATH_ARROW_KIND_COUNT = 7;
constexpr uint32_t PATH_ARROWS_NO_STOP = 0xFFFFFFFFu;

// A model the arrows draw: its file and the mesh part it was loaded into
// (-1 while not loaded).
struct PathArrowModel
{
    CString file;
    int32_t part[2] = {-1, -1};
};

struct PathArrowPoint
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

class PathArrows final : public ZPIGObject
{
public:
    explicit PathArrows(int32_t type);
    ~PathArrows() override;

    // The model file of a marker kind for an object type; null for none.
    static const char* ModelFile(int32_t type, uint32_t kind);

    void ShowPath(const ZPUID& unitId, const CDynamicArray<uint32_t>& path, const CDynamicArray<ZPUID>& listed,
                  uint32_t newBudget, uint32_t newStopIndex);
    void Clear();
    using ZPIGObject::SetVisible;
    void SetVisible(bool visible) { dwflags = visible ? (dwflags | GOFLAG_VISIBLE) : (dwflags & ~GOFLAG_VISIBLE); }
    void UpdateHeadings();

    const char* GetClassName() override { return "patharrows"; }
    bool IsInFrustum(const Frustum&) override { return true; }
    void* GetInterface(const char* interfaceName) override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    bool GetObb(OrientedBox& out) override;

    int32_t type = 0;
    uint32_t budget = 0;
    ZPUID unit;
    PathArrowPoint endPosition;
    float endYaw = 0.0f;
    float time = 0.0f;
    OrientedBox box;
    uint32_t stopIndex = PATH_ARROWS_NO_STOP;
    int32_t techniqueId = -1;
    PathArrowModel models[PATH_ARROW_KIND_COUNT];
    CDynamicArray<uint32_t> hexes;
    CDynamicArray<PathArrowPoint> points;
    CDynamicArray<float> phases;
    CDynamicArray<int32_t> kinds;
    CDynamicArray<float> headings;
};
