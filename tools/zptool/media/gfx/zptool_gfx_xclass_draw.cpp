// zptool gfx xclasses draw: one quad drawn through a material class on the
// recording device, with the device calls that chose its programs, textures
// and bone registers, the xshader parameters the draw handed over and the
// world matrix it left.

#include "zptool_gfx_materials.h"

#include "zptool.h"
#include "zptool_gfx_options.h"
#include "zptool_engine.h"

#include "kit/quad_mesh_part.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "Headers/zpx_shaderclass.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "shaders/zp_postfx.h"
#include "shaders/zp_xshader_manager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A missing option counts as success and leaves value at the caller's default. Otherwise one or
// two decimal digits are needed, so the result is 0 to 99 and stoul has nothing to throw on.
bool ReadUnsigned(const std::string* text, uint32_t& value)
{
    if (!text)
        return true;
    if (text->empty() || text->size() > 2 || text->find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = uint32_t(std::stoul(*text));
    return true;
}

// Picks the trace lines worth printing by how they begin. The opening bracket is part of each
// head, so "SetVertexShader(" does not also match calls to SetVertexShaderConstantF.
bool ShownCall(const std::string& line)
{
    for (const char* head : {"SetVertexShader(", "SetPixelShader(", "SetTexture(", "SetVertexShaderConstantF(",
                             "DrawIndexedPrimitive("})
        if (line.compare(0, std::strlen(head), head) == 0)
            return true;
    return false;
}

// One draw as asked for on the command line. Weights and palette stay 0 when not given, and an
// empty xshader means that none is loaded into the record.
struct DrawSetup
{
    std::string name;
    bool glowPass = false;
    bool postGlow = false;
    bool planarMap = false;
    bool skeleton = false;
    uint32_t weights = 0;
    uint32_t palette = 0;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string xshader;
};

// Sets up the geometry, the optional light map, the quad and its record, then draws once with the
// device trace running and prints what came of it. It needs the null device, whose controls hold
// the trace.
int DrawThroughClass(ZP_GRAPHICS& graphics, ZP_CPU& kernel, const DrawSetup& setup)
{
    auto* material = static_cast<ZPXShaderClass*>(graphics.FindMaterialClass(setup.name.c_str()));
    if (!material)
        return ToolFail("no material class '%s'", setup.name.c_str());
    NullD3DControls* controls = GetNullD3DControls(graphics.GetDevice());
    auto* manager = static_cast<ZP_XSHADER_MANAGER*>(graphics.GetXShaderManager());
    if (!controls || !manager)
        return ToolFail("the draw needs the null device and its xshader manager");
    EngineStart start(ToolOwnServices());
    ZP_GEOMETRY& geometry = ToolStartGeometry(start);
    geometry.postProcessGlow = setup.postGlow ? 1 : 0;
    geometry.SetGlowPass(setup.glowPass);
    const RECT viewport{0, 0, 512, 256};
    geometry.SetViewportRect(&viewport);
    geometry.useScreenViewport = 0;
    ZPPostFxDifract distortion;
    if (setup.postGlow && !distortion.Init(&geometry))
        return ToolFail("the distortion effect has no scene copy");
    GENERAL_TEXTURE* map = nullptr;
    ZPUID mapId;
    // SetPlanarMap takes an object id, not a pointer, so the texture is registered with the kernel
    // first. The block at the end undoes this in reverse: the map is unset, the id unregistered
    // and the texture released.
    if (setup.planarMap)
    {
        map = graphics.CreateTexture(5, 8, 8, 1, false, false, false, false);
        if (!map)
            return ToolFail("no planar light map texture");
        mapId = kernel.RegisterObject(map, GENERAL_TEXTURE_OBJECT_KIND);
        const float rect[4] = {0.0f, 0.0f, 16.0f, 16.0f};
        graphics.SetPlanarMap(mapId, rect);
    }
    QuadMeshPart part(graphics.GetDevice(), true);
    part.FillUnitQuad();
    part.bonesPerVertex = setup.weights;
    part.paletteSize = setup.palette;
    AlphaDrawRecord record;
    // The class writes its parameters first, so that an attribute from the command line given
    // under the same key is the one that stays.
    material->SetParams(&record.attributes);
    for (const auto& [key, value] : setup.attributes)
        record.attributes.SetString(key.c_str(), value.c_str());
    // Only the bare name is given: "glow" loads system/xshader/glow.xshader.
    if (!setup.xshader.empty())
        record.xshader = manager->LoadXShader(("system/xshader/" + setup.xshader + ".xshader").c_str(), nullptr);
    // Any live object stands for the skeleton: the quad poses its own bones.
    if (setup.skeleton)
        record.bones = kernel.RegisterObject(&part, 1);
    manager->Params = ZPXShaderParams();
    // Marks the parameters as untouched. If Wov is still -1 after the draw, the class handed none
    // over and the params line is left out.
    manager->Params.Wov = -1;
    graphics.SetWorldMatrix(Matrix4());
    IDirect3DDevice9* device = graphics.GetDevice();
    device->BeginScene();
    // The trace is cleared after BeginScene and stopped before EndScene, so that it holds only the
    // calls made by Render.
    controls->ClearTrace();
    controls->SetTraceEnabled(true);
    material->Render(&part, &record);
    controls->SetTraceEnabled(false);
    device->EndScene();
    for (const std::string& line : controls->TraceLines())
        if (ShownCall(line))
            std::printf("%s\n", line.c_str());
    const ZPXShaderParams& used = manager->Params;
    if (used.Wov != -1)
        std::printf("params skinned %d wov %d transparency %g scroll %g %g\n", used.Skinned, used.Wov,
                    double(used.Transparency), double(used.ScrollU[0]), double(used.ScrollV[0]));
    const Matrix4& world = graphics.GetWorldMatrix();
    // Elements 12 to 14 hold the translation, in the last row of the matrix. The world matrix was
    // reset before the draw, so other values than the starting ones come from the class.
    std::printf("world translation %g %g %g\n", double(world.m[12]), double(world.m[13]), double(world.m[14]));
    std::printf("pass mask %u\n", record.passMask);
    // The registered object is the local quad, so its id has to go before the function returns and
    // the quad is destroyed.
    if (setup.skeleton)
        kernel.UnregisterObject(record.bones);
    if (map)
    {
        graphics.SetPlanarMap(ZPUID(), nullptr);
        kernel.UnregisterObject(mapId);
        map->Release();
    }
    return 0;
}

} // namespace

// Turns the options into a DrawSetup. The caller must have made sure that there are at least three
// words, since words[2] is read unchecked as the class name.
int RunXClassDraw(ToolEngine& session, const GfxOptions& options)
{
    DrawSetup setup;
    setup.name = options.words[2];
    setup.glowPass = options.Count("--glow-pass") > 0;
    setup.postGlow = options.Count("--post-glow") > 0;
    setup.planarMap = options.Count("--planar-map") > 0;
    setup.skeleton = options.Count("--skeleton") > 0;
    if (!ReadUnsigned(options.Get("--weights"), setup.weights) || !ReadUnsigned(options.Get("--palette"), setup.palette))
        return ToolUsage("gfx");
    if (const std::string* xshader = options.Get("--xshader"))
        setup.xshader = *xshader;
    // Goes through the named options directly because --attr may be given several times; the pairs
    // keep their command-line order.
    for (const auto& [name, value] : options.named)
    {
        if (name != "--attr")
            continue;
        // Splits at the first equals sign: "a=b=c" gives the key "a" and the value "b=c". An empty
        // value is allowed, an empty key is a usage error.
        const size_t equals = value.find('=');
        if (equals == std::string::npos || equals == 0)
            return ToolUsage("gfx");
        setup.attributes.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    }
    return DrawThroughClass(session.Graphics(), session.Kernel(), setup);
}
