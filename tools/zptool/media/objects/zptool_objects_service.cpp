// Verbs of the "objects" group over single operations of the geometry
// service: the values an FX hands its effect objects and the point light,
// one mesh part drawn with technique flags, and the model objects of mesh
// files.
#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_igmesh.h"
#include "geometry/zp_mesh_standin.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// These five have external linkage so that other source files can call them, while the helpers
// below stay private to the unnamed namespace.
int RunObjectsFxParams(const ZpToolArgs& args);
int RunObjectsDrawPart(const ZpToolArgs& args);
int RunObjectsModelObject(const ZpToolArgs& args);
int RunObjectsMeshDraw(const ZpToolArgs& args);
int RunObjectsMeshMaterial(const ZpToolArgs& args);

namespace {

// Reads an unsigned decimal that must fill the whole text and fit 32 bits, so 4294967295 is the
// largest value taken. On failure out keeps its value, which lets callers preset a default.
bool ReadServiceId(const std::string& text, uint32_t& out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || !end || *end != '\0' || value > 0xFFFFFFFFul)
        return false;
    out = uint32_t(value);
    return true;
}

// Asks for the same id twice, and the type of the out argument picks the overload: first a point,
// then an object. An id that answers as a point is never looked up as an object.
void PrintFxParameter(const ZP_GEOMETRY& geometry, uint32_t id)
{
    Vector3 point;
    ZPUID object;
    if (geometry.GetFxParameter(id, point))
        std::printf("%u point %.4f %.4f %.4f\n", id, double(point.x), double(point.y), double(point.z));
    else if (geometry.GetFxParameter(id, object))
        std::printf("%u object %u %u\n", id, unsigned(object.kind), unsigned(object.serial));
    else
        std::printf("%u none\n", id);
}

// Works like ReadServiceId but in base 16, so "FF" gives 255. The callers cut off their "0x"
// prefix before the call.
bool ReadHexWord(const std::string& text, uint32_t& out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (text.empty() || !end || *end != '\0' || value > 0xFFFFFFFFul)
        return false;
    out = uint32_t(value);
    return true;
}

} // namespace

// "--point ID x,y,z", "--object ID KIND,SERIAL", "--light-pos x,y,z",
// "--light-colour r,g,b" in order, then "--get ID"s and the point light.
int RunObjectsFxParams(const ZpToolArgs& args)
{
    // The registry is declared outside the inner scope so that it outlives the engine started
    // there, whose objects are looked up through the global pointer.
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    LogSetSink(LogSinkStderr, nullptr);
    int code = 0;
    {
        EngineStart start(ToolOwnServices());
        ZP_GEOMETRY& geometry = ToolStartGeometry(start);
        // Ids to read are only collected during the loop and looked up after it. With "--get 5
        // --point 5 1,2,3" the lookup of 5 therefore happens after the point was stored.
        std::vector<uint32_t> gets;
        // Index 0 holds the verb itself. The loop ends at the first argument that cannot be read,
        // because code is then no longer 0.
        for (size_t i = 1; i < args.size() && code == 0; ++i)
        {
            std::vector<float> v;
            uint32_t id = 0;
            // These two guards come before any access to args[i + 1] or args[i + 2] in the
            // conditions below, and short-circuiting keeps those accesses in range. An option with
            // a missing or malformed value matches no branch and ends in the usage message.
            const bool hasValue = i + 1 < args.size();
            const bool hasPair = i + 2 < args.size();
            if (args[i] == "--point" && hasPair && ReadServiceId(args[i + 1], id) && ToolParseFloats(args[i + 2], 3, v))
            {
                geometry.SetFxParameter(id, Vector3(v[0], v[1], v[2]));
                // Skips the two operands, and the loop's own increment then moves past the option
                // word.
                i += 2;
            }
            else if (args[i] == "--object" && hasPair && ReadServiceId(args[i + 1], id) &&
                     ToolParseFloats(args[i + 2], 2, v))
            {
                ZPUID object;
                // The pair is parsed by the float reader and cut to whole numbers, so "3,7" gives
                // kind 3 and serial 7.
                object.kind = uint32_t(v[0]);
                object.serial = uint32_t(v[1]);
                geometry.SetFxParameter(id, object);
                i += 2;
            }
            else if (args[i] == "--light-pos" && hasValue && ToolParseFloats(args[i + 1], 3, v))
            {
                geometry.SetPointLightPosition(Vector3(v[0], v[1], v[2]));
                ++i;
            }
            else if (args[i] == "--light-colour" && hasValue && ToolParseFloats(args[i + 1], 3, v))
            {
                geometry.SetPointLightColour(Vector3(v[0], v[1], v[2]));
                ++i;
            }
            else if (args[i] == "--get" && hasValue && ReadServiceId(args[i + 1], id))
            {
                gets.push_back(id);
                ++i;
            }
            else
                code = ToolUsage("objects");
        }
        // After a usage error nothing is printed, although options before the bad one have already
        // been applied to this short-lived service.
        if (code == 0)
        {
            for (uint32_t id : gets)
                PrintFxParameter(geometry, id);
            Vector3 position, colour;
            geometry.GetPointLight(position, colour);
            std::printf("point-light %.4f %.4f %.4f colour %.4f %.4f %.4f\n", double(position.x), double(position.y),
                        double(position.z), double(colour.x), double(colour.y), double(colour.z));
        }
    }
    // The sink is removed only after the inner scope has closed, so lines logged while the engine
    // shuts down still reach stderr.
    LogSetSink(nullptr, nullptr);
    return code;
}

// One part of a mesh (a built-in name or a mesh file of the program folder)
// drawn once with DrawMeshPartWithFlags: what reached the part.
int RunObjectsDrawPart(const ZpToolArgs& args)
{
    GfxOptions options;
    // "--shadow-pass" is listed as a flag without a value and is read with Count, whereas the
    // options given to NamedOnly carry values and are read with Get.
    if (!ParseGfxOptions(args, 1, options, {"--shadow-pass"}) || options.words.size() != 1 ||
        !options.NamedOnly({"--part", "--flags", "--technique", "--value", "--at"}))
        return ToolUsage("objects");
    uint32_t part = 0, flags = 0;
    // A technique of -1 is what the draw receives when the option is absent. The number is read as
    // a float and truncated at the draw, so 2.9 becomes 2.
    float value = 0.0f, technique = -1.0f;
    std::vector<float> at{0.0f, 0.0f, 0.0f};
    const std::string* partText = options.Get("--part");
    const std::string* flagsText = options.Get("--flags");
    const std::string* valueText = options.Get("--value");
    const std::string* techniqueText = options.Get("--technique");
    const std::string* atText = options.Get("--at");
    // Each option is parsed only when given, so the defaults above stand otherwise. A bad value
    // ends here, before a kernel or device has been opened.
    if ((partText && !ReadServiceId(*partText, part)) || (flagsText && !ReadServiceId(*flagsText, flags)) ||
        (valueText && !ToolParseFloat(*valueText, value)) ||
        (techniqueText && !ToolParseFloat(*techniqueText, technique)) || (atText && !ToolParseFloats(*atText, 3, at)))
        return ToolUsage("objects");
    if (options.backend.empty())
        options.backend = "null";
    ToolEngine session("objects");
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    int code = 0;
    {
        ToolSceneWorld world;
        const int32_t mesh = world.geometry.LoadMesh(options.words[0].c_str());
        // A part is addressed by the mesh id followed by the part's index within that mesh.
        const int32_t pair[2] = {mesh, int32_t(part)};
        ZPMeshResource* resource = world.geometry.meshes.GetMeshPart(pair);
        if (!resource)
            code = ToolFail("%s: no part %u", options.words[0].c_str(), part);
        else
        {
            Matrix4 placement;
            // Row 3 carries the translation: "--at 1,2,3" writes 1, 2 and 3 there, and the other
            // elements stay as the constructor set them.
            placement(3, 0) = at[0];
            placement(3, 1) = at[1];
            placement(3, 2) = at[2];
            // Only a built-in part keeps the draw count, technique and box printed below. For
            // another kind of resource this is null and the value line is the whole output.
            auto* builtIn = dynamic_cast<BuiltInMeshResource*>(resource);
            // The counter belongs to the part and need not start at zero, so the difference is
            // reported: 3 before and 4 after prints "drawn 1".
            const uint32_t before = builtIn ? builtIn->part->drawCount : 0;
            // The flag has to be set before the draw, which runs between the two Process calls,
            // and it is cleared again right after them.
            world.geometry.renderingShadowMap = options.Count("--shadow-pass") > 0;
            session.Graphics().Process(1);
            world.geometry.DrawMeshPartWithFlags(pair, placement, flags, int32_t(technique), value);
            session.Graphics().Process(2);
            world.geometry.renderingShadowMap = 0;
            std::printf("value %.4f\n", double(resource->drawValue));
            if (builtIn)
            {
                std::printf("drawn %u technique %d\n", builtIn->part->drawCount - before,
                            int(builtIn->lastTechnique));
                const OrientedBox& placed = builtIn->lastBox;
                std::printf("placed-box %.4f %.4f %.4f half %.4f %.4f %.4f\n", double(placed.worldCentre.x),
                            double(placed.worldCentre.y), double(placed.worldCentre.z), double(placed.worldExtents.x),
                            double(placed.worldExtents.y), double(placed.worldExtents.z));
            }
        }
        // Stands outside the branch so that the reference from LoadMesh is given back even when
        // the part does not exist.
        world.geometry.ReleaseMesh(mesh);
    }
    ToolEngine::PrintLinesToStderr();
    return code;
}

// A model object of a mesh file of the program folder, through the
// service: its name, its mesh's parts, and the mesh kept by one more
// reference after the load's own release.
int RunObjectsModelObject(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({"--index"}))
        return ToolUsage("objects");
    uint32_t index = 0;
    // Without "--index" the first model object, number 0, is loaded.
    if (const std::string* text = options.Get("--index"); text && !ReadServiceId(*text, index))
        return ToolUsage("objects");
    if (options.backend.empty())
        options.backend = "null";
    ToolEngine session("objects");
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    int code = 0;
    {
        ToolSceneWorld world;
        ZPUID model;
        if (!world.geometry.meshes.LoadModelUid(options.words[0].c_str(), false, int32_t(index), model))
            code = ToolFail("%s: no model object %u", options.words[0].c_str(), index);
        else
        {
            // The mesh id is copied out now because the checks below still need it once the mesh
            // may have been released.
            const int32_t meshId = ModelLibrary::ResolveModel(model)->meshId;
            std::printf("name \"%s\" parts %d\n", world.geometry.GetMeshObjectName(model),
                        world.geometry.GetObjectMeshPartCount(model));
            // The extra reference must be taken before the load's own is released. If the load
            // holds the only other one, the count runs 1, 2, 1 and then 0, which prints "loaded"
            // and then "gone"; releasing first would drop the mesh at once.
            world.geometry.AcquireObjectMesh(model);
            world.geometry.meshes.ReleaseModelMesh(model);
            std::printf("after-release %s\n", world.geometry.meshes.GetEntry(meshId) ? "loaded" : "gone");
            world.geometry.ReleaseMesh(meshId);
            std::printf("after-second-release %s\n", world.geometry.meshes.GetEntry(meshId) ? "loaded" : "gone");
        }
    }
    ToolEngine::PrintLinesToStderr();
    return code;
}

// A mesh object of a scene drawn once a frame through the mesh route, each
// frame lasting --dt seconds: what its texture channels give its draw
// record, the texture factor the draw leaves (the caller's 0xFF000000 when
// the route sets none) and how the block render treats it.
int RunObjectsMeshDraw(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options, {"--shadow-pass", "--block-render"}) || options.words.size() != 2 ||
        !options.NamedOnly({"--frames", "--dt", "--technique", "--block-draw", "--factor"}))
        return ToolUsage("objects");
    uint32_t frames = 1, factor = 0;
    float dt = 0.05f;
    const std::string* framesText = options.Get("--frames");
    const std::string* dtText = options.Get("--dt");
    const std::string* factorText = options.Get("--factor");
    const std::string* blockText = options.Get("--block-draw");
    // The factor must begin with a lower-case "0x". The compare also protects substr(2), which is
    // reached only when the text has at least two characters, and a bare "0x" leaves an empty text
    // that ReadHexWord refuses. A negative time step is refused as well.
    if ((framesText && !ReadServiceId(*framesText, frames)) || (dtText && (!ToolParseFloat(*dtText, dt) || dt < 0.0f)) ||
        (factorText && (factorText->compare(0, 2, "0x") != 0 || !ReadHexWord(factorText->substr(2), factor))) ||
        (blockText && *blockText != "on" && *blockText != "blend" && *blockText != "off"))
        return ToolUsage("objects");
    if (options.backend.empty())
        options.backend = "null";
    ToolEngine session("objects");
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    // With a fixed step each frame advances by dt however long it really takes, so the printed
    // phases do not depend on the speed of the machine.
    session.Kernel().fixedStepEnabled = true;
    session.Kernel().fixedStep = dt;
    int code = 0;
    {
        ToolSceneWorld world;
        ZPUID id;
        ZPIGMesh* mesh = nullptr;
        // The object is searched only in a scene that loaded. A failed load and an unknown name
        // end in the same message, because mesh stays null in both cases.
        if (world.Load(options.words[0]))
            world.scene.FindObject(id, options.words[1].c_str(), ZPUID());
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
            mesh = dynamic_cast<ZPIGMesh*>(object);
        if (!mesh)
            code = ToolFail("%s: no mesh object \"%s\"", options.words[0].c_str(), options.words[1].c_str());
        else
        {
            ZP_GRAPHICS& graphics = session.Graphics();
            const std::string* techniqueName = options.Get("--technique");
            // -1 means that no technique is forced: the draw call below passes "technique != -1"
            // as its switch.
            const int32_t technique = techniqueName ? graphics.FindTechnique(techniqueName->c_str()) : -1;
            if (factorText)
            {
                mesh->SetTextureFactor(int32_t(factor));
                // The value alone is not enough for this test, so the override is turned on
                // together with it.
                mesh->SetTextureFactorOverride(1);
            }
            // "on" gives (true, false), "blend" gives (true, true) and "off" gives (false, false).
            // Without the option the object keeps what the scene gave it.
            if (blockText)
                mesh->SetBlockDraw(*blockText != "off", *blockText == "blend");
            world.geometry.blockRender = options.Count("--block-render") > 0;
            world.geometry.renderingShadowMap = options.Count("--shadow-pass") > 0;
            if (world.geometry.renderingShadowMap)
                mesh->dwflags |= 1u << 20;
            // Stays 0 when "--frames 0" skips the loop, and the texture-factor line then shows
            // 0x00000000.
            uint32_t value = 0;
            for (uint32_t frame = 0; frame < frames; ++frame)
            {
                graphics.Process(1);
                // The serial and NextFrame advance before every draw, so the draws count as
                // separate frames.
                ++world.geometry.frameSerial;
                world.geometry.NextFrame();
                // Set again each frame, so the value read after the draw belongs to this frame and
                // is not left over from the one before.
                graphics.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u);
                world.geometry.QueueObjectRender(id, technique != -1, technique, true, true, false);
                graphics.GetRenderStateCached(D3DRS_TEXTUREFACTOR, value);
                graphics.Process(2);
            }
            world.geometry.renderingShadowMap = 0;
            // The record is read once after the loop and shows the state of the last frame only:
            // "--frames 4 --dt 0.05" steps 0.2 seconds and prints the end of it.
            const GeometryNodeRecord& record = mesh->GetMeshRecord();
            for (int32_t k = 0; k < 4; ++k)
            {
                const StageAnimation& s = record.stages[k];
                // A stage may have no channel. Its phase then prints as 0, while the other values
                // still come from the draw record.
                const MeshUvChannel* channel = mesh->GetUvChannel(k);
                std::printf("channel %d phase %.4f scroll %d %.4f %.4f turn %d %.4f %.4f %.4f\n", int(k),
                            double(channel ? channel->phase : 0.0f), int(s.scroll), double(s.uOffset),
                            double(s.vOffset), int(s.rotate), double(s.pivotU), double(s.pivotV), double(s.angle));
            }
            std::printf("texture-factor 0x%08X\n", value);
            std::printf("block-render %d block-draw %d blending %d\n", int(world.geometry.blockRender),
                        int(mesh->blockDraw), int(mesh->blockBlending));
        }
    }
    ToolEngine::PrintLinesToStderr();
    return code;
}

// A mesh object of a scene told its second material flag byte: the two flag
// bytes its material then holds and whether its textures loaded their
// extension textures (the default one for textures without their own).
int RunObjectsMeshMaterial(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 2 || !options.NamedOnly({"--tell"}))
        return ToolUsage("objects");
    uint32_t told = 0;
    const std::string* tellText = options.Get("--tell");
    // "--tell" is required, and its value must fit the single byte handed on below: "0xFF" is
    // taken and "0x1FF", which is 511, is refused.
    if (!tellText || tellText->compare(0, 2, "0x") != 0 || !ReadHexWord(tellText->substr(2), told) || told > 0xFF)
        return ToolUsage("objects");
    if (options.backend.empty())
        options.backend = "null";
    ToolEngine session("objects");
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    int code = 0;
    {
        ToolSceneWorld world;
        ZPUID id;
        if (world.Load(options.words[0]))
            world.scene.FindObject(id, options.words[1].c_str(), ZPUID());
        auto* mesh = dynamic_cast<ZPIGMesh*>(ZPIGObject::FromUid(id));
        ZP_TEXTURE_MANAGER* textures = session.Graphics().GetTextureManager();
        if (!mesh || !textures)
            code = ToolFail("%s: no mesh object \"%s\"", options.words[0].c_str(), options.words[1].c_str());
        else
        {
            const char* const fallback = "system\\resources\\default_ext.t";
            // Counted before the flags are told and compared afterwards, so a default extension
            // that the scene had already loaded is not mistaken for an effect of this call.
            const uint32_t before = textures->CountNamed(fallback);
            mesh->TellMaterialFlags(uint8_t(told));
            const MeshMaterialParams& material = mesh->GetMaterialParams();
            std::printf("flags 0x%02X 0x%02X\n", unsigned(material.flags[0]), unsigned(material.flags[1]));
            std::printf("default-extension %s\n", textures->CountNamed(fallback) > before ? "loaded" : "not loaded");
        }
    }
    ToolEngine::PrintLinesToStderr();
    return code;
}
