// zptool scenery gbrush lib / paint, scenery crowd: the geometry-brush
// library of a file, nodes painted and erased on the geometry-brush object of
// a scene, and a crowd's draws on the null device.
#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"

#include "base/crt_rand.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "objects/scenery/zp_go_crowd.h"
#include "objects/scenery/zp_go_geobrush.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Returns an absolute form of the path by joining it to the current working directory, so
// "a.scene" run from "/work" becomes "/work/a.scene". An empty or already absolute path comes back
// unchanged, and so does a relative one when getcwd fails. Parts such as ".." are kept as they
// are.
std::string Absolute(const std::string& path)
{
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        return std::string(here) + "/" + path;
    return path;
}

// Walks the object tree depth first, adding an object before its children, so the order of out
// follows the tree. PaintVerb relies on that order when it takes the first entry. An id that
// resolves to no object ends its branch, and the children of a brush object are searched too.
void FindGeobrushes(const ZPUID& id, std::vector<ZPGeobrush*>& out)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    if (auto* brush = dynamic_cast<ZPGeobrush*>(object))
        out.push_back(brush);
    for (int32_t i = 0; i < object->GetChildCount(); ++i)
    {
        ZPUID child;
        if (object->GetChild(i, child))
            FindGeobrushes(child, out);
    }
}

// Joins the words of the set flags with commas in table order: an entry with only castShadow and
// snap set gives "cast_shadow,snap". With no flag set the result is "none", so the printed field
// is never blank.
std::string FlagList(const GeobrushEntry& e)
{
    std::string flags;
    const std::pair<bool, const char*> all[] = {
        {e.randomYaw != 0, "random_ay"},        {e.castShadow != 0, "cast_shadow"},
        {e.receiveShadow != 0, "recieve_shadow"}, {e.waveAnimation != 0, "wave_animation"},
        {e.cameraTransparency != 0, "camera_transparency"}, {e.inOctree != 0, "inoctree"},
        {e.snap != 0, "snap"}};
    for (const auto& [on, word] : all)
        if (on)
            flags += (flags.empty() ? "" : ",") + std::string(word);
    return flags.empty() ? "none" : flags;
}

// Needs exactly three arguments, the last being the library file. The library is parsed from
// memory into a local object, so unlike the other verbs this one starts no engine session.
int LibVerb(const ZpToolArgs& args)
{
    if (args.size() != 3)
        return ToolUsage("scenery");
    std::ifstream in(args[2], std::ios::binary);
    if (!in)
        return ToolFail("%s: cannot read", args[2].c_str());
    // The stream is opened in binary, so the size handed to the parser is the file's own byte
    // count.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GeobrushLibrary library;
    library.ParseBrushLibrary(text.c_str(), int32_t(text.size()), args[2].c_str());
    std::printf("brushes %u\n", library.GetCount());
    for (uint32_t i = 0; i < library.GetCount(); ++i)
    {
        const GeobrushEntry& e = *library.Get(i);
        // The model name can have null text, which is printed as an empty string because %s must
        // not receive null.
        std::printf("brush %u \"%s\" model \"%s\" flags %s spacing %g %g %g scale %g %g %g\n", i, e.name.GetText(),
                    e.modelFile.GetText() ? e.modelFile.GetText() : "", FlagList(e).c_str(), double(e.spacing.x),
                    double(e.spacing.y), double(e.spacing.z), double(e.scale.x), double(e.scale.y),
                    double(e.scale.z));
    }
    return 0;
}

// Checks every argument before the session starts, then loads the scene, applies the steps,
// rebuilds, prints and optionally saves. The order matters: the printed counts, the octree and the
// picks all depend on the rebuild having been done.
int PaintVerb(const ZpToolArgs& args)
{
    GfxOptions options;
    // Parsing starts at index 2, past the "gbrush" and "paint" words. Exactly one free word, the
    // scene file, is accepted, and --brush is mandatory.
    if (args.size() < 3 || !ParseGfxOptions(args, 2, options, {"--octree"}) || options.words.size() != 1 ||
        !options.NamedOnly({"--library", "--brush", "--seed", "--paint", "--erase", "--save", "--pick"}) ||
        !options.Get("--brush"))
        return ToolUsage("scenery");
    const int32_t brush = std::atoi(options.Get("--brush")->c_str());
    const uint32_t seed = options.Get("--seed") ? uint32_t(std::strtoul(options.Get("--seed")->c_str(), nullptr, 10)) : 1u;
    std::vector<std::pair<float, float>> picks;
    for (const auto& [name, value] : options.named)
    {
        std::vector<float> v;
        if (name == "--pick" && !ToolParseFloats(value, 2, v))
            return ToolUsage("scenery");
        if (name == "--pick")
            picks.push_back({v[0], v[1]});
    }
    // Paints and erases share one list so that they run in the order they were given. For example,
    // --paint 1,0,2 followed by --erase 1,0,2 becomes {false, (1,0,2)} and then {true, (1,0,2)}.
    std::vector<std::pair<bool, Vector3>> steps;
    for (const auto& [name, value] : options.named)
    {
        if (name != "--paint" && name != "--erase")
            continue;
        std::vector<float> v;
        if (!ToolParseFloats(value, 3, v))
            return ToolUsage("scenery");
        steps.push_back({name == "--erase", Vector3(v[0], v[1], v[2])});
    }
    // Before the session makes the program folder the working one.
    const std::string scenePath = Absolute(options.words[0]);
    // An empty string here means that no save was asked for.
    const std::string savePath = options.Get("--save") ? Absolute(*options.Get("--save")) : std::string();
    ToolEngine session("scenery");
    GfxOptions opened = options;
    if (opened.backend.empty())
        opened.backend = "null";
    if (!OpenGfxKernel(session, opened) || !session.OpenService(opened.backend))
        return 1;
    // Stays 1 unless a later step sets it, so a scene that does not load makes the verb fail. The
    // inner block destroys the world while the session is still alive and before the collected
    // lines are printed.
    int result = 1;
    {
        ToolSceneWorld world;
        if (world.Load(scenePath))
        {
            ZPUID root;
            world.scene.GetRoot(root);
            std::vector<ZPGeobrush*> found;
            FindGeobrushes(root, found);
            if (found.empty())
                result = ToolFail("%s: no geometry-brush object", options.words[0].c_str());
            else
            {
                // Only the first geometry-brush object found is edited; others in the scene are
                // left alone.
                ZPGeobrush& object = *found[0];
                if (const std::string* library = options.Get("--library"))
                    object.LoadBrushLibrary(library->c_str());
                // Seeded right before the steps, after the scene and library have loaded, so
                // random draws made while painting start from the same state for the same seed.
                crt_srand(seed);
                object.selectedBrush = brush;
                // Held loaded just for the steps below; the matching call with false follows the
                // loop.
                object.library.SetBrushModelLoaded(brush, true);
                for (const auto& [erase, point] : steps)
                {
                    // The mode is state on the object, so it is set before each step: the same
                    // PlaceNode call serves for both painting and erasing.
                    object.eraseMode = erase;
                    object.PlaceNode(brush, false, true, Vector3(), point);
                }
                // Put back so that the object is not left in erase mode for the rebuild and the
                // save.
                object.eraseMode = false;
                object.library.SetBrushModelLoaded(brush, false);
                object.RebuildAllBrushes();
                // Done after the rebuild so that the octree comes from the new chunk meshes. An
                // object that already uses an octree gets it built again even without --octree.
                if (object.useOctree || options.Count("--octree"))
                    object.SetUseOctree(true);
                uint32_t nodes = 0, batches = 0;
                // The highest endCollision over all batches, not a sum: batches ending at 120 and
                // 300 give 300.
                int32_t collision = 0;
                for (uint32_t b = 0; b < object.library.GetCount(); ++b)
                {
                    const GeobrushEntry& entry = *object.library.Get(b);
                    nodes += uint32_t(entry.nodes.size());
                    batches += uint32_t(entry.batches.size());
                    for (const GeobrushBatch& batch : entry.batches)
                        collision = std::max(collision, batch.endCollision);
                }
                std::printf("nodes %u\n", nodes);
                for (uint32_t b = 0; b < object.library.GetCount(); ++b)
                {
                    const GeobrushEntry& entry = *object.library.Get(b);
                    // Node numbers restart at 0 for each brush, so a node is identified by the
                    // pair of brush and index.
                    for (size_t i = 0; i < entry.nodes.size(); ++i)
                    {
                        const GeobrushNode& n = *entry.nodes[i];
                        uint32_t cx = 0, cz = 0;
                        ZPGeobrush::ChunkOf(n.position, cx, cz);
                        std::printf("node %u %zu %.3f %.3f %.3f chunk %u %u\n", b, i, double(n.position.x),
                                    double(n.position.y), double(n.position.z), cx, cz);
                    }
                }
                std::printf("batches %u collision %d\n", batches, collision);
                // Each pick: a ray straight down from 50 above the point
                // through the object's octree.
                for (const auto& [x, z] : picks)
                {
                    int32_t b = -1, n = -1;
                    // The heights are fixed in world space: a pick at 3,4 goes from (3,50,4) to
                    // (3,-50,4). The returned hit is turned into a brush and node by
                    // SelectNodeByHit, whose false result prints "none".
                    const int32_t t =
                        object.PickNodeAlong(Vector3(x, 50.0f, z), Vector3(x, -50.0f, z), nullptr, nullptr);
                    if (object.SelectNodeByHit(t, b, n))
                        std::printf("pick %.3f %.3f brush %d node %d\n", double(x), double(z), b, n);
                    else
                        std::printf("pick %.3f %.3f none\n", double(x), double(z));
                }
                // Set before the save, so a failed write can still replace it with an error.
                result = 0;
                if (!savePath.empty())
                {
                    // WriteSceneText supplies the buffer and this function releases it with
                    // MemFree, whether or not the write succeeded.
                    char* buffer = nullptr;
                    uint32_t length = 0;
                    world.scene.WriteSceneText(buffer, length);
                    std::ofstream out(savePath, std::ios::binary);
                    if (!out || !out.write(buffer ? buffer : "", length))
                        result = ToolFail("%s: cannot write", savePath.c_str());
                    MemFree(buffer);
                }
            }
        }
    }
    ToolEngine::PrintLinesToStderr();
    return result;
}

// Chooses the handler by the second word and passes the arguments on whole, which is why both
// handlers index from the same start. A missing or unknown word prints the usage.
int GbrushVerb(const ZpToolArgs& args)
{
    if (args.size() >= 2 && args[1] == "lib")
        return LibVerb(args);
    if (args.size() >= 2 && args[1] == "paint")
        return PaintVerb(args);
    return ToolUsage("scenery");
}

// Builds a crowd in an empty world, steps its clocks and draws it once. It takes two free words,
// the model and its frames file, and requires --instances; parsing starts at index 1 because there
// is no second verb word.
int CrowdVerb(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options, {"--same-frame"}) || options.words.size() != 2 ||
        !options.NamedOnly({"--instances", "--frames", "--dt"}) || !options.Get("--instances"))
        return ToolUsage("scenery");
    const int count = std::atoi(options.Get("--instances")->c_str());
    // Without --frames only the zero-length step runs, and --dt then has no effect.
    const int frames = options.Get("--frames") ? std::atoi(options.Get("--frames")->c_str()) : 0;
    const float dt = options.Get("--dt") ? float(std::atof(options.Get("--dt")->c_str())) : 1.0f / 30.0f;
    if (count < 0 || frames < 0)
        return ToolUsage("scenery");
    ToolEngine session("scenery");
    GfxOptions opened = options;
    if (opened.backend.empty())
        opened.backend = "null";
    if (!OpenGfxKernel(session, opened) || !session.OpenService(opened.backend))
        return 1;
    int result = 1;
    {
        ToolSceneWorld world;
        // A fixed seed, set before the group and its instances are made, keeps random draws the
        // same from run to run.
        crt_srand(1);
        // Declared after the world, so it is destroyed first and its pointer to the world's
        // geometry does not outlive the target.
        ZPGoCrowd crowd(&world.geometry);
        const ZPUID group = crowd.CreateGroup("crowd");
        if (!crowd.LoadGroupModel(group, 0, options.words[0].c_str(), options.words[1].c_str()))
            result = ToolFail("%s, %s: no crowd model", options.words[0].c_str(), options.words[1].c_str());
        else
        {
            std::vector<ZPUID> instances;
            for (int i = 0; i < count; ++i)
            {
                instances.push_back(crowd.AddInstance(group));
                // Lays the instances out in rows of ten, 5 units apart, by writing the translation
                // row: instance 23 lands at x 15, z 10.
                Matrix4 m;
                m(3, 0) = float(i % 10) * 5.0f;
                m(3, 2) = float(i / 10) * 5.0f;
                crowd.SetInstanceMatrix(instances.back(), m);
            }
            CrowdGroup* g = crowd.GetGroup(group);
            // The clocks are zeroed before the zero-length step, so that step derives every frame
            // from time 0.
            if (options.Count("--same-frame"))
                for (auto& instance : g->instances)
                    instance->time = 0.0f;
            // One step with no time puts every clock on its frame.
            crowd.Advance(0.0f);
            for (int f = 0; f < frames; ++f)
                crowd.Advance(dt);
            // The draw and instance counts printed next are read from the crowd after this call.
            crowd.Render();
            std::printf("crowd draws %u instances %u\n", crowd.lastDraws, crowd.lastInstancesDrawn);
            for (size_t i = 0; i < g->instances.size(); ++i)
                std::printf("instance %zu frame %u time %.4f\n", i, g->instances[i]->frame,
                            double(g->instances[i]->time));
            result = 0;
        }
    }
    ToolEngine::PrintLinesToStderr();
    return result;
}

// One row per verb: its name, arguments, summary, handler and detailed help. Both gbrush forms
// share a row, so a new option must be added to the help here as well as to the option list in its
// handler.
const ZpToolVerb kSceneryBrushVerbs[] = {
    {"gbrush",
     "lib FILE | paint FILE.scene --brush I [options]",
     "a geometry-brush library, or nodes painted and erased on a scene's geometry-brush object", GbrushVerb,
     "lib: brushes N, then brush I \"NAME\" model \"FILE\" flags LIST spacing X Y Z scale X Y Z\n"
     "paint options: [--paint X,Y,Z]... [--erase X,Y,Z]... [--library FILE.gbs] [--seed S]\n"
     "  [--octree] [--pick X,Z]... [--save OUT]\n"
     "paint: the brush's model loaded, each --paint placed and each --erase erased in order (seed\n"
     "S, 1 by default), every brush rebuilt; prints nodes N, node BRUSH I X Y Z chunk CX CZ per node\n"
     "and "
     "batches N collision TRIANGLES; --octree: the object's octree built from its chunk meshes;\n"
     "--pick X,Z: a ray straight down through the octree, pick X Z brush B node N (or none);\n"
     "--save OUT writes the scene text (binary node runs, octree data) to OUT\n"
     "also takes [--program DIR] [--backend gl|null]"},
    {"crowd", "MODEL FRAMES --instances N [--same-frame] [--frames K --dt T]",
     "a crowd group of the model and its vertex frames with N instances, stepped K times and drawn", CrowdVerb,
     "--same-frame: every clock at 0; prints crowd draws D instances N, then instance I frame F time T\n"
     "also takes [--program DIR] [--backend gl|null] (null by default)"},
};

} // namespace

// The group name matches the one the handlers pass to ToolUsage, so the two have to change
// together.
ZPTOOL_GROUP_PART("scenery", "scenery objects of scene files: geometry brushes and crowds", kSceneryBrushVerbs);
