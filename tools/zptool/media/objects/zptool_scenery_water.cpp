// zptool scenery water / clouds / cubemap: the water surface built from a cell
// map (its tiles and counts), the cloud layers of a scene after some frames
// (their scroll and the shadow planes they publish) and a cube-map probe's
// faces, rendered, saved and loaded back.
#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_png.h"
#include "zptool_engine.h"

#include "base/crt_rand.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "objects/scenery/zp_go_clouds.h"
#include "objects/scenery/zp_go_cubemap.h"
#include "objects/scenery/zp_go_water.h"
#include "objects/scenery/zp_water_geometry.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// Carries out three scenery commands and one set-up helper for a scene that is already loaded. The
// water build needs no engine: a grid size and an optional cell map go into BuildWaterGeometry and
// tile counts come out. The cloud and cube-map commands pass a callback to RunOnWaterScene, which
// opens the session and the world, and pick their objects from the scene by type.
// StartShotWaterMap finds a water object in the caller's world, tells it its area, reflected
// objects and level, and hands it the cell map last.
int RunSceneryWater(const ZpToolArgs& args);
int RunSceneryClouds(const ZpToolArgs& args);
int RunSceneryCubeMap(const ZpToolArgs& args);
bool StartShotWaterMap(ToolSceneWorld& world, const std::string& spec);

namespace {

void CollectWaterToolObjects(const ZPUID& id, std::vector<ZPIGObject*>& out)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    out.push_back(object);
    for (int32_t i = 0; i < object->GetChildCount(); ++i)
    {
        ZPUID child;
        if (object->GetChild(i, child))
            CollectWaterToolObjects(child, out);
    }
}

// The options come by value because an empty backend is filled in here; the caller's copy keeps
// its empty one. Returns 1 when the kernel, the backend or the scene fails to open, otherwise what
// run returns.
int RunOnWaterScene(GfxOptions options, const char* defaultBackend,
                    const std::function<int(ToolEngine&, ToolSceneWorld&)>& run)
{
    std::string path = options.words[0];
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    ToolEngine session("scenery");
    if (options.backend.empty())
        options.backend = defaultBackend;
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    int result = 1;
    {
        ToolSceneWorld world;
        if (world.Load(path))
            result = run(session, world);
    }
    ToolEngine::PrintLinesToStderr();
    return result;
}

// Keeps the pre-order of the walk. With T as ZPIGObject it returns every object reached, which is
// how StartShotWaterMap uses it.
template <typename T> std::vector<T*> SceneObjectsOf(ToolSceneWorld& world)
{
    ZPUID root;
    world.scene.GetRoot(root);
    std::vector<ZPIGObject*> objects;
    CollectWaterToolObjects(root, objects);
    std::vector<T*> found;
    for (ZPIGObject* object : objects)
        if (auto* typed = dynamic_cast<T*>(object))
            found.push_back(typed);
    return found;
}

} // namespace

// "water build W H CELL [--map FILE] [--level L]".
int RunSceneryWater(const ZpToolArgs& args)
{
    GfxOptions options;
    // The size test comes first so that args[1] is read only when it exists; option parsing then
    // starts behind the word "build".
    if (args.size() < 2 || args[1] != "build" || !ParseGfxOptions(args, 2, options) || options.words.size() != 3 ||
        !options.NamedOnly({"--map", "--level"}))
        return ToolUsage("scenery");
    int32_t width = 0, height = 0;
    WaterBuildInput input;
    // Zero passes here and is left to BuildWaterGeometry to accept or refuse.
    if (!ToolParseInt(options.words[0], 0, 1 << 20, width) || !ToolParseInt(options.words[1], 0, 1 << 20, height) ||
        !ToolParseFloat(options.words[2], input.cellSize))
        return ToolUsage("scenery");
    if (const std::string* level = options.Get("--level"); level && !ToolParseFloat(*level, input.level))
        return ToolUsage("scenery");
    input.width = uint32_t(width);
    input.height = uint32_t(height);
    // Declared outside the option's block because input.map only borrows its bytes: the vector has
    // to live until BuildWaterGeometry has returned.
    std::vector<uint8_t> map;
    if (const std::string* file = options.Get("--map"))
    {
        std::ifstream in(*file, std::ios::binary);
        if (!in)
            return ToolFail("cannot read '%s'", file->c_str());
        map.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // One byte per cell: a 64 x 32 grid needs 2048 bytes. The product is formed in size_t
        // because two sides of up to 1048576 would overflow int32_t.
        if (map.size() != size_t(width) * size_t(height))
            return ToolFail("'%s' holds %zu bytes, not %d x %d", file->c_str(), map.size(), width, height);
        input.map = map.data();
    }
    // A fixed seed, so that numbers drawn from this generator during the build repeat from run to
    // run and the printed counts can be compared.
    crt_srand(1);
    std::vector<WaterQuadrantGeometry> tiles;
    if (!BuildWaterGeometry(input, tiles))
        return ToolFail("a water grid of %d x %d cells cannot be built", width, height);
    std::printf("tiles %zu\n", tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const WaterQuadrantGeometry& t = tiles[i];
        std::printf("tile %zu x %u %u z %u %u surface %zu %u foam %zu %u walls %zu %u\n", i, t.x0, t.x1, t.z0, t.z1,
                    t.surface.size(), t.SurfaceTriangles(), t.foam.size(), t.FoamTriangles(), t.walls.size(),
                    t.WallTriangles());
    }
    return 0;
}

// "clouds FILE [--frames N --dt T]".
int RunSceneryClouds(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || args.empty() || options.words.size() != 1 ||
        !options.NamedOnly({"--frames", "--dt"}))
        return ToolUsage("scenery");
    int32_t frames = 1;
    float dt = 1.0f / 30.0f;
    if (const std::string* text = options.Get("--frames"); text && !ToolParseInt(*text, 0, 100000000, frames))
        return ToolUsage("scenery");
    // Written as !(dt >= 0) so that a NaN is refused along with negative steps; dt < 0 would let a
    // NaN through.
    if (const std::string* text = options.Get("--dt"); text && (!ToolParseFloat(*text, dt) || !(dt >= 0.0f)))
        return ToolUsage("scenery");
    return RunOnWaterScene(options, "null", [&](ToolEngine& session, ToolSceneWorld& world) {
        const std::vector<ZPGoClouds*> layers = SceneObjectsOf<ZPGoClouds>(world);
        if (layers.empty())
            return ToolFail("%s: no cloud layer", options.words[0].c_str());
        // One still frame places the lights; the layers then run alone.
        session.Kernel().fixedStepEnabled = true;
        session.Kernel().fixedStep = 0.0f;
        session.Graphics().Process(1);
        world.geometry.Process(4);
        session.Graphics().Process(2);
        // From here a layer step lasts dt seconds: 30 frames at the default 1/30 scroll the layer
        // by about one second. The still frame above ran with a step of 0, so it adds no time to
        // that.
        session.Kernel().fixedStep = dt;
        // A layer runs all its frames and is printed before the next one starts. With --frames 0
        // the loop is skipped and the starting scroll is printed.
        for (ZPGoClouds* layer : layers)
        {
            for (int32_t i = 0; i < frames; ++i)
                layer->Process();
            std::printf("clouds \"%s\" vertices %u triangles %u scroll %.6f %.6f\n", layer->name.GetText(),
                        layer->GetVertexCount(), layer->GetTriangleCount(), double(layer->GetScrollU()),
                        double(layer->GetScrollV()));
            const float* u = layer->GetShadowU();
            const float* v = layer->GetShadowV();
            std::printf("shadow %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", double(u[0]), double(u[1]),
                        double(u[2]), double(u[3]), double(v[0]), double(v[1]), double(v[2]), double(v[3]));
        }
        return 0;
    });
}

// "cubemap FILE --name NAME [--save OUT.t]".
int RunSceneryCubeMap(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || args.empty() || options.words.size() != 1 ||
        !options.NamedOnly({"--name", "--save", "--face-out"}) || !options.Get("--name"))
        return ToolUsage("scenery");
    // "--face-out I,FILE.png": face I of the cube map loaded back, as a picture.
    int32_t faceOut = -1;
    std::string facePath;
    if (const std::string* text = options.Get("--face-out"))
    {
        const size_t comma = text->find(',');
        // A face picture needs --save, since it is taken from the cube map loaded back from that
        // file. The first comma splits the text, so "2,a,b.png" is face 2 and the path "a,b.png".
        if (comma == std::string::npos || !options.Get("--save") ||
            !ToolParseInt(text->substr(0, comma), 0, 5, faceOut))
            return ToolUsage("scenery");
        facePath = text->substr(comma + 1);
        char here[4096];
        if (!facePath.empty() && facePath[0] != '/' && getcwd(here, sizeof here))
            facePath = std::string(here) + "/" + facePath;
    }
    const std::string wanted = *options.Get("--name");
    // The file is a name of the program folder: loading reaches no other.
    const std::string save = options.Get("--save") ? *options.Get("--save") : std::string();
    return RunOnWaterScene(options, "gl", [&](ToolEngine& session, ToolSceneWorld& world) {
        ZPGoCubeMap* probe = nullptr;
        // The search does not stop at the first hit: of several probes with that name the last in
        // scene order is used.
        for (ZPGoCubeMap* candidate : SceneObjectsOf<ZPGoCubeMap>(world))
            if (wanted == candidate->name.GetText())
                probe = candidate;
        if (!probe)
            return ToolFail("no cube-map probe \"%s\"", wanted.c_str());
        // Row 3 of the matrix holds the translation, so this is the probe's position. A centre of
        // (10, 2, 5) and a face direction of (1, 0, 0) print the target 11 2 5.
        const Vector3 centre = probe->worldMatrix.GetRow(3);
        for (int32_t face = 0; face < 6; ++face)
        {
            const CubeFaceView view = CubeMapFaceView(face);
            const Vector3 target = centre + view.direction;
            std::printf("face %d target %.6f %.6f %.6f up %.6f %.6f %.6f\n", face, double(target.x),
                        double(target.y), double(target.z), double(view.up.x), double(view.up.y),
                        double(view.up.z));
        }
        std::printf("ready %d\n", probe->IsReady() ? 1 : 0);
        if (save.empty())
            return 0;
        // The faces at the size the scene asks for.
        probe->CreateCubeMap(probe->GetTextureSize());
        // One frame first: the scene's visible objects are what the faces
        // draw.
        session.Graphics().Process(1);
        world.geometry.Process(4);
        session.Graphics().Process(2);
        // A second graphics step 1 opens the frame in which the faces are rendered, and step 2
        // below closes it. The closing step runs before the result is tested, so a failed render
        // leaves no frame open.
        session.Graphics().Process(1);
        const bool rendered = probe->RenderCubeMap();
        session.Graphics().Process(2);
        if (!rendered)
            return ToolFail("the probe \"%s\" did not render", wanted.c_str());
        if (!probe->SaveCubeMap(save.c_str()))
            return ToolFail("cannot save the cube map to '%s'", save.c_str());
        std::printf("saved \"%s\" size %u\n", save.c_str(), probe->GetCubeTexture()->GetWidth());
        // Cleared before the load, so that the size printed afterwards is not one kept from the
        // rendering.
        probe->textureSize = 0;
        if (!probe->LoadCubeMap(save.c_str()))
            return ToolFail("cannot load the cube map '%s'", save.c_str());
        GENERAL_TEXTURE* loaded = probe->GetCubeTexture();
        std::printf("loaded size %d cube %d\n", probe->GetTextureSize(), loaded && loaded->IsCube() ? 1 : 0);
        if (faceOut < 0)
            return 0;
        // The cast to a cube texture holds only when IsCube says so; otherwise cube is null and
        // the next test reports the missing face.
        auto* cube = loaded && loaded->IsCube() ? static_cast<IDirect3DCubeTexture9*>(loaded->GetD3DTexture())
                                                : nullptr;
        IDirect3DSurface9* surface = nullptr;
        D3DLOCKED_RECT locked{};
        // GetCubeMapSurface hands out a counted reference, which is why Release below runs whether
        // or not the pixels could be read.
        if (!cube || FAILED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(faceOut), 0, &surface)) || !surface)
            return ToolFail("the loaded cube map has no face %d", faceOut);
        D3DSURFACE_DESC desc{};
        // PngFromBgra takes four bytes per pixel in blue, green, red, alpha order, which is how
        // A8R8G8B8 lies in memory. The && chain leaves other formats unlocked, so ok also says
        // whether UnlockRect is due.
        bool ok = SUCCEEDED(surface->GetDesc(&desc)) && desc.Format == D3DFMT_A8R8G8B8 &&
                  SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        PngImage picture;
        if (ok)
        {
            // The pixels are turned into the picture before UnlockRect, after which pBits is no
            // longer valid. Rows are Pitch bytes apart, which may be more than four times the
            // width.
            picture = PngFromBgra(static_cast<const uint8_t*>(locked.pBits), desc.Width, desc.Height,
                                  uint32_t(locked.Pitch));
            surface->UnlockRect();
        }
        surface->Release();
        if (!ok)
            return ToolFail("face %d of the loaded cube map cannot be read", faceOut);
        return WriteToolPng(facePath, picture) ? 0 : 1;
    });
}

// "gfx shot --water-map NAME,FILE,W,H,CELL[,LEVEL]": the scene's water
// object NAME built over the cell map FILE (W x H bytes) as the tile terrain
// would build it: the zone over the whole map, every other object of the
// scene reflected, the surface at -LEVEL when given.
bool StartShotWaterMap(ToolSceneWorld& world, const std::string& spec)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at every comma and keeps empty pieces: "pond,map.bin,64,32,2" gives five parts and no
    // level. A comma inside the name or the path would shift the parts behind it.
    for (size_t comma = spec.find(','); comma != std::string::npos; comma = spec.find(',', start))
    {
        parts.push_back(spec.substr(start, comma - start));
        start = comma + 1;
    }
    parts.push_back(spec.substr(start));
    int32_t width = 0, height = 0;
    float cell = 0.0f;
    float level = 0.0f;
    // The count is tested first, so the indexes up to 4, and 5 for a sixth part, exist when they
    // are read. !(cell > 0) also refuses a NaN. Comparing ToolFail's exit code with 0 turns the
    // failure into false.
    if ((parts.size() != 5 && parts.size() != 6) || !ToolParseInt(parts[2], 1, 4096, width) ||
        !ToolParseInt(parts[3], 1, 4096, height) || !ToolParseFloat(parts[4], cell) || !(cell > 0.0f) ||
        (parts.size() == 6 && !ToolParseFloat(parts[5], level)))
        return ToolFail("--water-map wants NAME,FILE,W,H,CELL[,LEVEL]") == 0;
    ZPGoWater* water = nullptr;
    std::vector<ZPUID> reflected;
    // Besides the wanted water, other waters, clouds and cube-map probes are kept out of the
    // reflected list, and so is an object without a parent, such as the scene root.
    for (ZPIGObject* object : SceneObjectsOf<ZPIGObject>(world))
    {
        if (auto* candidate = dynamic_cast<ZPGoWater*>(object); candidate && parts[0] == candidate->name.GetText())
            water = candidate;
        else if (!dynamic_cast<ZPGoWater*>(object) && !dynamic_cast<ZPGoClouds*>(object) &&
                 !dynamic_cast<ZPGoCubeMap*>(object) && object->parentUid.IsNull() == false)
            reflected.push_back(object->uid);
    }
    if (!water)
        return ToolFail("no water object \"%s\" in the scene", parts[0].c_str()) == 0;
    // A file that did not open has its fail bit set without the end bit, which is the case caught
    // below; a file of the wrong length is caught by the size comparison.
    std::ifstream in(parts[1], std::ios::binary);
    std::vector<uint8_t> map((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return ToolFail("cannot read '%s'", parts[1].c_str()) == 0;
    if (map.size() != size_t(width) * size_t(height))
        return ToolFail("'%s' holds %zu bytes, not %d x %d", parts[1].c_str(), map.size(), width, height) == 0;
    // The zone is centred on the origin: 64 x 32 cells of size 2 give half sides of 64 and 32, so
    // the area runs from (-64, -32) to (64, 32).
    const float hw = float(width) * cell * 0.5f, hh = float(height) * cell * 0.5f;
    const float area[4] = {-hw, -hh, hw, hh};
    water->SetCliffMapArea(area);
    water->SetLinkedObjects(reflected);
    if (parts.size() == 6)
        water->SetLevel(level);
    // Handed over last, when the area, the reflected objects and the level are already set.
    water->SetCliffMap(uint32_t(width), uint32_t(height), map.data(), cell);
    return true;
}
