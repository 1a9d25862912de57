// hex grass: the blue-noise patterns the grass lays blades out from, and the
// grass lines of hex run (random seed, grass sets of cells, a cell's blades,
// impulses, waves and trails).

#include "zptool_hex_grass.h"

#include "base/crt_rand.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_grass.h"
#include "zptool_hex_map.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Prints blade patterns and, for hex run, changes and inspects the grass of the run's map.
// RunHexGrassCommand needs no map: it seeds the generator, makes one pattern and lists its points.
// RunHexGrassLine works on the map, where seed and grassset run even if there is no grass and the
// other lines go through the map's HexmapGrass. The generator is shared by the whole program, so
// where a seed line stands among the others matters.
bool Float(const std::string& text, float& out)
{
    return ToolParseFloat(text, out) && std::isfinite(out);
}

// Reads w[first] onwards without checking the length, so callers compare w.size() first in the
// same condition. Numbers before a bad one are already written to out when it returns false.
bool Floats(const std::vector<std::string>& w, size_t first, float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!Float(w[first + i], out[i]))
            return false;
    return true;
}

} // namespace

int RunHexGrassCommand(const ZpToolArgs& args)
{
    // grass pattern DENSITY [--seed S]
    uint32_t density = 0, seed = 1;
    // args[0] is the command's own name, so the plain form has three words and the seeded form
    // five.
    const bool seeded = args.size() == 5 && args[3] == "--seed";
    if ((args.size() != 3 && !seeded) || args[1] != "pattern" ||
        !ToolParseDecimal(args[2], 0, 0xFFFFFFFFu, density) ||
        (seeded && !ToolParseDecimal(args[4], 0, 0xFFFFFFFFu, seed)))
        return ToolUsage("hex");
    // Seeded right before the pattern is made, with 1 when no --seed is given, so runs without the
    // option start from the same generator state.
    crt_srand(seed);
    std::vector<int16_t> pool;
    GrassPatternInfo info;
    const float spacing = GenerateGrassPattern(density, pool, &info);
    // The pool is flat, two values to a point, so 6 values are reported as 3 points.
    std::printf("pattern density %u spacing %.6f F %u H %u R %u points %zu\n", info.density, double(spacing),
                info.gridHalfWidth, info.gridHalfHeight, info.kernelRadius, pool.size() / 2);
    for (size_t i = 0; i + 1 < pool.size(); i += 2)
        std::printf("point %d %d\n", int(pool[i]), int(pool[i + 1]));
    return 0;
}

int RunHexGrassLine(HexRunState& state, const std::vector<std::string>& w, int line)
{
    const std::string& op = w[0];
    // Every name here needs a branch below except "trail", which is what remains at the end. A
    // name added without a branch would be read as a trail.
    static const char* const mine[] = {"seed", "grassset", "grass", "blades", "grassframe", "impulse", "wave", "trail"};
    bool known = false;
    for (const char* name : mine)
        known = known || op == name;
    if (!known)
        return -1;
    ZPHexmap& map = *state.map;
    auto bad = [&]() {
        ToolFail("line %d: bad line '%s'", line, op.c_str());
        return 0;
    };
    HexmapGrass* grass = map.grass.get();
    // seed and grassset do not use the grass object, so they are let through without one; past
    // this test the other branches use the pointer unchecked.
    if (!grass && op != "seed" && op != "grassset")
    {
        ToolFail("line %d: the map has no grass", line);
        return 0;
    }
    uint32_t a = 0;
    float v[7] = {};
    if (op == "seed")
    {
        if (w.size() != 2 || !ToolParseDecimal(w[1], 0, 0xFFFFFFFFu, a))
            return bad();
        // The program's one generator: the grass and the wakes draw from it.
        crt_srand(a);
        return 1;
    }
    if (op == "grassset")
    {
        int32_t set = 0;
        if (w.size() != 3 || !ToolParseInt(w[2], -1, 255, set) )
            return bad();
        if (w[1] == "all")
        {
            for (ZPHexCell& c : map.cells)
                c.grassSet = set;
            return 1;
        }
        // The cell number is parsed before IsInside sees it, and a cell off the map is a bad line,
        // so the index below stays within the cells.
        if (!ToolParseDecimal(w[1], 0, 0xFFFFFFFFu, a) || !map.IsInside(a))
            return bad();
        // Bound again at the next rebuild.
        map.cells[a].grassSet = set;
        return 1;
    }
    if (op == "grass")
    {
        if (w.size() != 2 || !ToolParseDecimal(w[1], 0, 0xFFFFFFFFu, a))
            return bad();
        // A negative slot means the grass has no place for this cell; node stays null and the line
        // prints zeros instead of failing.
        const int32_t slot = grass->FindSlot(a);
        GrassCellNode* node = slot < 0 ? nullptr : grass->GetOrCreateNode(uint32_t(slot));
        uint32_t moved = 0;
        if (node)
        {
            // Stepped before counting so that the blades are where the node's step puts them.
            // Asking is therefore not a pure read: the node has been stepped afterwards. A blade
            // counts as moved when its x or z differs at all from its base.
            grass->StepNode(*node);
            for (const GrassBlade& b : node->blades)
                moved += (b.x != b.baseX || b.z != b.baseZ) ? 1u : 0u;
        }
        std::printf("grass %u blades %zu drawable %u moved %u\n", a, node ? node->blades.size() : size_t(0),
                    node ? node->drawable : 0u, moved);
        return 1;
    }
    if (op == "grassframe")
    {
        // The grass clock, what the last frame drew and the impulses alive.
        if (w.size() != 1)
            return bad();
        std::printf("grassframe time %.4f frame %u buffers %d drawn %u nodes %u live %u\n", grass->GetTime(),
                    grass->GetFrame(), grass->HasBuffers() ? 1 : 0, grass->GetBladesDrawn(), grass->GetNodeCount(),
                    GrassImpulse::LiveCount());
        return 1;
    }
    if (op == "blades")
    {
        // The blades of a cell after one frame's node steps, with the
        // widths the borders and the obstacles leave them.
        if (w.size() != 2 || !ToolParseDecimal(w[1], 0, 0xFFFFFFFFu, a) || !map.IsInside(a))
            return bad();
        const int32_t slot = grass->FindSlot(a);
        GrassCellNode* node = slot < 0 ? nullptr : grass->GetOrCreateNode(uint32_t(slot));
        if (node)
            grass->StepNode(*node);
        Vector3 centre;
        map.GetCellCenter(a, centre);
        std::printf("blades %u centre %.4f %.4f count %zu obstacles %zu maxw %.4f\n", a, double(centre.x),
                    double(centre.z), node ? node->blades.size() : size_t(0), node ? node->obstacles.size() : size_t(0),
                    double(grass->GetMaxWidth()));
        if (node)
            for (const GrassBlade& b : node->blades)
                std::printf("blade %.4f %.4f width %u border %u obstacle %u\n", double(b.x), double(b.z),
                            unsigned(b.width), unsigned(b.borderWidth), unsigned(b.obstacleWidth));
        return 1;
    }
    if (op == "impulse")
    {
        if (w.size() != 7 || !Floats(w, 1, v, 6))
            return bad();
        // HitCount is a running total, so the difference across the call gives the hits of this
        // impulse alone.
        const uint64_t before = HexmapGrass::HitCount();
        grass->AddImpulse(Vector3(v[0], 0.0f, v[1]), Vector3(v[2], 0.0f, v[3]), v[4], v[5]);
        std::printf("impulse hit %llu\n", static_cast<unsigned long long>(HexmapGrass::HitCount() - before));
        return 1;
    }
    if (op == "wave")
    {
        if (w.size() != 6 || !Floats(w, 1, v, 5))
            return bad();
        // The script's order is X Z SPEED R S, but the call takes the speed last: "wave 1 2 5 3
        // 0.5" passes 3, 0.5 and 5 after the point.
        const uint32_t nodes = grass->AddWave(Vector3(v[0], 0.0f, v[1]), v[3], v[4], v[2]);
        std::printf("wave nodes %u live %u\n", nodes, GrassImpulse::LiveCount());
        return 1;
    }
    // trail X0 Z0 X1 Z1 W S SPEED
    if (w.size() != 8 || !Floats(w, 1, v, 7))
        return bad();
    // The rectangle takes the trail's end first and its start second: for "trail 0 0 10 0 ..." the
    // first point is (10, 0, 0) and the second the origin.
    const uint32_t nodes =
        grass->AddImpulseRect(Vector3(v[2], 0.0f, v[3]), Vector3(v[0], 0.0f, v[1]), v[4], v[5], v[6]);
    std::printf("trail nodes %u live %u\n", nodes, GrassImpulse::LiveCount());
    return 1;
}
