// scenery grass, scenery road, scenery fork: a grass field's grid, its brush
// strokes replayed from a listing with a fixed seed and its sorted items; an
// atlas cell's uv; a road strip from its points over an optional ground
// scene; a junction's arms taking over the roads of a scene.
#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "objects/scenery/zp_go_grass.h"
#include "objects/scenery/zp_go_road.h"
#include "objects/scenery/zp_go_roadfork.h"
#include "scene/zp_scene.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Turns a relative path into an absolute one from the current directory, so with /work current
// "field.scene" becomes "/work/field.scene". An empty or absolute path comes back unchanged, and
// so does a relative one when getcwd fails. It has to run before a ToolEngine session starts,
// because the session leaves the directory the tool was started in.
std::string GrassLocalPath(const std::string& path)
{
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        return std::string(here) + "/" + path;
    return path;
}

// The kernel, the graphics service (null back end unless told) and the
// geometry and scene services, with FILE read when one is given.
int RunOnGrassWorld(GfxOptions options, const std::string& file, const std::function<int(ToolSceneWorld&)>& run)
{
    // options is a by-value copy, so filling in the default back end does not reach the caller's
    // options.
    if (options.backend.empty())
        options.backend = "null";
    // Resolved before the session below is constructed, while the current directory is still the
    // user's.
    const std::string path = file.empty() ? std::string() : GrassLocalPath(file);
    ToolEngine session("scenery");
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    // Stays 1 when the file does not load, so that failure gives a failing exit code without run
    // being called.
    int result = 1;
    {
        // The inner block destroys the world before the collected lines are printed and before the
        // session, declared earlier, goes away.
        ToolSceneWorld world;
        // An empty path skips the load and hands run an empty world, which is how the grid verb
        // and a road without ground work.
        if (path.empty() || world.Load(path))
            result = run(world);
    }
    ToolEngine::PrintLinesToStderr();
    return result;
}

// Looks an object up by name from the scene root and turns the id into a pointer. Callers have to
// test the result for null before they use it.
ZPIGObject* FindNamed(ToolSceneWorld& world, const std::string& objectName)
{
    ZPUID root, id;
    world.scene.GetRoot(root);
    world.scene.FindObject(id, objectName.c_str(), root);
    return ZPIGObject::FromUid(id);
}

// The ground under (x, z): the first hit of a ray from high above straight
// down through the scene; false for none.
bool GroundUnder(ToolSceneWorld& world, float x, float z, Vector3& out)
{
    // Picking starts at the root object, so the ray is tested against the scene as a whole and not
    // one chosen ground object.
    ZPUID root, hit;
    world.scene.GetRoot(root);
    ZPIGObject* top = ZPIGObject::FromUid(root);
    // The ray runs from y = 1000 to y = -1000, so ground outside that range counts as a miss.
    const float reach = 1000.0f;
    // A scene without a root gives -1, the same negative value that is treated as no hit, so one
    // test below covers both cases.
    const float d = top ? top->PickByRay(hit, Vector3(x, reach, z), Vector3(x, -reach, z), nullptr) : -1.0f;
    if (d < 0.0f)
        return false;
    // The pick result is the distance travelled down from the start, so the height is what is left
    // of the reach: d = 988 gives y = 12.
    out = Vector3(x, reach - d, z);
    return true;
}

// Builds a grass field straight on the world's geometry service, with no scene file, and prints
// the grid that results.
int GrassGrid(const ZpToolArgs& args)
{
    GfxOptions options;
    // Parsing starts at index 2 because args[0] is the verb and args[1] the word "grid". Loose
    // words and other named options end in the usage text.
    if (!ParseGfxOptions(args, 2, options) || !options.words.empty() || !options.NamedOnly({"--min", "--max", "--step"}))
        return ToolUsage("scenery");
    // These values stand when an option is left out: both corners at the origin and a step of 0.1.
    std::vector<float> low{0, 0, 0}, high{0, 0, 0}, step{0.1f};
    const std::string* lowText = options.Get("--min");
    const std::string* highText = options.Get("--max");
    const std::string* stepText = options.Get("--step");
    // Each list is parsed only when its option was given, so a missing option keeps its default
    // while a malformed one is refused.
    if ((lowText && !ToolParseFloats(*lowText, 3, low)) || (highText && !ToolParseFloats(*highText, 3, high)) ||
        (stepText && !ToolParseFloats(*stepText, 1, step)))
        return ToolUsage("scenery");
    return RunOnGrassWorld(options, std::string(), [&](ToolSceneWorld& world) {
        ZPGoGrass grass(&world.geometry);
        // Corners and step have to be in place before CreateGrid, which takes no arguments and
        // works from these members.
        grass.gridMin = Vector3(low[0], low[1], low[2]);
        grass.gridMax = Vector3(high[0], high[1], high[2]);
        grass.gridStep = step[0];
        if (!grass.CreateGrid())
            return ToolFail("no grid for that step and those corners");
        // The corners are read back from the grass object and not from the parsed options, so the
        // line shows what the field holds after CreateGrid.
        std::printf("grid min %.3f %.3f %.3f max %.3f %.3f %.3f size %u %u\n", double(grass.gridMin.x),
                    double(grass.gridMin.y), double(grass.gridMin.z), double(grass.gridMax.x),
                    double(grass.gridMax.y), double(grass.gridMax.z), unsigned(grass.gridSizeX),
                    unsigned(grass.gridSizeZ));
        return 0;
    });
}

// Pure arithmetic on three integers, so it needs no engine session and no world.
int GrassUv(const ZpToolArgs& args)
{
    GfxOptions options;
    int32_t column = 0, row = 0, n = 0;
    // The cell count starts at 1 while column and row start at 0, so an atlas of zero cells is
    // refused before the cell is computed.
    if (!ParseGfxOptions(args, 2, options) || options.words.size() != 3 || !options.named.empty() ||
        !ToolParseInt(options.words[0], 0, 4096, column) || !ToolParseInt(options.words[1], 0, 4096, row) ||
        !ToolParseInt(options.words[2], 1, 4096, n))
        return ToolUsage("scenery");
    float uv[4];
    GrassAtlasCell(float(column), float(row), float(n), uv);
    std::printf("uv %.4f %.4f %.4f %.4f\n", double(uv[0]), double(uv[1]), double(uv[2]), double(uv[3]));
    return 0;
}

// One brush action from the command line. When paint is false the stroke erases. The height is
// missing on purpose of the format: it is found by GroundUnder when the stroke is replayed.
struct GrassStroke
{
    bool paint;
    float x, z, radius;
};

// Parses everything first, then loads the scene, replays the strokes, runs the sort steps, prints
// the items and optionally writes the changed scene. Bad arguments are therefore reported before
// any engine starts.
int GrassPaint(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 2, options) || options.words.size() != 1 ||
        !options.NamedOnly({"--name", "--target", "--seed", "--paint", "--erase", "--frames", "--camera", "--out"}))
        return ToolUsage("scenery");
    const std::string* grassName = options.Get("--name");
    const std::string* targetName = options.Get("--target");
    const std::string* seedText = options.Get("--seed");
    const std::string* framesText = options.Get("--frames");
    const std::string* cameraText = options.Get("--camera");
    const std::string* outText = options.Get("--out");
    int32_t seed = 1, frames = 0;
    std::vector<float> camera;
    // The field's name is required, and sort steps need a camera because they are taken from its
    // position. A camera without frames is accepted and simply has no step to serve.
    if (!grassName || (seedText && !ToolParseInt(*seedText, 0, 2147483647, seed)) ||
        (framesText && !ToolParseInt(*framesText, 0, 100000, frames)) ||
        (cameraText && !ToolParseFloats(*cameraText, 6, camera)) || (frames > 0 && !cameraText))
        return ToolUsage("scenery");
    std::vector<GrassStroke> strokes;
    // Paint and erase strokes go into one list in the order they are stored, since an erase after
    // a paint gives another result than the reverse.
    for (const auto& [key, value] : options.named)
        if (key == "--paint" || key == "--erase")
        {
            std::vector<float> v;
            if (!ToolParseFloats(value, 3, v))
                return ToolFail("%s takes X,Z,R: '%s'", key.c_str(), value.c_str());
            strokes.push_back(GrassStroke{key == "--paint", v[0], v[1], v[2]});
        }
    // The output path is made absolute here for the same reason as the input path: inside the
    // session a relative name would refer to another directory.
    const std::string outPath = outText ? GrassLocalPath(*outText) : std::string();
    return RunOnGrassWorld(options, options.words[0], [&](ToolSceneWorld& world) {
        ZPIGObject* found = FindNamed(world, *grassName);
        // The cast is unchecked, so it relies on the "grass" interface being handed out by a
        // ZPGoGrass. A missing object and an object without that interface both end in the message
        // below.
        auto* grass = found ? static_cast<ZPGoGrass*>(found->GetInterface("grass")) : nullptr;
        if (!grass)
            return ToolFail("no grass field \"%s\"", grassName->c_str());
        // Without --target the field keeps the target it has after loading.
        if (targetName)
        {
            ZPIGObject* ground = FindNamed(world, *targetName);
            if (!ground)
                return ToolFail("no object \"%s\"", targetName->c_str());
            grass->target = ground->uid;
        }
        // Seeded after loading and directly before the strokes, so random numbers drawn earlier
        // cannot shift the result. The same scene, strokes and seed then replay alike.
        crt_srand(uint32_t(seed));
        for (const GrassStroke& stroke : strokes)
        {
            Vector3 at;
            // A stroke with nothing beneath it is reported and skipped. The later strokes still
            // run and the exit code is not changed by it.
            if (!GroundUnder(world, stroke.x, stroke.z, at))
            {
                std::printf("miss %.3f %.3f\n", double(stroke.x), double(stroke.z));
                continue;
            }
            // The radius is a member of the field and not an argument of the brush calls, so it
            // has to be set before each of them.
            grass->brushRadius = stroke.radius;
            if (stroke.paint)
                grass->PaintAt(at.x, at.y, at.z);
            else
                grass->EraseAt(at.x, at.y, at.z);
        }
        // Printed before the sort steps, so the counts describe the field as the strokes left it.
        std::printf("grass items %u cells %u\n", unsigned(grass->GetRecords().size()), grass->CountOccupied());
        // One sort step per frame, all from the same eye position, the first three of the six
        // camera values.
        for (int32_t f = 0; f < frames; ++f)
            grass->SortStep(Vector3(camera[0], camera[1], camera[2]));
        // Items come out in the order the records have now, which makes the effect of the sort
        // steps visible.
        for (const GrassRecord& r : grass->GetRecords())
            std::printf("item %.3f %.3f %.3f\n", double(r.x), double(r.y), double(r.z));
        if (outText)
        {
            char* buffer = nullptr;
            uint32_t length = 0;
            // The scene text arrives in a buffer this code has to release. It is copied into bytes
            // first, and MemFree follows at once, so the buffer is released whether or not the
            // file write succeeds.
            world.scene.WriteSceneText(buffer, length);
            const std::vector<unsigned char> bytes(buffer, buffer + length);
            MemFree(buffer);
            if (!ToolWriteFile(outPath, bytes))
                return 1;
        }
        return 0;
    });
}

// Picks the handler from the second word. The size test comes first in each condition so that
// args[1] is not read when the verb stands alone, and the full argument list is passed on because
// the handlers count from its start.
int GrassVerb(const ZpToolArgs& args)
{
    if (args.size() >= 2 && args[1] == "grid")
        return GrassGrid(args);
    if (args.size() >= 2 && args[1] == "uv")
        return GrassUv(args);
    if (args.size() >= 2 && args[1] == "paint")
        return GrassPaint(args);
    return ToolUsage("scenery");
}

// "edge k X Y Z X Y Z V0 V1": the strip's two edge points at each sample.
void PrintRoad(const ZPGoRoad& road)
{
    const auto& samples = road.GetSamples();
    const auto& v = road.GetVertices();
    std::printf("road samples %u triangles %d\n", unsigned(samples.size()), road.GetTriangleCount());
    // K samples make K - 1 segments of six vertices each. Testing for fewer than two samples first
    // also keeps the unsigned K - 1 from wrapping on an empty road.
    if (samples.size() < 2 || v.size() < 6 * (samples.size() - 1))
        return;
    for (size_t k = 0; k < samples.size(); ++k)
    {
        // A sample's edge is read from the start of the segment that follows it. The last sample
        // has no such segment, so its edge comes from the end of the previous one. With 3 samples
        // and 12 vertices the pairs are 0 and 1, 6 and 7, then 10 and 8.
        const bool last = k + 1 == samples.size();
        const RoadVertex& a = last ? v[6 * (k - 1) + 4] : v[6 * k];
        const RoadVertex& b = last ? v[6 * (k - 1) + 2] : v[6 * k + 1];
        std::printf("edge %u %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", unsigned(k), double(a.x), double(a.y),
                    double(a.z), double(b.x), double(b.y), double(b.z), double(a.v), double(b.v));
    }
}

// Collects control points and end tangents from the options, makes a road object in an empty or
// loaded world, rebuilds its strip and prints it.
int RoadVerb(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || !options.words.empty() ||
        !options.NamedOnly({"--point", "--start-tangent", "--end-tangent", "--ground"}))
        return ToolUsage("scenery");
    std::vector<RoadControlPoint> points;
    // Index 0 is the start and index 1 the end. An end whose option is not given keeps its
    // default-constructed tangent.
    RoadEndTangent tangents[2];
    for (const auto& [key, value] : options.named)
    {
        std::vector<float> v;
        // The value of --ground is a file name, so it is left out of the number parsing.
        if (key == "--point" || key == "--start-tangent" || key == "--end-tangent")
            if (!ToolParseFloats(value, 4, v))
                return ToolFail("%s takes X,Y,Z,W: '%s'", key.c_str(), value.c_str());
        if (key == "--point")
            points.push_back(RoadControlPoint{v[0], v[1], v[2], v[3]});
        else if (key == "--start-tangent" || key == "--end-tangent")
        {
            // A direction and its length.
            Vector3 d(v[0], v[1], v[2]);
            // Normalising first makes the fourth number alone set the length: 3,0,4,10 becomes
            // 0.6,0,0.8 and then 6,0,8.
            Vec3Normalize(d);
            d = d * v[3];
            // A repeated option overwrites the earlier tangent for that end, while repeated points
            // add up.
            tangents[key == "--end-tangent" ? 1 : 0] = RoadEndTangent{d.x, d.y, d.z, true};
        }
    }
    const std::string* ground = options.Get("--ground");
    return RunOnGrassWorld(options, ground ? *ground : std::string(), [&](ToolSceneWorld& world) {
        ZPUID id;
        if (!world.scene.CreateObjectByType(id, 21, "road"))
            return ToolFail("no road was made");
        // The object was asked for by type number, so the pointer is checked before road members
        // are used.
        ZPGoRoad* road = RoadFromUid(id);
        if (!road)
            return ToolFail("type 21 is not a road");
        // Points and tangents are all set before the one Rebuild, so the strip printed afterwards
        // reflects the full input.
        for (const RoadControlPoint& p : points)
            road->AppendControlPoint(p);
        road->startTangent = tangents[0];
        road->endTangent = tangents[1];
        road->Rebuild(false);
        PrintRoad(*road);
        return 0;
    });
}

// Takes a junction from the loaded scene or makes a new one, turns it, links roads to its arms and
// prints each arm. The changes stay in memory, as no scene is written.
int ForkVerb(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 ||
        !options.NamedOnly({"--name", "--link", "--rotate"}))
        return ToolUsage("scenery");
    // One parsed --link: the arm counted from 1, the road's object name and which end of the road
    // joins.
    struct Link
    {
        int32_t arm;
        std::string road;
        int32_t end;
    };
    std::vector<Link> links;
    for (const auto& [key, value] : options.named)
        if (key == "--link")
        {
            // Splitting at the first and the last comma lets a road name contain commas:
            // "2,road,a,last" gives arm 2, road "road,a" and end "last".
            const size_t a = value.find(','), b = value.rfind(',');
            int32_t arm = 0;
            const std::string end = b != std::string::npos ? value.substr(b + 1) : std::string();
            // With no comma both positions are npos, and with a single comma they are equal. Both
            // cases are refused before the arm is cut out and range-checked.
            if (a == std::string::npos || a == b || !ToolParseInt(value.substr(0, a), 1, ROADFORK_ARMS, arm) ||
                (end != "first" && end != "last"))
                return ToolFail("--link takes ARM,ROAD,first|last: '%s'", value.c_str());
            // The name lies between the two commas: for "1,main,last" they are at 1 and 6, so four
            // characters are taken from position 2.
            links.push_back(Link{arm, value.substr(a + 1, b - a - 1), end == "last" ? ROADFORK_LAST : ROADFORK_FIRST});
        }
    const std::string* forkName = options.Get("--name");
    const std::string* rotateText = options.Get("--rotate");
    std::vector<float> rotation;
    if (rotateText && !ToolParseFloats(*rotateText, 3, rotation))
        return ToolUsage("scenery");
    return RunOnGrassWorld(options, options.words[0], [&](ToolSceneWorld& world) {
        ZPGoRoadFork* fork = nullptr;
        // The dynamic_cast turns both an unknown name and an object of another type into null, so
        // the one test below handles them together.
        if (forkName)
            fork = dynamic_cast<ZPGoRoadFork*>(FindNamed(world, *forkName));
        else
        {
            ZPUID id;
            if (world.scene.CreateObjectByType(id, 22, "fork"))
                fork = dynamic_cast<ZPGoRoadFork*>(ZPIGObject::FromUid(id));
        }
        if (!fork)
            return ToolFail("no road junction");
        // Turned before linking, so that the roads are attached to the arms in their final
        // directions.
        if (rotateText)
            fork->SetRotation(Vector3(rotation[0], rotation[1], rotation[2]));
        for (const Link& link : links)
        {
            ZPIGObject* road = FindNamed(world, link.road);
            // The null test has to come first because the link needs the road's uid. A link that
            // LinkRoad refuses ends the run with the same message as an unknown name.
            if (!road || !fork->LinkRoad(link.arm, road->uid, link.end))
                return ToolFail("no road \"%s\"", link.road.c_str());
        }
        // Arms are numbered from 1 but their arrays from 0, hence arm - 1 below. What is printed
        // is the junction's own state, not just the links from the command line.
        for (int32_t arm = 1; arm <= ROADFORK_ARMS; ++arm)
        {
            const Vector3 d = fork->ArmDirection(arm);
            ZPGoRoad* road = RoadFromUid(fork->armRoads[arm - 1]);
            // An arm without a road prints its direction instead. A road with no control points is
            // treated the same way, since front and back need at least one.
            if (!road || road->ControlPoints().empty())
            {
                std::printf("arm %d direction %.3f %.3f %.3f none\n", arm, double(d.x), double(d.y), double(d.z));
                continue;
            }
            // The linked end selects the point and the tangent together: the first point goes with
            // the start tangent, the last with the end tangent.
            const bool first = fork->armEnds[arm - 1] == ROADFORK_FIRST;
            const RoadControlPoint& p = first ? road->ControlPoints().front() : road->ControlPoints().back();
            const RoadEndTangent& t = first ? road->startTangent : road->endTangent;
            std::printf("arm %d point %.3f %.3f %.3f tangent %.3f %.3f %.3f\n", arm, double(p.x), double(p.y),
                        double(p.z), double(t.x), double(t.y), double(t.z));
        }
        return 0;
    });
}

// Each entry gives the verb, its arguments, a summary, the handler and the detailed help. The help
// describes the printed formats, so a change to a printf above needs the matching text changed
// here.
const ZpToolVerb kSceneryGrassVerbs[] = {
    {"grass", "grid|paint|uv ...", "a grass field's grid, its brush strokes with a seed, an atlas cell's uv", GrassVerb,
     "grid --min X,Y,Z --max X,Y,Z --step S: grid min X Y Z max X Y Z size SX SZ\n"
     "paint FILE --name NAME [--target GROUND] [--seed S] [--paint X,Z,R]... [--erase X,Z,R]...\n"
     "  [--frames N --camera ex,ey,ez,tx,ty,tz] [--out OUT.scene]: strokes in order on the ground\n"
     "  under X,Z with radius R; grass items N cells M, then item X Y Z per item after N sort steps\n"
     "uv COL ROW N: uv U0 V0 U1 V1 of the cell in an N x N atlas"},
    {"road", "[--point X,Y,Z,W]... [--start-tangent T] [--end-tangent T] [--ground FILE]",
     "a road strip from its points: road samples K triangles T, then edge k X Y Z X Y Z V0 V1", RoadVerb,
     "--point X,Y,Z,W: a control point and the road's width there\n"
     "--start-tangent, --end-tangent X,Y,Z,L: the direction forced at that end and its length\n"
     "--ground FILE: the strip dropped onto that scene's objects"},
    {"fork", "FILE [--name NAME] [--rotate RX,RY,RZ] [--link ARM,ROAD,first|last]...",
     "a road junction's arms: arm n point X Y Z tangent X Y Z of each linked road's end", ForkVerb,
     "without --name a new junction at the origin; --rotate turns it before the links"},
};

} // namespace

// Adds these verbs to the "scenery" group, whose name is also used by the sound verbs.
ZPTOOL_GROUP_PART("scenery", "scenery objects of scene files: grass fields, roads and junctions", kSceneryGrassVerbs);
