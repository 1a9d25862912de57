// zptool mesh linker | drape: the batching meshes from the tool. linker loads
// a scene, reports what its mesh linker built and counts one frame's draw
// calls; drape loads a mesh file as offset meshes and drapes them over a
// height grid given on the command line.
#include "zptool_mesh_batch.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "mesh/zp_height_grid.h"
#include "mesh/zp_mesh_manager.h"
#include "objects/model/zp_rc_mesh_dlinker.h"
#include "mesh/zp_rc_mesh_linker.h"
#include "mesh/zp_rc_mesh_offset.h"
#include "objects/model/zp_go_mesh.h"
#include "objects/model/zp_go_meshlinker.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_mesh_load.h"
#include "zptool_png.h"
#include "zptool_engine.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

// Closing in the destructor covers the early returns of the verbs. Objects that use the session,
// such as a scene world or a mesh manager, are declared after it so that they are destroyed first.
class BatchSession : public ToolEngine
{
public:
    BatchSession() : ToolEngine("mesh") {}
    ~BatchSession() override { Close(); }

    // Without --backend the device is the given one.
    bool Open(const GfxOptions& options, const char* device = "null")
    {
        return OpenGfxKernel(*this, options) && OpenService(options.backend.empty() ? device : options.backend);
    }
};

ZPGoMeshLinker* FindLinker(ZP_GEOMETRY& geometry, const std::string& name)
{
    ZPUID id;
    // Null means either that no such object was found or that the one found is not a mesh linker;
    // the caller reports both alike.
    if (!geometry.FindObject(id, 35, name.c_str()))
        return nullptr;
    return dynamic_cast<ZPGoMeshLinker*>(ZPIGObject::FromUid(id));
}

void PrintBuilt(const ZPGoMeshLinker& linker)
{
    const ZPMeshResource* resource = linker.GetMeshResource();
    const uint32_t objects = linker.GetCollectedMeshes().GetCount();
    // A linker can have collected objects and still have no mesh resource, so the object count is
    // printed in this case too.
    if (!resource)
    {
        std::printf("kind none objects %u\n", objects);
        return;
    }
    if (auto* merged = dynamic_cast<const RcMeshDLinker*>(resource))
    {
        std::printf("kind %d objects %u vertices %zu indices %zu blend", resource->GetKind(), objects,
                    merged->Vertices().size(), merged->Indices().size());
        std::set<uint32_t> seen;
        for (const MergedVertex& v : merged->Vertices())
            if (seen.insert(v.blend[0]).second)
                std::printf(" %u", v.blend[0]);
        std::printf("\n");
    }
    else if (auto* linked = dynamic_cast<const RcMeshLinker*>(resource))
        std::printf("kind %d objects %u vertices %zu indices %zu blend\n", resource->GetKind(), objects,
                    linked->Vertices().size(), linked->Indices().size());
}

// The session's log lines go to stderr, so that stdout holds the answer.
void LogToStderr()
{
    ToolEngine::PrintLinesToStderr();
}

} // namespace

int RunMeshLinker(const ZpToolArgs& args)
{
    GfxOptions options;
    // Only one free word, the scene, is taken, and --name is required, so the later reads of both
    // need no test.
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({"--name"}) ||
        !options.Get("--name"))
        return ToolUsage("mesh");
    const std::string path = ToolAbsolutePath(options.words[0]);
    BatchSession session;
    if (!session.Open(options))
        return 1;
    ZP_GRAPHICS& graphics = session.Graphics();
    // The shader classes are registered if the service has none yet, and before the scene loads
    // its materials.
    if (graphics.GetMaterialClassCount() == 0)
        graphics.RegisterXShaderClasses();
    int result = 0;
    {
        // The world has a block of its own, so it is gone before the final LogToStderr and before
        // the session closes. Log lines from its destruction are thus printed too.
        ToolSceneWorld world;
        if (!world.Load(path))
        {
            LogToStderr();
            return 1;
        }
        ZPGoMeshLinker* linker = FindLinker(world.geometry, *options.Get("--name"));
        if (!linker)
        {
            LogToStderr();
            return ToolFail("no mesh linker named '%s'", options.Get("--name")->c_str());
        }
        PrintBuilt(*linker);
        // A fixed camera keeps the draw count comparable from run to run.
        graphics.SetCameraLookAt(Vector3(0.0f, 5.0f, -12.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
        NullD3DControls* controls = GetNullD3DControls(graphics.GetDevice());
        // The counter keeps running, so the count before the frame is taken off; draws made while
        // the scene loaded do not enter the result.
        const unsigned before = controls ? controls->DrawCalls() : 0;
        graphics.Process(1);
        world.geometry.Process(4);
        // Read before the second graphics call, so the difference covers the first call and the
        // geometry pass.
        const unsigned draws = controls ? controls->DrawCalls() - before : 0;
        graphics.Process(2);
        std::printf("draws %u\n", draws);
        // Without a counter the line above shows 0, and the exit code tells that this is no
        // measurement.
        if (!controls)
            result = ToolFail("the device counts no draw calls");
    }
    LogToStderr();
    return result;
}

int RunMeshDrape(const ZpToolArgs& args)
{
    GfxOptions options;
    // --grid takes one value, W. H, CELL and the heights arrive as free words after the file,
    // hence at least three of them.
    if (!ParseGfxOptions(args, 1, options) || options.words.size() < 3 || !options.NamedOnly({"--grid"}) ||
        !options.Get("--grid"))
        return ToolUsage("mesh");
    uint32_t width = 0, height = 0;
    float cell = 0.0f;
    if (!ToolParseDecimal(*options.Get("--grid"), 1, 4096, width) ||
        !ToolParseDecimal(options.words[1], 1, 4096, height) || !ToolParseFloat(options.words[2], cell) ||
        !(cell > 0.0f))
        return ToolFail("bad grid: --grid W H CELL HEIGHT... with W, H from 1 to 4096 and CELL above 0");
    // Heights belong to the corners, one more than the cells each way: a grid of 2 x 1 cells takes
    // 3 * 2 = 6.
    const size_t corners = size_t(width + 1) * (height + 1);
    if (options.words.size() != 3 + corners)
        return ToolFail("the grid of %u x %u cells takes %zu heights, not %zu", width, height, corners,
                        options.words.size() - 3);
    std::vector<float> points;
    points.reserve(corners * 3);
    for (size_t n = 0; n < corners; ++n)
    {
        float y = 0.0f;
        if (!ToolParseFloat(options.words[3 + n], y))
            return ToolFail("bad height '%s'", options.words[3 + n].c_str());
        // Heights run along x first, then z. With W 2 a row has 3 corners, so height 4 lies in
        // column 1, row 1, at x = cell and z = cell.
        points.insert(points.end(), {cell * float(n % (width + 1)), y, cell * float(n / (width + 1))});
    }
    HeightGrid grid;
    // The grid refers to the vector's storage, so points must stay alive and unchanged until the
    // last part is draped.
    grid.points = points.data();
    grid.cell = cell;
    grid.width = width;
    grid.height = height;
    const std::string name = ToolEngineName(ToolAbsolutePath(options.words[0]), ToolAbsolutePath(options.program));
    BatchSession session;
    if (!session.Open(options))
        return 1;
    ToolEngine::Lines().clear();
    ZP_MESH_MANAGER meshes;
    // The switch has to be set before the load, as it decides what kind of mesh the file is loaded
    // into.
    meshes.offsetMeshSwitch = 1;
    MeshEntry outside;
    const int32_t id = ToolLoadMeshFile(meshes, name, outside);
    // A mesh kept outside the manager is in the local entry; any other result is looked up by its
    // id, and a null entry means the load failed.
    MeshEntry* entry = id == kOutsideEntry ? &outside : meshes.GetEntry(id);
    LogToStderr();
    if (!entry)
        return ToolFail("cannot load '%s'", options.words[0].c_str());
    // The start values lie beyond any usual coordinate, so the first draped part replaces them. If
    // no part can be draped they are printed as they are.
    Vector3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    uint64_t stateBytes = 0;
    for (const auto& part : entry->parts)
    {
        Vector3 minimum, maximum;
        if (!part->ConformToHeightGrid(&grid, 0.0f, 0.0f, 0.0f, minimum, maximum))
            continue;
        // The moved vertices are committed before the state is exported.
        part->CommitVertices();
        low = Vector3(std::min(low.x, minimum.x), std::min(low.y, minimum.y), std::min(low.z, minimum.z));
        high = Vector3(std::max(high.x, maximum.x), std::max(high.y, maximum.y), std::max(high.z, maximum.z));
        void* state = nullptr;
        uint32_t size = 0;
        part->ExportVertexState(&state, &size);
        // The exported array belongs to the caller. Just its size is wanted, so it is freed at
        // once.
        delete[] static_cast<uint8_t*>(state);
        stateBytes += size;
    }
    std::printf("min %.6f %.6f %.6f max %.6f %.6f %.6f\n", double(low.x), double(low.y), double(low.z),
                double(high.x), double(high.y), double(high.z));
    std::printf("state-bytes %llu\n", static_cast<unsigned long long>(stateBytes));
    // Ids from 0 up are references held in the manager and are given back; the outside entry goes
    // with its local variable.
    if (id >= 0)
        meshes.ReleaseMesh(id);
    return 0;
}

int RunMeshBakeLightmap(const ZpToolArgs& args)
{
    GfxOptions options;
    // --light takes X as its value, while Y and Z arrive as free words after the scene, which
    // makes three.
    if (!ParseGfxOptions(args, 1, options, {"--rays"}) || options.words.size() != 3 ||
        !options.NamedOnly({"--object", "--size", "--light", "--out", "--png"}) || !options.Get("--object") ||
        !options.Get("--size") || !options.Get("--light") || !options.Get("--out"))
        return ToolUsage("mesh");
    int32_t width = 0, height = 0;
    float light[3] = {};
    if (!ToolParsePair(*options.Get("--size"), "x", 1, 4096, width, height))
        return ToolFail("bad size '%s': WxH from 1 to 4096", options.Get("--size")->c_str());
    const std::string* lightWords[3] = {options.Get("--light"), &options.words[1], &options.words[2]};
    for (int i = 0; i < 3; ++i)
        if (!ToolParseFloat(*lightWords[i], light[i]))
            return ToolFail("bad light direction: --light X Y Z");
    const std::string scenePath = ToolAbsolutePath(options.words[0]);
    const std::string out = ToolAbsolutePath(*options.Get("--out"));
    const std::string* png = options.Get("--png");
    const std::string pngPath = png ? ToolAbsolutePath(*png) : std::string();
    // The surface passes rasterise the mesh: only the gl device draws, the
    // null one leaves every texel uncovered.
    BatchSession session;
    if (!session.Open(options, "gl"))
        return 1;
    // This is a warning and no error: the run goes on and will report its coverage.
    if (options.backend == "null")
        std::fprintf(stderr, "zptool: the null device draws nothing: no texel is covered\n");
    // Failure is the starting value; it becomes 0 after all output has been written.
    int result = 1;
    {
        ToolSceneWorld world;
        if (!world.Load(scenePath))
        {
            LogToStderr();
            return 1;
        }
        ZPUID id;
        auto* mesh = world.geometry.FindObject(id, 3, options.Get("--object")->c_str())
                         ? dynamic_cast<ZPMesh*>(ZPIGObject::FromUid(id))
                         : nullptr;
        if (!mesh)
        {
            LogToStderr();
            return ToolFail("no mesh object named '%s'", options.Get("--object")->c_str());
        }
        // Has to be set before the bake that is to use it.
        if (options.Count("--rays") > 0)
            mesh->SetLightmapFlags(2);
        ZP_GRAPHICS& graphics = session.Graphics();
        graphics.Process(1);
        const bool baked = mesh->BakeLightmap(uint32_t(width), uint32_t(height), Vector3(light[0], light[1], light[2]));
        // The second call is made whether or not the bake worked, so the pair around it stays
        // complete; the result is looked at afterwards.
        graphics.Process(2);
        if (!baked)
        {
            LogToStderr();
            return ToolFail("the lightmap could not be baked");
        }
        // The grey of every texel the mesh covers (the texture is stored
        // bottom-up).
        PngImage picture;
        picture.width = uint32_t(width);
        picture.height = uint32_t(height);
        picture.rgba.resize(size_t(width) * height * 4);
        // Starting from the opposite ends lets the first covered texel set both limits.
        uint32_t covered = 0, low = 255, high = 0;
        GENERAL_TEXTURE* lightmap = mesh->GetLightmapTexture();
        void* bits = nullptr;
        if (!lightmap || !lightmap->Lock(&bits) || !bits)
            return ToolFail("the baked lightmap cannot be read");
        const auto* pixels = static_cast<const uint8_t*>(bits);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                // The pixel row is counted from the other end than the texel row: with height 4,
                // texel row 0 goes with pixel row 3. The valid flag below is therefore looked up
                // with y itself.
                const uint8_t* p = pixels + (size_t(height - 1 - y) * width + x) * 4;
                uint8_t* out = &picture.rgba[(size_t(height - 1 - y) * width + x) * 4];
                // The texture holds blue, green, red, alpha and the picture red, green, blue,
                // alpha, so the outer two colours change places.
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = p[3];
                // The picture gets every texel, while the count and the limits leave out those the
                // mesh does not cover.
                if (!mesh->GetLightmapTexels()[size_t(y) * width + x].valid)
                    continue;
                ++covered;
                // One channel is enough, as the lightmap is taken to be grey.
                low = std::min<uint32_t>(low, p[0]);
                high = std::max<uint32_t>(high, p[0]);
            }
        // The pixels have been copied by now, and the lock is given up before the texture is
        // saved.
        lightmap->Unlock();
        if (!mesh->SaveLightmap(out.c_str()))
        {
            LogToStderr();
            return ToolFail("cannot write '%s'", options.Get("--out")->c_str());
        }
        // The lightmap file is already written at this point and remains if the picture fails.
        if (png && !WriteToolPng(pngPath, picture))
            return 1;
        // With nothing covered the limits would still be 255 and 0, so zeros are printed instead.
        std::printf("covered %u min %u max %u\n", covered, covered ? low : 0u, covered ? high : 0u);
        result = 0;
    }
    LogToStderr();
    return result;
}
