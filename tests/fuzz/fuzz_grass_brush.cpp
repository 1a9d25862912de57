// Replays any bytes as a grass brush listing against a small grid: the
// first six bytes give the step, the grid's far corner, the brush's least
// and most items and the atlas size; then every four bytes are a stroke
// (paint, erase, a sort step or new corners), a point, a radius and the
// ground's height. After each stroke every item stands in its own marked
// cell inside the grid, with an atlas cell inside the atlas, the stroke kept
// to its attempt budget, and the buffers hold four corners an item.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"

#include "base/crt_rand.h"
#include "geometry/zp_go_plain.h"
#include "kernel/zp_object_registry.h"
#include "objects/scenery/zp_go_grass.h"
#include "objects/scenery/zp_scenery_edit.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzz_grass_brush {

namespace {

// A flat ground at a height the listing sets; rays straight down meet it.
class PlaneHost : public SceneryEditHost
{
public:
    float RootPickByRay(ZPUID& hitObject, const Vector3& start, const Vector3& end) override
    {
        hitObject = ZPUID();
        if (start.y < height || end.y > height)
            return -1.0f;
        hitObject = ground;
        return start.y - height;
    }
    bool TerrainHeightAt(const ZPUID&, const Vector3&, float&) override { return false; }
    ZPUID ground;
    float height = 0.0f;
};

void Check(ZPGoGrass& grass)
{
    const auto& records = grass.GetRecords();
    if (records.size() != grass.CountOccupied())
        std::abort();
    if (grass.GetLastPaintAttempts() > 10u * grass.brushMax)
        std::abort();
    const float last = std::max(std::floor(grass.spriteInTexture) - 1.0f, 0.0f);
    for (const GrassRecord& r : records)
    {
        if (r.x < grass.gridMin.x || r.x > grass.gridMax.x || r.z < grass.gridMin.z || r.z > grass.gridMax.z)
            std::abort();
        if (r.column < 0.0f || r.column > last || r.row < 0.0f || r.row > last)
            std::abort();
    }
    std::vector<GrassSpriteVertex> vertices;
    std::vector<uint32_t> indices;
    if (!records.empty() && (!grass.ReadBuffers(vertices, indices) || vertices.size() != 4 * records.size() ||
                             indices.size() != 6 * records.size()))
        std::abort();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics("zp_fuzz_grass_brush");
    if (size < 6)
        return 0;
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    PlaneHost host;
    SceneryEditHost::Set(&host);
    {
        // No geometry service: the field draws no model and enters no scene.
        PlainSceneObject ground(nullptr, "FuzzGround");
        host.ground = ground.uid;
        ZPGoGrass grass(nullptr);
        grass.gridStep = float(data[0] % 16 + 1) * 0.25f;
        grass.gridMin = Vector3(0.0f, 0.0f, 0.0f);
        grass.gridMax = Vector3(float(data[1] % 12), 0.0f, float(data[2] % 12));
        grass.brushMin = data[3] % 8;
        grass.brushMax = data[4] % 16;
        grass.spriteInTexture = float(data[5] % 5);
        grass.target = ground.uid;
        grass.CreateGrid();
        crt_srand(7);
        for (size_t at = 6; at + 4 <= size && at < 6 + 4 * 64; at += 4)
        {
            const float x = float(data[at + 1]) / 16.0f - 2.0f;
            const float z = float(data[at + 2]) / 16.0f - 2.0f;
            grass.brushRadius = float(data[at + 3] % 64) / 8.0f;
            host.height = float(int(data[at] >> 2) - 32) / 8.0f;
            switch (data[at] & 3)
            {
            case 0: grass.PaintAt(x, 0.0f, z); break;
            case 1: grass.EraseAt(x, 0.0f, z); break;
            case 2: grass.SortStep(Vector3(x, 1.0f, z)); break;
            default:
                // New corners: the items go, as after the editor's second
                // corner click.
                grass.gridMax = Vector3(x, 0.0f, z);
                grass.CreateGrid();
                grass.EraseAt(0.0f, 0.0f, 0.0f);
                grass.brushRadius = 1e9f;
                grass.EraseAt(0.0f, 0.0f, 0.0f);
                break;
            }
            Check(grass);
        }
    }
    SceneryEditHost::Set(nullptr);
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    graphics.EndInput();
    return 0;
}

} // namespace fuzz_grass_brush

ZP_FUZZ_TARGET(fuzz_grass_brush)
