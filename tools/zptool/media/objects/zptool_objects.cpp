// objects: scene-object classes, scene text round trips, object trees and
// creation by type; spline: one spline track line sampled, evaluated and
// checked.
#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"
#include "zptool_png.h"
#include "graphics/zp_general_texture.h"

#include "mesh/zp_collision_object.h"
#include "kit/empty_scene_graph.h"
#include "geometry/zp_debug_grid.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_nodes.h"
#include "geometry/zp_go_plain.h"
#include "geometry/zp_octree_builder.h"
#include "geometry/zp_projected_shadow.h"
#include "geometry/zp_spline_track.h"
#include "objects/model/zp_go_mesh.h"
#include "objects/scenery/zp_go_std.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "kernel/math/zp_frustum.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "shaders/zp_postfx.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// zptool scenery xmesh, beside the scene verbs it shares its session with.
int RunSceneryXMesh(const ZpToolArgs& args);
// These are declared ahead of the unnamed namespace so that they keep external linkage;
// kSceneryVerbs at the end of the file takes their addresses. Declared inside the namespace they
// would name different, internal functions.
int RunSceneryTree(const ZpToolArgs& args);
int RunSceneryTree2(const ZpToolArgs& args);
int RunSceneryWater(const ZpToolArgs& args);
int RunSceneryClouds(const ZpToolArgs& args);
int RunSceneryCubeMap(const ZpToolArgs& args);

// Given external linkage for the same reason as the scenery functions; its address goes into
// kObjectsVerbs.
int RunObjectsLodLink(const ZpToolArgs& args);

namespace {

// A class of this tool: the shared block form only.
class ZPToolObject : public PlainSceneObject
{
public:
    // The name passed to the base is the same string s_toolClass registers, so an object made
    // directly and one made from a scene file carry one class name.
    explicit ZPToolObject(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPToolObject") {}
    // Tests the object's origin alone: row 3 of the world matrix is its translation and the radius
    // is 0. An object whose origin is just outside the frustum counts as outside, whatever its
    // children cover.
    bool IsInFrustum(const Frustum& frustum) override { return frustum.TestSphere(worldMatrix.GetRow(3), 0.0f); }
    // This line on stdout is the whole output of the update verb: Update prints nothing itself and
    // lets the frame call Process on the objects it chooses.
    void Process() override { std::printf("process %s\n", name.GetText()); }
};

// Merged into the class list when a subcommand needs it.
ZPGoClassRegistrarOf<ZPToolObject> s_toolClass("ZPToolObject", nullptr);

// Joins s_toolClass to the class list at most once successfully per process. Both
// ObjectWorld::StartScene and Update call it, so the static flag keeps the same registrar from
// being merged a second time. The flag takes the merge's own result, so a merge that returns false
// is tried again on the next call.
void MergeToolClass()
{
    static bool s_merged = false;
    if (!s_merged)
        s_merged = MergeRegistrarList(&s_toolClass);
}

// The id table, the geometry service and the scene of one command.
struct ObjectWorld
{
    // Members are initialised in the order they are declared, not in the order of this list: the
    // registry and its global first, then start, then geometry and scene, which are both obtained
    // from start. The destructor's body runs before the members are torn down, so the stderr sink
    // is already gone when the services shut down.
    ObjectWorld() : geometry(ToolStartGeometry(start)), scene(StartScene(start)) {}
    ~ObjectWorld() { LogSetSink(nullptr, nullptr); }

    // The scene starts once the log goes to stderr and the tool's class is known.
    static ZP_SCENE& StartScene(EngineStart& start)
    {
        // The sink comes first so that a complaint from merging the class or starting the scene is
        // seen on stderr and does not mix with the result on stdout.
        LogSetSink(LogSinkStderr, nullptr);
        MergeToolClass();
        return ToolStartScene(start);
    }

    // The order of these members is part of the design. The registry must exist before useRegistry
    // points g_objectRegistry at it, and both must be in place before start brings services up.
    // Destruction runs backwards: start goes first, while the id table is still installed, then
    // the old global comes back, then the table goes.
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    EngineStart start{ToolOwnServices()};
    // A reference into what start provides, so it must stay declared after start and must not be
    // used once the ObjectWorld is gone. The same holds for scene.
    ZP_GEOMETRY& geometry;
    ZP_SCENE& scene;
};

// Reads the whole file and hands it to the scene as text. Returns false both when the file cannot
// be read and when no scene block was parsed; callers turn that into exit code 1. The world has to
// be fully started, since parsing creates objects by class name.
bool LoadScene(ObjectWorld& world, const std::string& path)
{
    std::vector<unsigned char> data;
    if (!ToolReadFile(path, data))
        return false;
    // The added zero makes the bytes a C string for the parser, and the length passed below leaves
    // it out: a file of 100 bytes gives a vector of 101 and a length of 100. It also keeps data()
    // usable for an empty file.
    data.push_back(0);
    if (!world.scene.ParseSceneBuffer(reinterpret_cast<const char*>(data.data()), int32_t(data.size() - 1),
                                   path.c_str()))
    {
        ToolFail("%s: no scene block could be read", path.c_str());
        return false;
    }
    return true;
}

// A whole world is started just to list names, because that is what merges the tool's own class
// in; ZPToolObject therefore belongs to the list.
int ListClasses()
{
    ObjectWorld world;
    // The cursor shared by both calls. The loop has no increment of its own, so it relies on the
    // calls to move index on and on a null name to end it.
    int32_t index = 0;
    for (const char* name = world.geometry.FirstRegistrar(index); name; name = world.geometry.RegistrarAt(index))
        std::printf("%s\n", name);
    return 0;
}

// Parses a file and writes the scene back from the objects made, so a difference between input and
// output shows what the reader or a writer changes. The text goes out through fwrite by length,
// not as a C string.
int RoundTrip(const std::string& path)
{
    ObjectWorld world;
    if (!LoadScene(world, path))
        return 1;
    char* buffer = nullptr;
    uint32_t length = 0;
    world.scene.WriteSceneText(buffer, length);
    // An empty scene text counts as written, and fwrite is then skipped so that a null buffer is
    // never handed to it. The comparison with length catches a short write, for example on a full
    // disk.
    bool written = length == 0 || std::fwrite(buffer, 1, length, stdout) == length;
    // WriteSceneText leaves the buffer to the caller. It is released after the write and before
    // the result is returned, so the failure path does not leak it.
    MemFree(buffer);
    return written ? 0 : ToolFail("cannot write the scene text");
}

// Prints one object and then its children, parent before child, indenting by two spaces a level.
// The children are held as ids, so each is looked up again on the way down.
void ShowObject(const ZPUID& id, int depth)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    // An id that no longer resolves is passed over together with whatever lies below it. The depth
    // limit is the scene's own and stops the recursion should the tree be deeper than that, or
    // loop back on itself.
    if (!object || depth > ZP_SCENE::kMaxDepth)
        return;
    Vector3 p, r;
    object->GetPosition(p);
    object->GetRotation(r);
    // The %*s with an empty string prints depth * 2 spaces: depth 0 starts at the margin, depth 3
    // after six spaces. The kind comes from the id, the other values from the object.
    std::printf("%*s%s \"%s\" kind=%d dwflags=0x%08X plvl=%d pos=%f,%f,%f rot=%f,%f,%f children=%d\n", depth * 2,
                "", object->GetClassName(), object->name.GetText(), int32_t(id.kind), object->dwflags, object->plvl,
                double(p.x), double(p.y), double(p.z), double(r.x), double(r.y), double(r.z),
                object->GetChildCount());
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
        ShowObject(object->children[i], depth + 1);
}

int ShowScene(const std::string& path)
{
    ObjectWorld world;
    if (!LoadScene(world, path))
        return 1;
    ZPUID rootId;
    world.scene.GetRoot(rootId);
    ZPIGObject* root = ZPIGObject::FromUid(rootId);
    // The root itself is not printed; its direct children start at depth 0. Without a root the
    // loop does not run and the command still succeeds with no output.
    for (uint32_t i = 0; root && i < root->children.GetCount(); ++i)
        ShowObject(root->children[i], 0);
    return 0;
}

// Reads a whole decimal number and leaves out untouched on failure, which lets callers keep a
// default in it. "54" gives 54; "54x", "" and "3000000000" are refused. Leading spaces are
// accepted, as strtol skips them.
bool ReadInt(const std::string& text, int32_t& out)
{
    // Without this an empty string would pass: strtol converts nothing, returns 0 and leaves end
    // at the terminating zero, which looks like a complete read.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // The INT32 bounds matter where long has 64 bits: 3000000000 fits there without ERANGE but
    // would not survive the cast below.
    if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

// The floating-point partner of ReadInt, with the same rule that out changes on success alone. A
// range error needs no errno here: "1e50" becomes infinity and fails isfinite, as do "inf" and
// "nan" typed out. A value too small for a float is accepted as whatever strtof rounds it to.
bool ReadFloat(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    float value = std::strtof(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// Makes one object through the geometry's factory, reports it, optionally prints its script block,
// and deletes it again. Wrong arguments give the usage text; a factory that refuses the type gives
// 1.
int CreateType(const ZpToolArgs& argsIn)
{
    // "--write": the new object's block printed as its writer writes it.
    ZpToolArgs args = argsIn;
    // The option is recognised as the last word alone and then removed, so the count check below
    // sees just the verb, the type and an optional name. "create-type 54 box --write" has four
    // words, and after the pop args[2] is "box".
    const bool write = !args.empty() && args.back() == "--write";
    if (write)
        args.pop_back();
    int32_t type = 0;
    if (args.size() < 2 || args.size() > 3 || !ReadInt(args[1], type))
        return ToolUsage("objects");
    ObjectWorld world;
    // An object built by the caller: this tool builds a plain one.
    std::unique_ptr<PlainSceneObject> custom;
    // Type 54 means an object the caller has already built, so the factory needs one passed in.
    // For other types custom stays empty and the factory gets null.
    if (type == 54)
        custom = std::make_unique<PlainSceneObject>(&world.geometry, "custom class");
    ZPUID id;
    // A missing name is passed as null, not as an empty string, so the factory can tell the two
    // apart.
    const char* name = args.size() == 3 ? args[2].c_str() : nullptr;
    if (!world.geometry.CreateObjectByType(id, type, name, custom.get()))
        return 1;
    ZPIGObject* object = ZPIGObject::FromUid(id);
    // Reports the kind from the returned id and the name as the object holds it, which need not be
    // the text given on the command line. The name is empty when the id does not resolve.
    std::printf("created kind=%d name=\"%s\"\n", int32_t(id.kind), object ? object->name.GetText() : "");
    if (write && object)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        // The block is printed when the writer reports success and also produced a buffer. The
        // release stands outside this test, so a buffer left by a failed writer is released too.
        if (object->WriteToScript(buffer, length, nullptr) && buffer)
            std::fwrite(buffer, 1, length, stdout);
        MemFree(buffer);
    }
    // The object leaves the geometry by its id while custom and world are both still alive; at the
    // end of the function custom is destroyed before world, the reverse of their declaration.
    world.geometry.DeleteObject(id);
    return 0;
}

// Opens the session on options' back end with the scene file options.words[0]
// loaded (a relative path is taken from the folder zptool runs in) and runs
// on it; the service's log lines go to stderr. 1 when the session or the
// scene does not open, else what run gives.
int RunOnScene(const GfxOptions& options, const std::function<int(ZP_GRAPHICS&, ToolSceneWorld&)>& run)
{
    // The path is made absolute before any engine part starts, so a later change of the working
    // folder cannot redirect it. From /home/u, "a.scn" becomes "/home/u/a.scn"; a path that begins
    // with a slash is kept. If getcwd fails the relative path is used as given.
    std::string path = options.words[0];
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    ToolEngine session("objects");
    // The service is opened only after the kernel opened, through the short circuit. A failure of
    // either returns before any world is built.
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    // Starts as failure, so a scene that does not load needs no branch of its own.
    int result = 1;
    {
        // The world lives in an inner block so that it is destroyed while the session's graphics
        // service still exists, and before the log lines are printed below. Lines logged during
        // its teardown are therefore included.
        ToolSceneWorld world;
        if (world.Load(path))
            result = run(session.Graphics(), world);
    }
    ToolEngine::PrintLinesToStderr();
    return result;
}

// One frame: the graphics service's start, the geometry's process step, its end.
void StepFrame(ZP_GRAPHICS& graphics, ToolSceneWorld& world)
{
    // The geometry's step has to sit between the graphics service's 1 and 2, which open and close
    // the frame. Commands that read visibility sets, lists or lights call StepFrame first, because
    // those are filled by a frame.
    graphics.Process(1);
    world.geometry.Process(4);
    graphics.Process(2);
}

// One frame of a scene, then the scene frozen into the render-to-texture
// picture: the back texture windows bind, written as a PNG when asked;
// unfrozen at the end.
int Freeze(const ZpToolArgs& args)
{
    // Needs exactly one scene file and a camera of six numbers, eye then target. The back end
    // defaults to null, so no window or driver is needed unless one is asked for.
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({"--camera", "--out"}))
        return ToolUsage("objects");
    const std::string* camera = options.Get("--camera");
    const std::string* out = options.Get("--out");
    std::vector<float> view;
    if (!camera || !ToolParseFloats(*camera, 6, view))
        return ToolUsage("objects");
    if (options.backend.empty())
        options.backend = "null";
    return RunOnScene(options, [&](ZP_GRAPHICS& graphics, ToolSceneWorld& world) {
        graphics.SetCameraLookAt(Vector3(view[0], view[1], view[2]), Vector3(view[3], view[4], view[5]),
                                 Vector3(0.0f, 1.0f, 0.0f));
        StepFrame(graphics, world);
        // A second start and end pair: the picture is made inside a frame of its own, after
        // StepFrame has run the scene once with this camera.
        graphics.Process(1);
        world.geometry.SetRenderToTexture(true, false);
        graphics.Process(2);
        // Asked for after the frame has ended. Null means no picture exists, which is reported as
        // a failure and not as an empty size line.
        GENERAL_TEXTURE* back = world.geometry.GetBackTexture();
        if (!back)
            return ToolFail("the scene picture was not made");
        std::printf("back-texture %ux%u\n", back->GetWidth(), back->GetHeight());
        if (out)
        {
            auto* texture = static_cast<IDirect3DTexture9*>(back->GetD3DTexture());
            // Starts null so that the release below can tell whether GetSurfaceLevel handed out a
            // surface. That call adds a reference, which must be given back whether or not the
            // read-back worked.
            IDirect3DSurface9* level = nullptr;
            PngImage picture;
            // The three conditions run left to right: the texture must exist before its top level
            // is asked for, and the level before its pixels are read. The surface is released once
            // the pixels are in picture, and the PNG is written from that copy.
            const bool read = texture && texture->GetSurfaceLevel(0, &level) == D3D_OK &&
                              ReadBackSurface(graphics.GetDevice(), level, picture);
            if (level)
                level->Release();
            if (!read || !WriteToolPng(*out, picture))
                return ToolFail("cannot write the scene picture to '%s'", out->c_str());
        }
        // Turns the frozen state off, then the last line shows whether the geometry still holds a
        // back texture afterwards.
        world.geometry.SetRenderToTexture(false, false);
        std::printf("back-texture %s\n", world.geometry.GetBackTexture() ? "kept" : "none");
        return 0;
    });
}

// The scene's lights nearest a point, nearest first, and the light summed
// at the point for a face normal.
int Lights(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 ||
        !options.NamedOnly({"--at", "--normal", "--max"}))
        return ToolUsage("objects");
    // The defaults are the world origin and a normal pointing up +Y. The texts are parsed straight
    // over them, so an option that is absent leaves its default in force.
    std::vector<float> at{0.0f, 0.0f, 0.0f}, normal{0.0f, 1.0f, 0.0f};
    int32_t maximum = 4;
    const std::string* atText = options.Get("--at");
    const std::string* normalText = options.Get("--normal");
    const std::string* maxText = options.Get("--max");
    // Each option is parsed only if present, and one malformed value ends the command before a
    // session is opened. --max accepts 0 to 1000.
    if ((atText && !ToolParseFloats(*atText, 3, at)) || (normalText && !ToolParseFloats(*normalText, 3, normal)) ||
        (maxText && !ToolParseInt(*maxText, 0, 1000, maximum)))
        return ToolUsage("objects");
    if (options.backend.empty())
        options.backend = "null";
    return RunOnScene(options, [&](ZP_GRAPHICS&, ToolSceneWorld& world) {
        const Vector3 point(at[0], at[1], at[2]);
        CDynamicArray<ZPUID> nearest;
        world.geometry.CollectNearestLights(nearest, ZPUID(), point, maximum);
        // The ids come back in order of distance, so the lines keep that order. An id that no
        // longer resolves is skipped, which can leave fewer lines than ids.
        for (uint32_t i = 0; i < nearest.GetCount(); ++i)
            if (ZPIGObject* light = ZPIGObject::FromUid(nearest[i]))
            {
                Vector3 p;
                light->GetPosition(p);
                const Vector3 d = p - point;
                // The distance is the length of the difference vector: a light at (3,4,0) seen
                // from the origin gives sqrt(9 + 16) = 5.0000. It is worked out here from the
                // light's position as a check on the order.
                std::printf("nearest \"%s\" %.4f\n", light->name.GetText(), double(std::sqrt(Vec3Dot(d, d))));
            }
        // Printed even when no light is near, so the output always ends with the colour at the
        // point.
        std::printf("colour 0x%08X\n",
                    unsigned(world.geometry.ComputeLightColor(point, Vector3(normal[0], normal[1], normal[2]), 0)));
        return 0;
    });
}

// Frames of a scene file with the camera moved once more before each
// further frame: how the main visibility set was culled and what it holds.
int Cull(const ZpToolArgs& args)
{
    // Compares the geometry's counters before and after each frame to tell how the main set was
    // brought up to date. The camera moves are the input that decides between a rebuild and an
    // incremental pass.
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({"--camera", "--move"}))
        return ToolUsage("objects");
    const std::string* camera = options.Get("--camera");
    std::vector<float> view;
    if (!camera || !ToolParseFloats(*camera, 6, view))
        return ToolUsage("objects");
    std::vector<Vector3> moves;
    // The named options are walked directly because --move may be repeated and its order matters;
    // Get hands back one value for a name. Other names, here --camera, are passed over.
    for (const auto& [name, value] : options.named)
    {
        std::vector<float> d;
        if (name != "--move")
            continue;
        if (!ToolParseFloats(value, 3, d))
            return ToolUsage("objects");
        moves.emplace_back(d[0], d[1], d[2]);
    }
    if (options.backend.empty())
        options.backend = "null";
    return RunOnScene(options, [&](ZP_GRAPHICS& graphics, ToolSceneWorld& world) {
        Vector3 eye(view[0], view[1], view[2]), target(view[3], view[4], view[5]);
        // Runs one frame more than there are moves. Frame 0 uses the camera as given; frame n
        // applies move n-1 on top of all earlier ones. With the eye at x = 0 and two moves of
        // 1,0,0 the eye stands at 0, 1 and 2.
        for (size_t frame = 0; frame <= moves.size(); ++frame)
        {
            if (frame > 0)
            {
                // Eye and target shift by the same amount, so the view direction stays fixed and
                // the camera purely translates.
                eye += moves[frame - 1];
                target += moves[frame - 1];
            }
            graphics.SetCameraLookAt(eye, target, Vector3(0.0f, 1.0f, 0.0f));
            // Must be read before StepFrame, since the frame is what may raise it. The test
            // afterwards is for inequality, so more than one rebuild within a frame still reads as
            // "rebuild".
            const uint32_t rebuilds = world.geometry.mainSet.rebuildCount;
            StepFrame(graphics, world);
            std::printf("frame %zu %s members %u visible %u\n", frame,
                        world.geometry.mainSet.rebuildCount != rebuilds ? "rebuild" : "incremental",
                        world.geometry.mainSet.members.GetCount(), world.geometry.visibleObjects.GetCount());
        }
        return 0;
    });
}

// The scene's objects in pre-order below the root.
void CollectPreOrder(const ZPUID& id, std::vector<ZPIGObject*>& out)
{
    // The object of the given id goes in first, so a call with the root's id yields the root and
    // then its descendants. The pointers are good for as long as the objects live; Probe uses them
    // within the same callback.
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    out.push_back(object);
    for (const ZPUID& child : object->children)
        CollectPreOrder(child, out);
}

// One frame of a scene file on the null device, then each mesh object's
// level of detail, scene list and culling by the main view.
int Probe(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({"--camera"}))
        return ToolUsage("objects");
    // A camera above and in front of the origin, looking down at it, serves when --camera is
    // absent. A --camera that does not parse is an error and does not fall back to this view.
    std::vector<float> view = {0.0f, 5.0f, 10.0f, 0.0f, 0.0f, 0.0f};
    if (const std::string* camera = options.Get("--camera"); camera && !ToolParseFloats(*camera, 6, view))
        return ToolUsage("objects");
    if (options.backend.empty())
        options.backend = "null";
    return RunOnScene(options, [&](ZP_GRAPHICS& graphics, ToolSceneWorld& world) {
        graphics.SetCameraLookAt(Vector3(view[0], view[1], view[2]), Vector3(view[3], view[4], view[5]),
                                 Vector3(0.0f, 1.0f, 0.0f));
        // The level, the list index and the cull frustum read below are the results of this frame
        // for this camera, so the camera has to be set before it and the loop has to come after.
        StepFrame(graphics, world);
        ZPUID root;
        world.scene.GetRoot(root);
        std::vector<ZPIGObject*> objects;
        CollectPreOrder(root, objects);
        for (ZPIGObject* object : objects)
        {
            // The list also holds the root and other kinds of object; the cast leaves out whatever
            // is not a mesh object.
            auto* mesh = dynamic_cast<ZPMesh*>(object);
            if (!mesh)
                continue;
            // A scene index of -1 means the mesh is in no draw list after the frame, and the
            // render group is then not looked at. Otherwise group 0 is the opaque list and another
            // value the transparent one.
            const char* list = mesh->sceneIndex == -1 ? "none" : mesh->renderGroup == 0 ? "opaque" : "transparent";
            // Asks the mesh against the frustum the main set culled with. This is separate from
            // the list above, so a line can show both when they disagree.
            const bool culled = !mesh->IsInFrustum(world.geometry.mainSet.cullFrustum);
            std::printf("mesh \"%s\" level %d list %s culled %d\n", mesh->name.GetText(), mesh->GetChosenLevel(), list,
                        culled ? 1 : 0);
        }
        return 0;
    });
}

// The root's pick along a segment: the nearest mesh object hit and how far
// along the segment, or "none".
int Pick(const ZpToolArgs& args)
{
    // The shortest valid form has ten words: the verb, the file, and two options with three
    // numbers each. The check also makes args[1] valid below.
    if (args.size() < 10)
        return ToolUsage("objects");
    // The points are given as three separate words, unlike the comma form used elsewhere, so this
    // loop takes them out itself and collects the remaining words for ParseGfxOptions. The verb
    // stays at index 0 because parsing starts at 1.
    std::vector<std::string> rest = {args[0], args[1]};
    float from[3], to[3];
    bool haveFrom = false, haveTo = false;
    for (size_t i = 2; i < args.size(); ++i)
    {
        // Points at the array the next three numbers go into, or is null for a word that belongs
        // to the common options.
        float* target = args[i] == "--from" ? from : args[i] == "--to" ? to : nullptr;
        if (!target)
        {
            rest.push_back(args[i]);
            continue;
        }
        // The last of the three numbers sits at i + 3 and must exist. With ten words, --to at
        // index 6 needs index 9, which is the last one.
        if (i + 3 >= args.size())
            return ToolUsage("objects");
        for (int k = 0; k < 3; ++k)
            if (!ReadFloat(args[i + 1 + size_t(k)], target[k]))
                return ToolUsage("objects");
        (target == from ? haveFrom : haveTo) = true;
        // Skips the three numbers just read; the loop's own increment then steps over the option
        // word. A repeated option overwrites the earlier point.
        i += 3;
    }
    GfxOptions options;
    if (!haveFrom || !haveTo || !ParseGfxOptions(rest, 1, options) || options.words.size() != 1 ||
        !options.NamedOnly({}))
        return ToolUsage("objects");
    if (options.backend.empty())
        options.backend = "null";
    return RunOnScene(options, [&](ZP_GRAPHICS& graphics, ToolSceneWorld& world) {
        // One frame runs before the pick, so the objects have been through the geometry's process
        // step when the segment is tested.
        StepFrame(graphics, world);
        ZPUID root;
        world.scene.GetRoot(root);
        ZPIGObject* top = ZPIGObject::FromUid(root);
        if (!top)
            return ToolFail("the scene has no root");
        const Vector3 start(from[0], from[1], from[2]), end(to[0], to[1], to[2]);
        ZPUID hit;
        // The pick starts at the root and works through the tree. A negative result means nothing
        // was hit, and hit is then not looked up.
        const float best = top->PickByRay(hit, start, end, nullptr);
        ZPIGObject* object = best >= 0.0f ? ZPIGObject::FromUid(hit) : nullptr;
        if (object)
            std::printf("hit \"%s\" %.3f\n", object->name.GetText(), double(best));
        else
            std::printf("none\n");
        return 0;
    });
}

// One frame of a scene file on the null device: the objects the frame's
// update step processes, by the update policy.
int Update(const ZpToolArgs& args)
{
    // "--all" is declared as a flag without a value, which is why it is asked for through Count
    // and not through Get.
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options, {"--all"}) || options.words.size() != 1 || !options.NamedOnly({"--camera"}))
        return ToolUsage("objects");
    const std::string* camera = options.Get("--camera");
    std::vector<float> view;
    if (!camera || !ToolParseFloats(*camera, 6, view))
        return ToolUsage("objects");
    const bool all = options.Count("--all") > 0;
    // Set without a look at what was given: this command runs on the null device whatever
    // --backend says.
    options.backend = "null";
    // Has to happen before RunOnScene loads the file. ZPToolObject blocks can be created only once
    // the class is in the list, and those objects are the ones that print when processed.
    MergeToolClass();
    return RunOnScene(options, [&](ZP_GRAPHICS& graphics, ToolSceneWorld& world) {
        *world.geometry.UpdateAllObjectsFlag() = all ? 1 : 0;
        graphics.SetCameraLookAt(Vector3(view[0], view[1], view[2]), Vector3(view[3], view[4], view[5]),
                                 Vector3(0.0f, 1.0f, 0.0f));
        StepFrame(graphics, world);
        // The lines printed by Process may still sit in stdout's buffer. Flushing here puts them
        // ahead of the log lines that RunOnScene sends to stderr once the callback returns.
        std::fflush(stdout);
        return 0;
    });
}

// The debug grid's lines counted by colour, and where their end points reach.
int Grid(const ZpToolArgs& args)
{
    // Starts from the debug grid's current settings and overwrites the ones named. --hex and
    // --size are required; step, radius and angle keep their values when left out.
    DebugGridParams params = DebugGridSettings();
    bool hexGiven = false, sizeGiven = false;
    // Options are read as name and value pairs, so i steps by 2 and stands on a name each time
    // round.
    for (size_t i = 1; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
            return ToolUsage("objects");
        const std::string& name = args[i];
        const std::string& value = args[i + 1];
        int32_t n = 0;
        float f = 0.0f;
        // The value is checked in the same condition as the name, so a known name with a bad value
        // drops through the whole chain to the usage text. "--hex 2" ends there just like an
        // unknown option.
        if (name == "--hex" && ReadInt(value, n) && (n == 0 || n == 1))
        {
            params.hex = n == 1;
            hexGiven = true;
        }
        else if (name == "--size" && ReadInt(value, n) && n >= 1 && n <= 1024)
        {
            params.size = n;
            sizeGiven = true;
        }
        else if (name == "--step" && ReadFloat(value, f))
            params.step = f;
        else if (name == "--radius" && ReadFloat(value, f))
            params.radius = f;
        else if (name == "--angle" && ReadFloat(value, f))
            params.angle = f;
        else
            return ToolUsage("objects");
    }
    if (!hexGiven || !sizeGiven)
        return ToolUsage("objects");
    std::vector<DebugGridLine> lines;
    BuildDebugGrid(params, lines);
    uint32_t axis = 0, square = 0, hex = 0;
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    bool first = true;
    // Each line is counted under the first colour that matches, in the order axis, square,
    // hexagon; two equal settings would put their lines under the earlier one. A line of another
    // colour is not counted but still widens the extent.
    for (const DebugGridLine& line : lines)
    {
        if (line.colour == params.axisColour)
            ++axis;
        else if (line.colour == params.squareColour)
            ++square;
        else if (line.colour == params.hexColour)
            ++hex;
        for (const Vector3& p : {line.from, line.to})
        {
            // The first end point sets all four bounds, because starting from 0 would draw the
            // origin into the extent of a grid that does not reach it. For x values 3 and 7 the
            // range is 3 to 7 and not 0 to 7. Height is ignored.
            minX = first ? p.x : std::min(minX, p.x);
            maxX = first ? p.x : std::max(maxX, p.x);
            minZ = first ? p.z : std::min(minZ, p.z);
            maxZ = first ? p.z : std::max(maxZ, p.z);
            first = false;
        }
    }
    // Derived from the settings, not counted from the lines: a hexagon grid of size 4 has 16
    // crosses. The limit of 1024 on size keeps the product at 1048576, well inside int32_t.
    const int32_t crosses = params.hex ? params.size * params.size : 0;
    std::printf("crosses %d axis %u square %u hex %u\n", crosses, axis, square, hex);
    std::printf("extent %f %f %f %f\n", double(minX), double(maxX), double(minZ), double(maxZ));
    return 0;
}

// The gizmo handle on the ray through the screen's centre, the camera at the
// eye looking at the --through point.
int Gizmo(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || !options.words.empty() ||
        !options.NamedOnly({"--tool", "--local", "--eye", "--object", "--through"}))
        return ToolUsage("objects");
    const std::string* tool = options.Get("--tool");
    const std::string* local = options.Get("--local");
    int32_t toolValue = 0, localValue = 0;
    std::vector<float> eye, object, through;
    const std::string* eyeText = options.Get("--eye");
    const std::string* objectText = options.Get("--object");
    const std::string* throughText = options.Get("--through");
    // --tool, --eye, --object and --through are required; --local may be left out and then means
    // 0. The tool number is passed on without a range check here.
    if (!tool || !ReadInt(*tool, toolValue) || (local && (!ReadInt(*local, localValue) || localValue < 0 ||
                                                          localValue > 1)) ||
        !eyeText || !ToolParseFloats(*eyeText, 3, eye) || !objectText || !ToolParseFloats(*objectText, 3, object) ||
        !throughText || !ToolParseFloats(*throughText, 3, through))
        return ToolUsage("objects");
    const Vector3 e(eye[0], eye[1], eye[2]), at(through[0], through[1], through[2]);
    // Equal points give no view direction, so there would be no camera to build and no ray to
    // test.
    if (e == at)
        return ToolFail("the eye and the point looked through are one point");
    // Swallows the log from here on, so the handle line is all the command prints on success. The
    // session's collected lines are thrown away at the end for the same reason.
    LogSetSink([](const char*, size_t, void*) {}, nullptr);
    options.backend = "null";
    ToolEngine session("objects");
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    ZP_GRAPHICS& graphics = session.Graphics();
    int result = 0;
    {
        ToolSceneWorld world;
        world.geometry.SetGizmoTool(toolValue);
        world.geometry.SetGizmoLocal(localValue != 0);
        // Looking straight up or down makes +Y parallel to the view direction, and a look-at
        // matrix cannot be built from that. With the eye at (0,10,0) and the point (0,0,0), x and
        // z agree and +Z is used as up instead.
        const Vector3 up = e.x == at.x && e.z == at.z ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f);
        graphics.SetCameraLookAt(e, at, up);
        RECT screen;
        graphics.GetScreenRect(screen);
        Vector3 far;
        // The centre is taken with integer halves, so a screen of 640 by 480 gives pixel 320,240.
        // The point returned and the eye form the segment tested against the gizmo, which stands
        // at the --object position with no rotation.
        if (!graphics.ScreenToWorld((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2, &far))
            result = ToolFail("no point under the screen centre");
        else
            std::printf("handle %d\n", world.geometry.HitTestGizmoSegment(Vector3(object[0], object[1], object[2]),
                                                                           Vector3(), nullptr, e, far));
    }
    ToolEngine::Lines().clear();
    return result;
}

// The glow's normalised kernel, on one line.
int PostFxKernel(const ZpToolArgs& args)
{
    // Without an option the kernel has the size the glow effect itself uses. Two words or exactly
    // four are accepted, the latter with --blur-size and a number from 0 to 4096.
    int32_t size = GlowBlurSize;
    if (args.size() == 4 && args[2] == "--blur-size")
    {
        if (!ToolParseInt(args[3], 0, 4096, size))
            return ToolUsage("objects");
    }
    else if (args.size() != 2)
        return ToolUsage("objects");
    const float* weights = GlowKernel(size);
    std::string line;
    char value[32];
    // The kernel holds four floats for each unit of size, so a size of 5 prints 20 numbers. A size
    // of 0 skips the loop and prints an empty line.
    for (int32_t i = 0; i < size * 4; ++i)
    {
        std::snprintf(value, sizeof value, "%s%f", i ? " " : "", weights[i]);
        line += value;
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

// The glow's strength for threshold T and strength S.
int PostFxStrength(const ZpToolArgs& args)
{
    float threshold = 0.0f, strength = 0.0f;
    if (args.size() != 4 || !ToolParseFloat(args[2], threshold) || !ToolParseFloat(args[3], strength))
        return ToolUsage("objects");
    float quarter = 0.0f, k = 0.0f;
    // A false result means the glow would not be drawn for this pair; that is an answer and not an
    // error, so the exit code is 0 either way.
    if (!GlowStrength(threshold, strength, quarter, k))
        std::printf("skip\n");
    else
        std::printf("strength %f k %f\n", quarter, k);
    return 0;
}

// The alpha byte of a projected shadow's receiver vertex at light-view depth
// Z, F being the caster box's centre z plus its half extent z.
int DecalAlpha(const ZpToolArgs& args)
{
    float f = 0.0f, z = 0.0f, fadeDistance = 0.5f;
    // Either three words or exactly five with --fade-distance fourth. The fade distance stays at
    // 0.5 in the short form, and args[4] is read only when the long form was recognised.
    const bool withFade = args.size() == 5 && args[3] == "--fade-distance";
    if ((args.size() != 3 && !withFade) || !ToolParseFloat(args[1], f) || !ToolParseFloat(args[2], z) ||
        (withFade && !ToolParseFloat(args[4], fadeDistance)))
        return ToolUsage("objects");
    std::printf("%u\n", unsigned(ProjectedShadowAlpha(f, z, fadeDistance)));
    return 0;
}

// The post-process effect of an id, made by a geometry service's manager.
int PostFx(const ZpToolArgs& args)
{
    // The two sub-commands that are pure arithmetic are split off first, so they run without
    // opening a session. What remains is "create ID" followed by common options, parsed from index
    // 3.
    if (args.size() >= 2 && args[1] == "kernel")
        return PostFxKernel(args);
    if (args.size() >= 2 && args[1] == "strength")
        return PostFxStrength(args);
    GfxOptions options;
    int32_t id = 0;
    if (args.size() < 3 || args[1] != "create" || !ReadInt(args[2], id) || !ParseGfxOptions(args, 3, options) ||
        !options.words.empty())
        return ToolUsage("objects");
    // The services' own start (the geometry service's glow effect) is not
    // this command's output.
    LogSetSink([](const char*, size_t, void*) {}, nullptr);
    options.backend = "null";
    ToolEngine session("objects");
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    int result = 0;
    {
        // Starting this world replaces the swallowing sink with the stderr one after its geometry
        // is up. Start-up lines stay hidden, while a complaint from CreateEffect below reaches
        // stderr. Its destructor takes the sink away again.
        ObjectWorld world;
        ZP_PROSTPROCESS_MANAGER manager;
        manager.owner = &world.geometry;
        // The manager gets its owner before it is asked to make anything. On success the newest
        // effect is taken to be the last in the array; on failure nothing goes to stdout and the
        // exit code is 1.
        if (!manager.CreateEffect(id))
            result = 1;
        else
            std::printf("created %s\n", manager.effects[manager.effects.GetCount() - 1]->GetTypeName());
    }
    ToolEngine::Lines().clear();
    return result;
}

// Reads "x,y,z" as one word. The output is written after all three numbers parsed, so a failed
// read leaves it as it was.
bool ReadVector(const std::string& text, Vector3& out)
{
    std::vector<float> v;
    if (!ToolParseFloats(text, 3, v))
        return false;
    out = {v[0], v[1], v[2]};
    return true;
}

// Every object of the scene below the root, depth first.
void CollectIds(const ZPUID& id, CDynamicArray<ZPUID>& out, int depth)
{
    // The same stopping rule as in ShowObject: an unresolved id, or a depth beyond the scene's
    // limit, ends this branch and leaves the others untouched.
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object || depth > ZP_SCENE::kMaxDepth)
        return;
    out.Add(id);
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
        CollectIds(object->children[i], out, depth + 1);
}

// Gives the ids of all objects under the root in pre-order, without the root itself. Collide
// depends on that order for its "first object", and the octree builder takes the list as its
// input. A scene without a root gives an empty list.
CDynamicArray<ZPUID> SceneObjects(ObjectWorld& world)
{
    CDynamicArray<ZPUID> ids;
    ZPUID rootId;
    world.scene.GetRoot(rootId);
    if (ZPIGObject* root = ZPIGObject::FromUid(rootId))
        for (uint32_t i = 0; i < root->children.GetCount(); ++i)
            CollectIds(root->children[i], ids, 0);
    return ids;
}

int Collide(const ZpToolArgs& args)
{
    // Both forms share the argument layout: word 2 is the scene, words 3 and 4 are two vectors.
    // For a ray they are the segment's ends; for a box, its centre and half extents.
    if (args.size() < 5 || (args[1] != "ray" && args[1] != "box"))
        return ToolUsage("objects");
    Vector3 a, b;
    if (!ReadVector(args[3], a) || !ReadVector(args[4], b))
        return ToolUsage("objects");
    bool smooth = false;
    // --smooth is valid for a ray alone; with a box any further word gives the usage text.
    for (size_t i = 5; i < args.size(); ++i)
        if (args[1] == "ray" && args[i] == "--smooth")
            smooth = true;
        else
            return ToolUsage("objects");
    ObjectWorld world;
    if (!LoadScene(world, args[2]))
        return 1;
    CDynamicArray<ZPUID> ids = SceneObjects(world);
    ZPCollisionObject* form = nullptr;
    // Goes through the objects in pre-order and stops at the first form actually built. An object
    // that reports forms but returns null for number 0 does not end the search, because the loop
    // tests form and not the count.
    for (uint32_t i = 0; i < ids.GetCount() && !form; ++i)
        if (ZPIGObject* object = ZPIGObject::FromUid(ids[i]); object && object->GetCollisionCount() > 0)
            form = object->BuildCollisionData(0);
    if (!form)
        return ToolFail("%s: no object with a collision form", args[2].c_str());
    if (args[1] == "box")
    {
        OrientedBox box;
        // The centre and half extents become corners: centre 1,2,3 with half extents 1,1,1 gives
        // 0,1,2 to 2,3,4.
        box.SetMinMax(a - b, a + b);
        std::printf("intersects %d\n", form->IntersectsBox(box) ? 1 : 0);
        return 0;
    }
    // A smooth hit takes its normal from the vertex normals, so they have to be worked out before
    // the segment is tested. The flat case skips that work.
    if (smooth)
        form->ComputeVertexNormals();
    Vector3 normal;
    const float d = form->IntersectSegment(a, b, &normal, false, smooth);
    // A negative distance is a miss. The miss line still prints the last hit triangle, which shows
    // what the form keeps in that field when nothing was hit.
    if (d >= 0.0f)
        std::printf("hit %f tri %d normal %f,%f,%f\n", double(d), form->GetLastHitTriangle(), double(normal.x),
                    double(normal.y), double(normal.z));
    else
        std::printf("miss last %d\n", form->GetLastHitTriangle());
    return 0;
}

// One line a node, parent before children: depth, lower corner, upper corner, number of triangles
// held. Child nodes are looked at only when the node is not a leaf.
void DumpNode(const OctreeNode& node, int depth)
{
    std::printf("%d %f,%f,%f %f,%f,%f %zu\n", depth, double(node.min.x), double(node.min.y), double(node.min.z),
                double(node.max.x), double(node.max.y), double(node.max.z), node.triangles.size());
    if (!node.IsLeaf())
        for (const auto& child : node.children)
            DumpNode(*child, depth + 1);
}

// "build" makes a tree from a scene and saves it; the other actions work on a saved file and need
// no scene world, just a builder that loads it.
int Octree(const ZpToolArgs& args)
{
    if (args.size() < 3)
        return ToolUsage("objects");
    const std::string& what = args[1];
    if (what == "build")
    {
        if (args.size() < 4)
            return ToolUsage("objects");
        // The limits used when an option is absent: condition value 1, at most 16 triangles, depth
        // 5. They are kept signed so that a negative input can be seen and refused before the
        // conversion to uint32_t.
        int32_t conditions = 1, triangles = 16, depth = 5;
        for (size_t i = 4; i < args.size(); i += 2)
        {
            // Maps the option name to the variable its number goes into; null marks an unknown
            // name. The options come in pairs from index 4, after the verb, the action, the scene
            // and the output file.
            int32_t* target = args[i] == "--conditions" ? &conditions
                              : args[i] == "--max-triangles" ? &triangles
                              : args[i] == "--max-depth"     ? &depth
                                                             : nullptr;
            if (!target || i + 1 >= args.size() || !ReadInt(args[i + 1], *target) || *target < 0)
                return ToolUsage("objects");
        }
        ObjectWorld world;
        if (!LoadScene(world, args[2]))
            return 1;
        ZPOctreeBuilder builder;
        if (!builder.Build(SceneObjects(world), uint32_t(conditions), uint32_t(triangles), uint32_t(depth)))
            return ToolFail("octree not built");
        if (!builder.SaveToFile(args[3].c_str()))
            return 1;
        std::printf("nodes %u triangles %u vertices %u\n", builder.root.CountNodes(), builder.header.triangleCount,
                    builder.header.vertexCount);
        return 0;
    }
    LogSetSink(LogSinkStderr, nullptr);
    ZPOctreeBuilder builder;
    // Loaded before the remaining arguments are checked, while the result is tested only after
    // them. A malformed command therefore returns the usage text even when the file could not be
    // read.
    const bool loaded = builder.LoadFromFile(args[2].c_str());
    if (what == "dump" && args.size() == 3)
    {
        if (!loaded)
            return 1;
        const OctreeHeader& h = builder.header;
        std::printf("triangles %u vertices %u min %f,%f,%f max %f,%f,%f conditions %u max-triangles %u max-depth %u\n",
                    h.triangleCount, h.vertexCount, double(h.min.x), double(h.min.y), double(h.min.z),
                    double(h.max.x), double(h.max.y), double(h.max.z), h.conditions, h.maxTriangles, h.maxDepth);
        DumpNode(builder.root, 0);
        return 0;
    }
    Vector3 a, b;
    if (args.size() < 5 || !ReadVector(args[3], a) || !ReadVector(args[4], b))
        return ToolUsage("objects");
    if (what == "ray")
    {
        bool face = false;
        for (size_t i = 5; i < args.size(); ++i)
            if (args[i] == "--face-test")
                face = true;
            else
                return ToolUsage("objects");
        if (!loaded)
            return 1;
        Vector3 normal;
        // visitedNodes is printed in the same line because it belongs to this test: it tells how
        // much of the tree the segment had to go through.
        const float d = builder.RayTestCached(a, b, &normal, face);
        std::printf("%f normal %f,%f,%f visited %u\n", double(d), double(normal.x), double(normal.y),
                    double(normal.z), builder.visitedNodes);
        return 0;
    }
    if (what == "collect")
    {
        bool clip = false;
        // -1 stands for "no limit given". The builder then gets a null output pointer and just
        // counts the triangles; with a capacity from 0 to 1000000 it also writes them out.
        int32_t capacity = -1;
        for (size_t i = 5; i < args.size(); ++i)
            if (args[i] == "--clip")
                clip = true;
            else if (args[i] == "--capacity" && i + 1 < args.size() && ReadInt(args[i + 1], capacity) &&
                     capacity >= 0 && capacity <= 1000000)
                ++i;
            else
                return ToolUsage("objects");
        if (!loaded)
            return 1;
        OrientedBox box;
        box.SetMinMax(a - b, a + b);
        // Three vertices a triangle, plus room for one triangle more: a capacity of 10 gives 33
        // vectors. A capacity of 0 still gives 3, so data() points at real storage and the call
        // differs from pure counting.
        std::vector<Vector3> out(capacity >= 0 ? size_t(capacity) * 3 + 3 : 0);
        const int32_t count =
            builder.CollectTriangles(box, capacity >= 0 ? out.data() : nullptr, capacity, nullptr, clip, false);
        std::printf("%d\n", count);
        return 0;
    }
    // Reached by an action that is none of build, dump, ray and collect.
    return ToolUsage("objects");
}

// Turns "010,111,010" into a 3 by 3 grid of 0 and 1 and prints the border code of each cell in the
// same layout. It works on the text alone and needs neither a scene nor a session.
int NodesBorder(const std::string& text)
{
    std::vector<std::string> rows;
    size_t start = 0;
    // The loop has no condition of its own: it pushes the piece before each comma, and the last
    // piece when no comma is left. There is thus at least one row, which makes rows[0] valid
    // below. A trailing comma adds an empty row, which the length check refuses.
    for (size_t comma = text.find(','); ; comma = text.find(',', start))
    {
        rows.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    const size_t columns = rows[0].size();
    if (columns == 0 || columns > 4096 || rows.size() > 4096)
        return ToolUsage("objects");
    std::vector<uint8_t> values;
    for (const std::string& row : rows)
    {
        // Every row must be as long as the first and hold nothing but 0 and 1. This keeps values
        // rectangular, so index r * columns + c is valid for every cell.
        if (row.size() != columns || row.find_first_not_of("01") != std::string::npos)
            return ToolFail("nodes border: rows of 0 and 1 of one length, separated by commas");
        for (char c : row)
            values.push_back(uint8_t(c - '0'));
    }
    std::vector<uint8_t> codes(values.size(), 0);
    NodesBorderCodes(values, uint32_t(columns), uint32_t(rows.size()), codes);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < columns; ++c)
            std::printf("%d%c", codes[r * columns + c], c + 1 == columns ? '\n' : ' ');
    return 0;
}

// NodesPick needs these two before their definitions further down.
bool OpenPassSession(ToolEngine& session, GfxOptions& options);
void PrintSessionLines();

// A scene graph whose cursor lies over one world point: what the nodes
// grid's picking asks.
class PointedGraph : public EmptySceneGraph
{
public:
    explicit PointedGraph(const Vector3& at) : point(at) {}
    // Reports the fixed point whatever the camera or mouse does, and reports success each time, so
    // the picking code acts as if the cursor were over that point.
    bool PickPoint(Vector3& out) override
    {
        out = point;
        return true;
    }
    Vector3 point;
};

// Reads exactly three numbers with a single comma between them and nothing after the last. "1,2,3"
// passes; "1,2" fails because the second number is followed by the end and not by a comma. On
// failure the components read so far have already been written to out.
bool ReadPointText(const std::string& text, Vector3& out)
{
    const char* p = text.c_str();
    for (int i = 0; i < 3; ++i)
    {
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        // end == p means that no number was found, as in "1,,3". The separator expected depends on
        // the position: a comma after the first two numbers, the end of the text after the third.
        if (end == p || (i < 2 ? *end != ',' : *end != '\0'))
            return false;
        out[i] = value;
        p = end + 1;
    }
    return true;
}

// One frame of picking over a grid of SCENE: the start or end node taken
// under the point and the marker's line draws.
int NodesPick(const ZpToolArgs& args)
{
    GfxOptions options;
    int32_t columns = 0, rows = 0;
    float size = 0.0f;
    Vector3 point;
    // Parsing starts at index 2, past "nodes" and "pick", and must leave six words: the scene,
    // columns, rows, node size, point and which end to pick. The grid is limited to 1024 nodes a
    // side.
    if (!ParseGfxOptions(args, 2, options) || options.words.size() != 6 || !options.NamedOnly({}) ||
        !ReadInt(options.words[1], columns) || !ReadInt(options.words[2], rows) ||
        !ReadFloat(options.words[3], size) || columns <= 0 || rows <= 0 || columns > 1024 || rows > 1024 ||
        !(size > 0.0f) || !ReadPointText(options.words[4], point) ||
        (options.words[5] != "start" && options.words[5] != "end"))
        return ToolUsage("objects");
    std::string path = options.words[0];
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    ToolEngine session("objects");
    if (!OpenPassSession(session, options))
        return 1;
    int result = 0;
    {
        ObjectWorld world;
        if (!LoadScene(world, path))
            result = 1;
        else
        {
            ZPUID root;
            world.scene.GetRoot(root);
            ZPGoNodes nodes(&world.geometry);
            // The grid must be built from the loaded scene before Render is called, since picking
            // chooses among its nodes.
            nodes.RebuildFromScene(uint32_t(columns), uint32_t(rows), size, root);
            // The grid's own display is switched off and picking on, with target 0 for the start
            // node and 1 for the end node. That leaves the marker as what this render is meant to
            // draw.
            nodes.show = false;
            nodes.picking = true;
            nodes.pickTarget = options.words[5] == "start" ? 0 : 1;
            PointedGraph graph(point);
            // Installed for the rest of this block. graph is declared first, so it outlives the
            // global's use of it, and the former scene graph is back before it is destroyed.
            ScopedGlobal<ZPSceneGraph> useGraph(g_sceneGraph, &graph);
            // Null when the device is not the null one. The nodes are still picked and printed
            // then, but no trace exists and the draw count stays 0.
            NullD3DControls* controls = GetNullD3DControls(session.Graphics().GetDevice());
            if (controls)
            {
                // Old entries are dropped and tracing starts right before the render, so the lines
                // counted below belong to this one frame.
                controls->ClearTrace();
                controls->SetTraceEnabled(true);
            }
            IDirect3DDevice9* device = session.Graphics().GetDevice();
            device->BeginScene();
            nodes.Render();
            device->EndScene();
            size_t lines = 0;
            if (controls)
            {
                controls->SetTraceEnabled(false);
                // Counts entries that begin with the 13 letters of "DrawPrimitive".
                // DrawPrimitiveUP shares that prefix and is included; DrawIndexedPrimitive does
                // not and is left out.
                for (const std::string& line : controls->TraceLines())
                    lines += line.compare(0, 13, "DrawPrimitive") == 0;
            }
            std::printf("start %d end %d marker draws %zu\n", nodes.startNode, nodes.endNode, lines);
        }
    }
    PrintSessionLines();
    return result;
}

int Nodes(const ZpToolArgs& args)
{
    // "border" and "pick" are told apart by the first argument; any other word there is taken as
    // the scene's path and needs columns, rows and size after it.
    if (args.size() == 3 && args[1] == "border")
        return NodesBorder(args[2]);
    if (args.size() >= 2 && args[1] == "pick")
        return NodesPick(args);
    int32_t columns = 0, rows = 0;
    float size = 0.0f;
    if (args.size() != 5 || !ReadInt(args[2], columns) || !ReadInt(args[3], rows) || !ReadFloat(args[4], size) ||
        columns <= 0 || rows <= 0 || columns > 1024 || rows > 1024 || !(size > 0.0f))
        return ToolUsage("objects");
    ObjectWorld world;
    if (!LoadScene(world, args[1]))
        return 1;
    ZPUID root;
    world.scene.GetRoot(root);
    ZPGoNodes nodes(&world.geometry);
    nodes.RebuildFromScene(uint32_t(columns), uint32_t(rows), size, root);
    // A map that does not hold one entry for each node means that nothing was built. The check has
    // to come before the printing loop, which indexes the map by columns and rows.
    if (nodes.nodeMap.size() != size_t(columns) * uint32_t(rows))
        return ToolFail("no nodes built");
    // Centres the grid on the origin with coordinates at the nodes' middles. Four columns of size
    // 2 give ox = 1 - 4 = -3, so the nodes lie at -3, -1, 1 and 3; three rows give -2, 0 and 2.
    const float ox = size / 2 - float(columns) * size / 2, oz = size / 2 - float(rows) * size / 2;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
        {
            // The map is row-major, one row of columns after another. The same r and c give the
            // printed position through ox and oz.
            const NodeMapEntry& e = nodes.nodeMap[size_t(r) * uint32_t(columns) + uint32_t(c)];
            std::printf("%d %d %f %f %u %f\n", r, c, double(float(c) * size + ox), double(float(r) * size + oz),
                        e.noGround, double(e.height));
        }
    return 0;
}

// Opens the graphics service on the options' back end (null by default) for
// the commands that ask the geometry service's passes something.
bool OpenPassSession(ToolEngine& session, GfxOptions& options)
{
    // The default is written back into options, so the kernel start and the service start below
    // see the same back end.
    if (options.backend.empty())
        options.backend = "null";
    return OpenGfxKernel(session, options) && session.OpenService(options.backend);
}

void PrintSessionLines()
{
    ToolEngine::PrintLinesToStderr();
}

// Whether a contour of the colour is queued on an object of the alpha.
int ContourAlphaCommand(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({"--object-alpha"}))
        return ToolUsage("objects");
    char* end = nullptr;
    errno = 0;
    // Base 16 accepts the number with or without the 0x prefix. The bound on 32 bits is needed
    // where unsigned long is wider, and objectAlpha stays 1 when the option is absent.
    const unsigned long colour = std::strtoul(options.words[0].c_str(), &end, 16);
    float objectAlpha = 1.0f;
    const std::string* alphaText = options.Get("--object-alpha");
    if (errno != 0 || !end || *end != '\0' || colour > 0xFFFFFFFFul || (alphaText && !ReadFloat(*alphaText, objectAlpha)))
        return ToolUsage("objects");
    ToolEngine session("objects");
    if (!OpenPassSession(session, options))
        return 1;
    int result = 0;
    {
        ToolSceneWorld world;
        // The object lives on the stack, inside the world's block and after it, so it is destroyed
        // first. It is therefore registered with type 54, the type for an object built by the
        // caller, and removed again by id before the block ends.
        PlainSceneObject object(&world.geometry, "contour object");
        ZPUID id;
        if (!world.geometry.CreateObjectByType(id, 54, "contour object", &object))
            result = ToolFail("the object cannot be made");
        else
        {
            // Set before AddContour, because whether the contour is queued depends on the object's
            // alpha at that moment.
            object.SetAlpha(objectAlpha, false);
            world.geometry.AddContour(id, uint32_t(colour));
            const int32_t alpha = ContourAlphaCut(uint32_t(colour), objectAlpha);
            // One contour was offered, so a count of 1 means it was taken. The printed alpha is
            // then the top byte of the queued colour; for 0x80FF0000 stored unchanged that would
            // be 128. A dropped contour shows the value ContourAlphaCut gives instead.
            const bool queued = world.geometry.contourList.GetCount() == 1;
            std::printf("%s %d\n", queued ? "queued" : "dropped",
                        queued ? int32_t(world.geometry.contourList[0].colour >> 24) : alpha);
            // The list is emptied before the object is deleted, so no queued contour refers to an
            // id that is gone.
            world.geometry.ClearContours();
            world.geometry.DeleteObject(id);
        }
    }
    PrintSessionLines();
    return result;
}

// The contour pass's resolution factor for a screen of that size.
int ContourScaleCommand(const ZpToolArgs& args)
{
    GfxOptions options;
    int32_t w = 0, h = 0;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.named.empty())
        return ToolUsage("objects");
    const std::string& size = options.words[0];
    // Splits "1280x720" at the first x into 1280 and 720. Both halves must be whole numbers of at
    // least 1; a second x ends up in the height and fails there.
    const size_t x = size.find('x');
    if (x == std::string::npos || !ReadInt(size.substr(0, x), w) || !ReadInt(size.substr(x + 1), h) || w < 1 ||
        h < 1)
        return ToolUsage("objects");
    // The size is passed on as settings, so it has to be added before the session opens and the
    // screen is created.
    options.settings.push_back("gScreenSizeX=" + std::to_string(w));
    options.settings.push_back("gScreenSizeY=" + std::to_string(h));
    ToolEngine session("objects");
    if (!OpenPassSession(session, options))
        return 1;
    {
        ToolSceneWorld world;
        RECT screen;
        session.Graphics().GetScreenRect(screen);
        // The back end may settle on another size than the one asked for. The scale printed is the
        // one for the screen that really exists, so the difference is told on stderr and stdout
        // keeps its single number.
        if (screen.right - screen.left != w || screen.bottom - screen.top != h)
            std::fprintf(stderr, "screen %ldx%ld\n", long(screen.right - screen.left), long(screen.bottom - screen.top));
        std::printf("%f\n", double(world.geometry.ContourScale()));
    }
    PrintSessionLines();
    return 0;
}

// Whether the shadow map is supported and its texel offsets.
int ShadowMapCommand(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || !options.words.empty() || !options.named.empty())
        return ToolUsage("objects");
    ToolEngine session("objects");
    if (!OpenPassSession(session, options))
        return 1;
    {
        ToolSceneWorld world;
        std::printf("supported %d\n", world.geometry.shadowMapSupported ? 1 : 0);
        // Twelve floats filled by the geometry and printed on one line. Eight decimals are used
        // because a texel offset is a small fraction, which the default six would cut short.
        float offsets[12];
        world.geometry.GetShadowMapTexelOffsets(offsets);
        std::printf("texel-offsets");
        for (float value : offsets)
            std::printf(" %.8f", double(value));
        std::printf("\n");
    }
    PrintSessionLines();
    return 0;
}

// The service's device loss (twice with --twice) and its restore.
int DeviceLossCommand(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options, {"--twice"}) || !options.words.empty() || !options.named.empty())
        return ToolUsage("objects");
    ToolEngine session("objects");
    if (!OpenPassSession(session, options))
        return 1;
    {
        ToolSceneWorld world;
        PrintSessionLines();
        // Every device light on, as a drawn scene may leave them: the loss
        // switches them all off.
        IDirect3DDevice9* device = session.Graphics().GetDevice();
        D3DCAPS9 caps{};
        // The number of lights the device can have on, at most 16, or 0 without a device or its
        // caps. A device that reports 8 gives 8 slots. With 0 both light loops are skipped, so
        // device is not touched there.
        const DWORD slots =
            device && device->GetDeviceCaps(&caps) == D3D_OK ? std::min<DWORD>(caps.MaxActiveLights, 16) : 0;
        for (DWORD slot = 0; slot < slots; ++slot)
            device->LightEnable(slot, TRUE);
        world.geometry.Process_DeviceLost();
        // A second loss without a restore in between, to show that the handler copes with
        // resources it has already released.
        if (options.Count("--twice") > 0)
            world.geometry.Process_DeviceLost();
        uint32_t lightsOn = 0;
        // Counted after the loss and before the restore, so the number shows what the loss itself
        // left on. A slot whose state cannot be read is not counted as lit.
        for (DWORD slot = 0; slot < slots; ++slot)
        {
            BOOL on = FALSE;
            if (device->GetLightEnable(slot, &on) == D3D_OK && on)
                ++lightsOn;
        }
        std::printf("lights-on %u of %u\n", lightsOn, unsigned(slots));
        world.geometry.Process_DeviceRestored();
        IDirect3DTexture9* colour = nullptr;
        IDirect3DSurface9* depth = nullptr;
        // Both the colour texture and the depth surface must be back for "restored". The pointers
        // start null, so a call that sets neither reads as missing.
        world.geometry.GetFrameTarget(colour, depth);
        std::printf("frame-target %s\n", colour && depth ? "restored" : "missing");
    }
    PrintSessionLines();
    return 0;
}

// The lights of a scene after one frame: the main light, every light in list
// order, the lights nearest a point, the light summed at a point and the
// device ambient colour after a change of every light's intensity.
int RunSceneryLights(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 ||
        !options.NamedOnly({"--at", "--normal", "--nearest", "--max", "--intensity"}))
        return ToolUsage("scenery");
    // near has no default: it stays empty unless --nearest is given, and that option alone decides
    // whether the nearest lights are listed.
    std::vector<float> at{0.0f, 0.0f, 0.0f}, normal{0.0f, 1.0f, 0.0f}, near;
    int32_t maximum = 4;
    float intensity = 1.0f;
    const std::string* atText = options.Get("--at");
    const std::string* normalText = options.Get("--normal");
    const std::string* nearText = options.Get("--nearest");
    const std::string* maxText = options.Get("--max");
    const std::string* intensityText = options.Get("--intensity");
    std::vector<float> scale;
    if ((atText && !ToolParseFloats(*atText, 3, at)) || (normalText && !ToolParseFloats(*normalText, 3, normal)) ||
        (nearText && !ToolParseFloats(*nearText, 3, near)) ||
        (maxText && !ToolParseInt(*maxText, 0, 1000, maximum)) ||
        (intensityText && !ToolParseFloats(*intensityText, 1, scale)))
        return ToolUsage("scenery");
    if (!scale.empty())
        intensity = scale[0];
    if (options.backend.empty())
        options.backend = "null";
    return RunOnScene(options, [&](ZP_GRAPHICS& graphics, ToolSceneWorld& world) {
        // The main light is read after a frame, when the geometry has had its process step for
        // this scene.
        StepFrame(graphics, world);
        ZPLight* main = world.geometry.GetMainLight();
        if (main)
            std::printf("main \"%s\"\n", main->name.GetText());
        else
            std::printf("main none\n");
        ZPUID id;
        // First puts the first id into id and Next replaces it with the following one, so id is
        // both cursor and result. An entry that does not resolve to a light is skipped without
        // ending the walk.
        for (bool more = world.geometry.lights.First(id); more; more = world.geometry.lights.Next(id))
            if (auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(id)))
            {
                const Vector3 d = light->GetDirection();
                std::printf("light \"%s\" type %d range %.4f direction %.4f %.4f %.4f\n", light->name.GetText(),
                            int32_t(light->light.Type), double(light->light.Range), double(d.x), double(d.y),
                            double(d.z));
            }
        if (nearText)
        {
            CDynamicArray<ZPUID> nearest;
            world.geometry.CollectNearestLights(nearest, ZPUID(), Vector3(near[0], near[1], near[2]), maximum);
            for (uint32_t i = 0; i < nearest.GetCount(); ++i)
                if (ZPIGObject* light = ZPIGObject::FromUid(nearest[i]))
                    std::printf("nearest \"%s\"\n", light->name.GetText());
        }
        // Worked out before --intensity is applied, so this colour reflects the lights as the
        // scene file sets them.
        std::printf("colour 0x%08X\n", unsigned(world.geometry.ComputeLightColor(
                                             Vector3(at[0], at[1], at[2]), Vector3(normal[0], normal[1], normal[2]), 0)));
        if (intensityText)
        {
            // The change is checked on the device: the ambient colour is read back from its render
            // state, not from the geometry, so the line shows what really arrived there.
            world.geometry.SetLightsIntensity(intensity);
            DWORD ambient = 0;
            if (!graphics.GetDevice() || graphics.GetDevice()->GetRenderState(D3DRENDERSTATETYPE(139), &ambient) != D3D_OK)
                return ToolFail("the device ambient colour cannot be read");
            std::printf("ambient 0x%08X\n", unsigned(ambient));
        }
        return 0;
    });
}

// A light's fade from one set of values to another, step by step.
int RunSceneryFade(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || !options.words.empty() ||
        !options.NamedOnly({"--from", "--to", "--duration", "--steps", "--dt"}))
        return ToolUsage("scenery");
    std::vector<float> from, to, duration{1.0f}, dt{0.25f};
    int32_t steps = 4;
    const std::string* fromText = options.Get("--from");
    const std::string* toText = options.Get("--to");
    const std::string* durationText = options.Get("--duration");
    const std::string* stepsText = options.Get("--steps");
    const std::string* dtText = options.Get("--dt");
    if (!fromText || !toText || !ToolParseFloats(*fromText, 5, from) || !ToolParseFloats(*toText, 5, to) ||
        (durationText && !ToolParseFloats(*durationText, 1, duration)) ||
        (stepsText && !ToolParseInt(*stepsText, 0, 100000, steps)) || (dtText && !ToolParseFloats(*dtText, 1, dt)))
        return ToolUsage("scenery");
    // Built without an owner, as the fade is arithmetic on the light's own values. No session or
    // world is started for this command.
    ZPLight light(nullptr);
    light.light.Diffuse = {from[0], from[1], from[2], 0.0f};
    light.light.Attenuation0 = from[3];
    light.light.Range = from[4];
    // StartFade takes six values: red, green, blue, the diffuse alpha, attenuation 0 and range.
    // The command line gives five, and the alpha is put in as 0. So --to 1,0.5,0,0.2,30 becomes 1,
    // 0.5, 0, 0, 0.2, 30.
    const float end[6] = {to[0], to[1], to[2], 0.0f, to[3], to[4]};
    // The call passes just the end values and the duration, so the starting values have to be in
    // the light already; that is why the fields are set first.
    light.StartFade(end, duration[0]);
    for (int32_t i = 0; i < steps; ++i)
    {
        // Time is advanced by hand in place of a frame clock. With the defaults of four steps of
        // 0.25 over a duration of 1, the lines show 0.25, 0.5, 0.75 and 1, the last one at the
        // fade's end.
        light.fadeElapsed += dt[0];
        light.ApplyFade();
        std::printf("fade %.4f diffuse %.4f %.4f %.4f att0 %.4f range %.4f\n", double(light.fadeElapsed),
                    double(light.light.Diffuse.r), double(light.light.Diffuse.g), double(light.light.Diffuse.b),
                    double(light.light.Attenuation0), double(light.light.Range));
    }
    return 0;
}

// A procedural box through the geometry factory (type 8): its shape after
// each option in the order given.
int RunSceneryStdMesh(const ZpToolArgs& args)
{
    // One option of the command line, kept in the order given. A kCreate step uses shape, a kParam
    // step uses values with the parameter's id first, and a kLose step uses neither.
    struct Step
    {
        enum Kind
        {
            kCreate,
            kParam,
            kLose
        } kind;
        std::vector<float> values;
        int32_t shape = 0;
    };
    std::vector<Step> steps;
    // The common options are collected here behind the verb and parsed separately, since
    // ParseGfxOptions would not keep the order of the repeated shape options.
    ZpToolArgs rest{args.empty() ? std::string() : args[0]};
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& word = args[i];
        if (word == "--lose-device")
            steps.push_back(Step{Step::kLose, {}});
        else if ((word == "--create" || word == "--param") && i + 1 < args.size())
        {
            Step step{word == "--create" ? Step::kCreate : Step::kParam, {}};
            const std::string& value = args[++i];
            // The conditional picks the parser that suits the kind: one whole number for --create,
            // four numbers for --param. The steps are all checked before a session is opened, so a
            // typing error late in the line leaves nothing half done.
            if (step.kind == Step::kCreate ? !ToolParseInt(value, -1000, 1000, step.shape)
                                           : !ToolParseFloats(value, 4, step.values))
                return ToolUsage("scenery");
            steps.push_back(step);
        }
        else if ((word == "--program" || word == "--backend") && i + 1 < args.size())
        {
            rest.push_back(word);
            rest.push_back(args[++i]);
        }
        else
            return ToolUsage("scenery");
    }
    GfxOptions options;
    if (!ParseGfxOptions(rest, 1, options) || !options.words.empty())
        return ToolUsage("scenery");
    ToolEngine session("scenery");
    if (!OpenPassSession(session, options))
        return 1;
    {
        ToolSceneWorld world;
        PrintSessionLines();
        ZPUID id;
        // Type 8 is created without a name and without a ready-made object. The cast below then
        // confirms that the factory really returned the procedural mesh class before its own
        // methods are used.
        if (!world.geometry.CreateObjectByType(id, 8, nullptr, nullptr))
            return ToolFail("no procedural mesh was made");
        auto* mesh = dynamic_cast<ZPGoStdMesh*>(ZPIGObject::FromUid(id));
        if (!mesh)
            return ToolFail("type 8 is not a procedural mesh");
        for (const Step& step : steps)
        {
            if (step.kind == Step::kCreate)
                mesh->Create(step.shape);
            else if (step.kind == Step::kParam)
                mesh->SetShapeParam(int32_t(step.values[0]), step.values[1], step.values[2], step.values[3]);
            else
            {
                // Loss and restore form one step, so the line printed after it shows whether the
                // shape came back with the same counts and box.
                world.geometry.Process_DeviceLost();
                world.geometry.Process_DeviceRestored();
            }
            const OrientedBox& box = mesh->GetBox();
            // An oriented box may be turned, so two opposite corners do not give its extent along
            // the axes. Both bounds start at corner 0 and the other seven widen them component by
            // component.
            Vector3 low = box.GetCorner(0), high = low;
            for (int c = 1; c < 8; ++c)
            {
                const Vector3 p = box.GetCorner(c);
                low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            }
            std::printf("stdmesh kind %d vertices %d triangles %d radius %.3f box %.3f %.3f %.3f %.3f %.3f %.3f\n",
                        mesh->GetShapeKind(), mesh->GetVertexCount(), mesh->GetTriangleCount(),
                        double(mesh->GetBoundingRadius()), double(low.x), double(low.y), double(low.z),
                        double(high.x), double(high.y), double(high.z));
        }
    }
    PrintSessionLines();
    return 0;
}

// Chooses the function for each verb of kObjectsVerbs that has no function of its own. A verb
// added to the table with nullptr also needs a branch here, or it ends at the usage text.
int RunObjects(const ZpToolArgs& args)
{
    if (!args.empty() && args[0] == "nodes")
        return Nodes(args);
    if (!args.empty() && args[0] == "collide")
        return Collide(args);
    if (!args.empty() && args[0] == "octree")
        return Octree(args);
    // From here on args[0] can be read without a check; the three tests above each guard against
    // an empty list themselves.
    if (args.empty())
        return ToolUsage("objects");
    // Verbs with a fixed number of words are matched together with their count, so one word too
    // many falls through to the usage text. The others check their arguments themselves.
    if (args[0] == "classes" && args.size() == 1)
        return ListClasses();
    if (args[0] == "roundtrip" && args.size() == 2)
        return RoundTrip(args[1]);
    if (args[0] == "show" && args.size() == 2)
        return ShowScene(args[1]);
    if (args[0] == "create-type")
        return CreateType(args);
    if (args[0] == "cull")
        return Cull(args);
    if (args[0] == "probe")
        return Probe(args);
    if (args[0] == "pick")
        return Pick(args);
    if (args[0] == "gizmo")
        return Gizmo(args);
    if (args[0] == "grid")
        return Grid(args);
    if (args[0] == "update")
        return Update(args);
    if (args[0] == "postfx")
        return PostFx(args);
    if (args[0] == "decal-alpha")
        return DecalAlpha(args);
    if (args[0] == "contour-alpha")
        return ContourAlphaCommand(args);
    if (args[0] == "contour-scale")
        return ContourScaleCommand(args);
    if (args[0] == "shadowmap")
        return ShadowMapCommand(args);
    if (args[0] == "device-loss")
        return DeviceLossCommand(args);
    if (args[0] == "freeze")
        return Freeze(args);
    if (args[0] == "lights")
        return Lights(args);
    return ToolUsage("objects");
}

// Reads one track line with the script parser, resamples it and prints the samples with their
// range, then the values asked for. The options are all checked before the line is parsed.
int RunSpline(const ZpToolArgs& args)
{
    if (args.empty())
        return ToolUsage("spline");
    int32_t sampleCount = 20;
    std::vector<float> times;
    bool validate = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        float t = 0.0f;
        // Name, presence of a value and range are tested together, so a bad number leads to the
        // usage text. A number out of range has already reached sampleCount by then, but the
        // command ends without using it.
        if (args[i] == "--resample" && i + 1 < args.size() && ReadInt(args[i + 1], sampleCount) &&
            sampleCount >= 1 && sampleCount <= 100000)
            ++i;
        else if (args[i] == "--eval" && i + 1 < args.size() && ReadFloat(args[i + 1], t))
        {
            times.push_back(t);
            ++i;
        }
        else if (args[i] == "--validate")
            validate = true;
        else
            return ToolUsage("spline");
    }
    // Parser messages go to stderr while the line is read; the sink is taken away again before the
    // result is judged and printed.
    LogSetSink(LogSinkStderr, nullptr);
    std::string text = args[0];
    ZP_PARSER parser(false);
    // The keyword must be known before the text is read, or the first word would not come back as
    // the PS_SPLINE_TRACK token tested for below.
    parser.AddKeyword(PS_SPLINE_TRACK, "ps_spline_track", "PS_SPLINE_TRACK");
    parser.SetLineMode(true);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("line"));
    // The count before reading is kept, and success is judged by whether it has grown. ReadValues
    // gives no result that is looked at here, so this is how a fault in the values is noticed.
    uint32_t faults = parser.GetReadFaults();
    SplineTrack track;
    // The line has to open with the keyword and then a quoted name. The second token is fetched
    // only if the first one matched.
    bool read = parser.GetToken() == PS_SPLINE_TRACK && parser.GetToken() == STRING;
    if (read)
    {
        // The name is the text of the current token, so it must be taken before ReadValues moves
        // the parser on.
        track.name = parser.GetTokenText();
        track.ReadValues(parser);
    }
    LogSetSink(nullptr, nullptr);
    if (!read || parser.GetReadFaults() != faults)
        return ToolFail("not a ps_spline_track line");
    // Fills the samples and the sampled range printed below, so it has to come first. With no
    // option there are 20 samples.
    track.Resample(sampleCount);
    std::printf("samples");
    for (const SplineKey& sample : track.samples)
        std::printf(" %f", double(sample.value));
    std::printf("\nrange %f %f\n", double(track.sampledMin), double(track.sampledMax));
    // The times are answered in the order given, and a repeated time is printed again.
    for (float t : times)
        std::printf("eval %f %f\n", double(t), double(track.Evaluate(t)));
    if (validate)
        std::printf("valid %d\n", track.Validate() ? 1 : 0);
    return 0;
}

} // namespace

// Outside the unnamed namespace for the same linkage reason as the declarations at the top;
// kObjectsVerbs refers to these.
int RunObjectsFxParams(const ZpToolArgs& args);
int RunObjectsDrawPart(const ZpToolArgs& args);
int RunObjectsModelObject(const ZpToolArgs& args);
int RunObjectsMeshDraw(const ZpToolArgs& args);
int RunObjectsMeshMaterial(const ZpToolArgs& args);

namespace {
// Shared by the entries whose command takes the common device options, so their help stays worded
// alike.
const char kObjectsDevice[] = "also takes [--program DIR] [--backend gl|null] [--set NAME=VALUE]";
// An entry with nullptr is carried out by RunObjects, the group's function; one that names a
// function bypasses that chain. The words given here are help text: each command checks its own
// arguments, so a changed option has to be changed in both places.
const ZpToolVerb kObjectsVerbs[] = {
    {"classes", "", "the registered scene-object classes (newest first)", nullptr},
    {"roundtrip", "FILE", "FILE's scene blocks written back", nullptr},
    {"show", "FILE", "FILE's objects depth first", nullptr},
    {"probe", "FILE [--camera ex,ey,ez,tx,ty,tz]",
     "each mesh object's level of detail, list and culling after one frame", nullptr},
    {"pick", "FILE --from X Y Z --to X Y Z", "the mesh object a segment meets first", nullptr},
    {"create-type", "TYPE [NAME] [--write]", "an object made by its type id", nullptr, "--write: its block printed as its writer writes it"},
    {"lod-link", "MODELFILE NUMBER [--program DIR]",
     "a mesh object's level linked to model NUMBER of the model file: each level's name and part",
     RunObjectsLodLink},
    {"cull", "FILE --camera ex,ey,ez,tx,ty,tz [--move dx,dy,dz]... [--program DIR] [OPTIONS]",
     "the main visibility set of each frame", nullptr, "--backend gl|null"},
    {"update", "FILE --camera ex,ey,ez,tx,ty,tz [--all] [--program DIR]", "the objects one frame updates",
     nullptr, "--all: every object, not only the visible ones"},
    {"grid", "--hex 0|1 --size N [--step S] [--radius R] [--angle A]",
     "the debug grid's lines by colour and their extent", nullptr},
    {"gizmo", "--tool T [--local 0|1] --eye x,y,z --object x,y,z --through x,y,z",
     "the gizmo handle under the screen centre, the camera at the eye looking through the point", nullptr},
    {"postfx", "create ID | kernel [--blur-size N] | strength T S",
     "a post-process effect made by its id (2, 4, 8, 32, 64), the glow's weights and strength", nullptr},
    {"decal-alpha", "F Z [--fade-distance D]", "a projected shadow's vertex alpha", nullptr},
    {"collide", "ray SCENE x0,y0,z0 x1,y1,z1 [--smooth] | box SCENE cx,cy,cz hx,hy,hz",
     "the first object of SCENE with a collision form against a segment or a box", nullptr},
    {"octree", "build SCENE OUT [...] | ray FILE P0 P1 [...] | collect FILE C H [...] | dump FILE",
     "an octree over a scene's objects written, a segment or a box against it, its nodes", nullptr,
     "build SCENE OUT [--conditions C] [--max-triangles N] [--max-depth D]\n"
     "ray FILE x0,y0,z0 x1,y1,z1 [--face-test]\n"
     "collect FILE cx,cy,cz hx,hy,hz [--clip] [--capacity N]\n"
     "dump FILE"},
    {"nodes", "SCENE C R S | border ROWS | pick SCENE C R S X,Y,Z start|end",
     "a nodes grid's ground heights over SCENE's \"nodereceive\" objects, or the border codes of rows", nullptr,
     "SCENE C R S: a grid of C x R nodes of size S\n"
     "border ROWS: the border codes of a grid of 0 and 1 given by rows (010,111,010)\n"
     "pick SCENE C R S X,Y,Z start|end: one frame of picking with the cursor over the point: the\n"
     "  start and end nodes then and the marker's line draws"},
    {"contour-alpha", "0xAARRGGBB [--object-alpha A]", "whether a contour is queued and its alpha", nullptr,
     kObjectsDevice},
    {"contour-scale", "WxH", "the contour pass's scale", nullptr, kObjectsDevice},
    {"shadowmap", "", "shadow-map support and texel offsets", nullptr, kObjectsDevice},
    {"device-loss", "[--twice]",
     "the geometry service's device loss and restore with their log lines; the device lights left on by the loss",
     nullptr, kObjectsDevice},
    {"model-object", "FILE [--index N]",
     "a mesh file's model object: its name, its mesh's parts, the mesh kept by one more reference",
     RunObjectsModelObject, kObjectsDevice},
    {"lights", "SCENE [--at x,y,z] [--normal x,y,z] [--max N]",
     "the scene's lights nearest a point, nearest first (at most N, 4 by default), and the light summed there",
     nullptr, kObjectsDevice},
    {"freeze", "SCENE --camera ex,ey,ez,tx,ty,tz [--out F.png]",
     "one frame, then the scene frozen into the picture windows bind as their back texture", nullptr,
     kObjectsDevice},
    {"fx-params", "[--point ID P] [--object ID K,S] [--light-pos P] [--light-colour C] [--get ID]...",
     "values kept for an FX's effect objects by parameter id (1500000 to 1500004), then the point light",
     RunObjectsFxParams,
     "--point ID x,y,z and --object ID KIND,SERIAL: set in order; --get ID: printed after\n"
     "--light-pos x,y,z, --light-colour r,g,b: the point light"},
    {"draw-part", "MESH [--part N] [--flags F] [--technique T] [--value V] [--at x,y,z] [--shadow-pass]",
     "one part of a mesh drawn with the technique flags: its draw value, placed box and technique", RunObjectsDrawPart,
     "MESH: a built-in mesh (box, ...) or a mesh file of the program folder\n"
     "--flags: the object flag bits (6 lighting, 10 fog, 11 no culling, 16 specular)\n"
     "also takes [--program DIR] [--backend gl|null] [--set NAME=VALUE]"},
    {"mesh-draw", "SCENE NAME [--frames N] [--dt T] [OPTIONS]",
     "a mesh object drawn once a frame: its texture channels' offsets, the texture factor left, the block draw",
     RunObjectsMeshDraw,
     "--frames N (1), --dt T: seconds a frame (0.05)\n"
     "--technique NAME: a technique given by the caller; --shadow-pass: drawn into the shadow map\n"
     "--factor 0xAARRGGBB: the object's own texture factor (the caller leaves 0xFF000000)\n"
     "--block-render: the service's block render on; --block-draw off|on|blend: the mesh's block draw\n"
     "also takes [--program DIR] [--backend gl|null] [--set NAME=VALUE]"},
    {"mesh-material", "SCENE NAME --tell 0xNN [--program DIR]",
     "a mesh object's material told its second flag byte: its two flag bytes, its extension textures",
     RunObjectsMeshMaterial,
     "second byte: 0x08 self illumination, 0x10 specular, 0x20 reflection load the extension textures\n"
     "also takes [--backend gl|null] [--set NAME=VALUE]"},
};
// Every entry names its own function, which is why this group is registered without one.
const ZpToolVerb kSceneryVerbs[] = {
    {"lights", "FILE [--at X,Y,Z --normal X,Y,Z] [--nearest X,Y,Z --max N] [--intensity X]",
     "after one frame: the main light, every light, the nearest, the colour at a point, the ambient",
     RunSceneryLights,
     "--at, --normal: the point and face normal of the colour line ((0,0,0) and (0,1,0))\n"
     "--nearest X,Y,Z: the lights nearest the point, at most --max N (4), nearest first\n"
     "--intensity X: every light's intensity, then the device ambient colour\n"
     "also takes [--program DIR] [--backend gl|null]"},
    {"fade", "--from R,G,B,A0,RANGE --to R,G,B,A0,RANGE [--duration D] [--steps N] [--dt T]",
     "a light's fade: its diffuse colour, attenuation 0 and range after each step", RunSceneryFade,
     "--duration D (1), --steps N (4), --dt T: seconds a step (0.25); a duration of 0 holds the end"},
    {"stdmesh", "[--create KIND] [--param ID,X,Y,Z]... [--lose-device]",
     "a procedural box of type 8: its kind, counts, radius and box after each option in order",
     RunSceneryStdMesh,
     "--create KIND: make the shape (0 is the box, the only one)\n"
     "--param ID,X,Y,Z: a shape parameter (1 on a box: its size)\n"
     "--lose-device: the device lost and restored\n"
     "also takes [--program DIR] [--backend gl|null]"},
    {"xmesh", "MODELFILE GROUP [--material I,FILE]... [--program DIR]",
     "one group of a model file in a mesh-file object: its blocks (part, material) and box", RunSceneryXMesh,
     "--material I,FILE: block I's material, its model meshes made again (an I past the blocks: ignored)"},
    {"tree", "FILE [--name NAME] [--program DIR]",
     "each branching tree of a scene: its seed, counts and the checksums of its vertex bytes", RunSceneryTree,
     "each line: tree \"NAME\" seed S branches B leaves L trunk CRC leafbuf CRC (the trunk counted)"},
    {"tree2", "FILE [--name NAME] [--camera EX,EY,EZ,TX,TY,TZ] [--template NAME] [--program DIR]",
     "each track-shaped tree of a scene: seed, counts, LOD row, tube sides and vertex checksums", RunSceneryTree2,
     "each line: tree2 \"NAME\" seed S branches B twigs W leaves L lod ROW sides N trunk CRC leafbuf CRC\n"
     "branches are counted below the root; lod is -1 until an update chooses a row\n"
     "--camera: the camera placed and one update run (the LOD row chosen)\n"
     "--template NAME: the template of Resources\\TreesTemplate\\ applied first"},
    {"water", "build W H CELL [--map FILE] [--level L]",
     "a water surface built from a cell map: its tiles, each with its cells and counts", RunSceneryWater,
     "FILE: W x H bytes, row-major (255 dry, 0 water, 1 to 12 shore codes); none: all water, no foam\n"
     "each line: tile I x X0 X1 z Z0 Z1 surface V T foam V T walls V T (vertices, triangles)"},
    {"clouds", "FILE [--frames N --dt T]",
     "each cloud layer of a scene after N frames (1) of T seconds (1/30): counts, scroll, shadow planes",
     RunSceneryClouds,
     "each layer: clouds \"NAME\" vertices V triangles T scroll U V, then shadow U0..U3 V0..V3\n"
     "also takes [--program DIR] [--backend gl|null]"},
    {"cubemap", "FILE --name NAME [--save OUT.t [--face-out I,FILE.png]]",
     "a cube-map probe of a scene: each face's camera, whether it is ready; rendered, saved, loaded back",
     RunSceneryCubeMap,
     "each face: face I target X Y Z up X Y Z; with --save: the faces rendered at the probe's\n"
     "texturesize, saved \"OUT\" size N, loaded size N cube 0|1 (OUT: a name in the program folder)\n"
     "--face-out I,FILE.png: face I (0 to 5: +x -x +y -y +z -z) of the loaded cube map as a picture\n"
     "also takes [--program DIR] [--backend gl|null] (gl by default)"},
};
// The single entry has an empty verb, so the first word after the group name is already the track
// line; RunSpline accordingly reads args[0] as data and not as a verb.
const ZpToolVerb kSplineVerbs[] = {
    {"", "\"LINE\" [--resample N] [--eval T]... [--validate]", "a ps_spline_track line: its samples and their range",
     RunSpline,
     "--resample N: the number of samples (default 20)\n"
     "--eval T: the value at time T (repeatable)\n"
     "--validate: whether the curve is valid"},
};
} // namespace

// The group's function is needed here for the table's entries that have nullptr. The two groups
// below pass nullptr instead, because all their entries name a function.
ZPTOOL_GROUP("objects", "scene objects: classes, scene files, visibility, picking, octrees, post effects", kObjectsVerbs, RunObjects);
ZPTOOL_GROUP("spline", "spline tracks", kSplineVerbs, nullptr);
ZPTOOL_GROUP("scenery", "scenery objects: lights, light manager, procedural boxes, mesh-file objects, trees", kSceneryVerbs, nullptr);
