// The world grid in the hex command: hex run's selection lines (select,
// worldgrid, lighting) and "hex minimap", the area object of a scene map's
// selection rendered from above as the game core renders its minimap layer
// (with --reveal the territory texture under it, zptool_hex_minimap.cpp).

#include "zptool_hex_grid.h"

#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_hex_map.h"
#include "zptool_hex_minimap.h"
#include "zptool_png.h"
#include "zptool_engine.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_worldgrid.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

// Turns lists of cells into a map's selection and shows the world grid that comes of it. In a hex
// run a select line has to precede worldgrid, which updates the grid for a frustum and lists the
// instances that show something. RunHexMinimap is a command of its own: it opens a session and a
// graphics service, loads a scene, sets the selection, renders the area object into a texture and
// writes that as a PNG. Both paths share ParseHexCellList and SetMinimapSelection. The side length
// below sizes the screen and the texture alike.
constexpr int32_t kMinimapSize = 256;

} // namespace

// Clears out and sizes it to bits first, so "none" gives a selection of the right size with
// nothing set. A repeated cell is harmless: "3,5,3" sets bits 3 and 5. After a failure out may
// hold the cells that came before the bad one, so callers must drop it.
bool ParseHexCellList(const std::string& text, uint32_t bits, HexBitSet& out)
{
    out = HexBitSet();
    out.Resize(bits);
    if (text == "none")
        return true;
    size_t at = 0;
    while (at <= text.size())
    {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        uint32_t cell = 0;
        if (!ToolParseDecimal(text.substr(at, end - at), 0, 0xFFFFFFFEu, cell))
        {
            ToolFail("bad cell list '%s'", text.c_str());
            return false;
        }
        if (cell >= bits)
        {
            ToolFail("cell %u is not on the map (%u cells)", cell, bits);
            return false;
        }
        out.Set(cell);
        // With no comma left, end is the text's size, which puts at one past it and stops the
        // loop.
        at = end + 1;
    }
    return true;
}

namespace {

// The whole map seen from straight above, for runs without a camera.
Frustum ViewFromAbove(const ZPHexmap& map)
{
    HexRect extent;
    map.GetMapExtent(extent);
    // The margin widens the box by two hex sizes on each side: an extent 100 wide with hexSize 5
    // gives a half width hx of 60.
    const float margin = 2.0f * map.hexSize;
    const float cx = 0.5f * (extent.minX + extent.maxX);
    const float cz = 0.5f * (extent.minZ + extent.maxZ);
    const float hx = 0.5f * (extent.maxX - extent.minX) + margin;
    const float hz = 0.5f * (extent.maxZ - extent.minZ) + margin;
    Frustum frustum;
    frustum.SetOrthographic(Vector3(-hx, -hz, 0.0f), Vector3(hx, hz, 200.0f));
    // The up vector is +Z because the view runs along -Y, where the usual +Y up would be parallel
    // to it and give no orientation. From height 100, the depth of 200 reaches down to y -100.
    MatrixLookAt(frustum.view, Vector3(cx, 100.0f, cz), Vector3(cx, 0.0f, cz), Vector3(0.0f, 0.0f, 1.0f));
    return frustum;
}

// Sorted by cell and then mask, so the output does not depend on the order of the pool. Instances
// with an empty mask get no line but still count in the last one: four instances with two shown
// print two lines and "pool 4".
void PrintInstances(const WorldGrid& grid)
{
    std::vector<std::pair<int32_t, uint32_t>> shown;
    for (const WorldGridInstance& instance : grid.instances)
        if (instance.shownMask != 0)
            shown.emplace_back(instance.cell, instance.shownMask);
    std::sort(shown.begin(), shown.end());
    for (const auto& [cell, mask] : shown)
        std::printf("instance %d mask 0x%02x\n", cell, mask);
    std::printf("pool %zu\n", grid.instances.size());
}

} // namespace

int RunHexGridLine(HexRunState& state, const std::vector<std::string>& w, int line)
{
    const std::string& op = w[0];
    if (op != "select" && op != "worldgrid" && op != "lighting")
        return -1;
    ZPHexmap& map = *state.map;
    auto bad = [&]() {
        ToolFail("line %d: bad line '%s'", line, op.c_str());
        return 0;
    };
    if (op == "select")
    {
        // "bits N" gives a selection of another size than the map's.
        uint32_t bits = map.GetCellCount();
        if (w.size() == 4 && w[2] == "bits")
        {
            // The parse replaces the map's cell count in bits, so the list is checked against N:
            // "select 90 bits 100" is accepted even on a map of 50 cells.
            if (!ToolParseDecimal(w[3], 0, 1u << 24, bits))
                return bad();
        }
        else if (w.size() != 2)
            return bad();
        HexBitSet selection;
        // The parser has already given its message, so this returns 0 without adding a "bad line".
        if (!ParseHexCellList(w[1], bits, selection))
            return 0;
        map.SetMinimapSelection(selection);
        return 1;
    }
    if (op == "lighting")
    {
        if (w.size() != 2 || (w[1] != "off" && w[1] != "on"))
            return bad();
        if (w[1] == "off")
            map.SetLightingMode(0);
        else
            map.UpdateLighting(0);
        return 1;
    }
    const bool camera = w.size() == 2 && w[1] == "camera";
    if (w.size() != 1 && !camera)
        return bad();
    if (!map.worldGrid)
    {
        ToolFail("line %d: worldgrid needs a selection first", line);
        return 0;
    }
    // Only the camera form needs the service; the plain form builds its frustum from the map's
    // extent and runs without graphics.
    if (camera && !g_graphics)
    {
        ToolFail("line %d: worldgrid camera needs the graphics service", line);
        return 0;
    }
    // The whole map from straight above, or the graphics service's camera.
    map.worldGrid->Update(camera ? g_graphics->GetFrustum() : ViewFromAbove(map));
    PrintInstances(*map.worldGrid);
    return 1;
}

int RunHexMinimap(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 ||
        !options.NamedOnly({"--select", "--out", "--reveal", "--time"}))
        return ToolUsage("hex");
    // Revealed areas: the territory texture, with the selection over it.
    if (options.Get("--reveal"))
        return RunHexMinimapReveal(options);
    if (options.Get("--time"))
        return ToolFail("--time goes with --reveal");
    const std::string* select = options.Get("--select");
    const std::string* out = options.Get("--out");
    if (!select || !out)
        return ToolUsage("hex");
    // The session enters the program folder: names are taken from here first.
    char here[4096];
    std::string scenePath = options.words[0];
    std::string outPath = *out;
    // If the current folder cannot be read, both names stay as they were typed.
    if (getcwd(here, sizeof here))
    {
        if (!scenePath.empty() && scenePath[0] != '/')
            scenePath = std::string(here) + "/" + scenePath;
        if (!outPath.empty() && outPath[0] != '/')
            outPath = std::string(here) + "/" + outPath;
    }
    // Tested before the session opens, so an unreadable scene fails without starting graphics, and
    // the message shows the name as typed.
    if (access(scenePath.c_str(), R_OK) != 0)
        return ToolFail("unknown scene '%s'", options.words[0].c_str());
    if (options.backend.empty())
        options.backend = "gl";
    ToolEngine session("hex");
    if (!OpenGfxKernel(session, options))
        return 1;
    session.SetScreen(kMinimapSize, kMinimapSize);
    if (!session.OpenService(options.backend))
        return 1;
    ZP_GRAPHICS& graphics = session.Graphics();
    // Registered only when the service has no material classes yet, so they are not added a second
    // time.
    if (graphics.GetMaterialClassCount() == 0)
        graphics.RegisterXShaderClasses();
    int rc = 0;
    {
        // The block ends the world, with its scene and map, before the log is printed and while
        // the session's graphics service is still there.
        ToolSceneWorld world(ToolScene::Process);
        ZPHexmap* map = nullptr;
        HexBitSet selection;
        if (!LoadHexScene(world.scene, scenePath, map) ||
            !ParseHexCellList(*select, map->GetCellCount(), selection))
            return 1;
        map->SetMinimapSelection(selection);
        WorldGridAreaObject* area = map->GetMinimapSelectionValue();
        GENERAL_TEXTURE* target = graphics.CreateTexture(5, kMinimapSize, kMinimapSize, 1, true, false, false, false);
        if (!area || !map->worldGrid || !target)
        {
            // The texture may exist although the area or the grid does not. It is a counted
            // reference, so this early way out has to drop it too.
            if (target)
                target->Release();
            return ToolFail("the minimap layer could not be made");
        }
        // The game core's camera of the minimap: above the middle of the
        // map's extent, truncated to whole units, looking down.
        HexRect extent;
        map->GetMapExtent(extent);
        const int32_t w = int32_t(extent.maxX - extent.minX);
        const int32_t h = int32_t(extent.maxZ - extent.minZ);
        // w / 2 is an integer division: an extent 101.7 wide gives w 101, an eye at x 50 and a
        // view 101 wide.
        const Vector3 eye(float(w / 2), 520.0f, float(h / 2));
        const Vector3 at(float(w / 2), -20.0f, float(h / 2));
        const Vector3 view(float(w), float(h), 300.0f);
        CDynamicArray<ZPUID> ids;
        ids.Add(map->worldGrid->GetAreaId());
        graphics.Process(1);
        const bool drawn = world.geometry.RenderObjectToTarget(ids, target, eye, at, -1, &view, 0, 0);
        graphics.Process(2);
        PngImage picture;
        IDirect3DSurface9* surface = nullptr;
        auto* texture = static_cast<IDirect3DTexture9*>(target->GetD3DTexture());
        // Each step runs only if the one before it worked, so a failed render or a missing texture
        // leaves surface null and read false.
        const bool read = drawn && texture && SUCCEEDED(texture->GetSurfaceLevel(0, &surface)) && surface &&
                          ReadBackSurface(graphics.GetDevice(), surface, picture);
        // GetSurfaceLevel adds a reference, which has to be dropped whether or not the readback
        // succeeded.
        if (surface)
            surface->Release();
        std::printf("minimap cells %u\n", area->lastDrawnCells);
        // Failures here set rc instead of returning, so the target is still released and the
        // service's log still printed.
        if (!read)
            rc = ToolFail("the minimap layer could not be read");
        else if (!WriteToolPng(outPath, picture))
            rc = 1;
        target->Release();
    }
    // The service's log goes with the picture, on stderr.
    ToolEngine::PrintLinesToStderr();
    return rc;
}
