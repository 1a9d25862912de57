// zptool camera slerp | object | track: the quaternion blend of the camera
// objects, one update of an active camera object, and a camera track played
// step by step on the graphics service's null device. FILE is a local path;
// a file inside the program folder (--program DIR, data by default) is loaded
// by its engine name.
#include "zptool.h"

#include "gfx/zptool_gfx_options.h"
#include "zptool_camera_script.h"
#include "gfx/zptool_gfx_scene.h"
#include "mesh/zptool_mesh_load.h"
#include "zptool_engine.h"

#include "graphics/zp_graphics.h"
#include "kernel/math/zp_quaternion.h"
#include "kernel/zp_cpu.h"
#include "mesh/zp_mesh_manager.h"
#include "objects/model/zp_go_camera.h"
#include "objects/model/zp_go_cameratrack.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Holds the kernel and the graphics service for one command. The destructor closes them, so the
// early returns in the verbs need no clean-up of their own. Declare the session before the world
// and the camera objects, as the verbs do: locals are destroyed in reverse order, so those objects
// go while the services still exist.
class CameraSession : public ToolEngine
{
public:
    CameraSession() : ToolEngine("camera") {}
    ~CameraSession() override { Close(); }

    // The service is opened only once the kernel is up, and the first failure decides the answer.
    // Without a back end in the options the null one is used.
    bool Open(const GfxOptions& options)
    {
        return OpenGfxKernel(*this, options) && OpenService(options.backend.empty() ? "null" : options.backend);
    }
};

// Reads count numbers from args[first] on. The size test comes first, so a start past the end is
// refused without reading. After a bad number out is already resized and partly filled, so use it
// only when the answer is true.
bool ParseFloats(const ZpToolArgs& args, size_t first, size_t count, std::vector<float>& out)
{
    if (args.size() < first + count)
        return false;
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (!ToolParseFloat(args[first + i], out[i]))
            return false;
    return true;
}

// The operands start at args[1]: v[0] to v[3] are the first quaternion, v[4] to v[7] the second
// and v[8] the blend factor, which is passed on as given. Ten words in all, so one too many is
// refused as well.
int RunSlerp(const ZpToolArgs& args)
{
    std::vector<float> v;
    if (args.size() != 10 || !ParseFloats(args, 1, 9, v))
        return ToolUsage("camera");
    Quaternion out;
    QuaternionSlerp(Quaternion{v[0], v[1], v[2], v[3]}, Quaternion{v[4], v[5], v[6], v[7]}, v[8], out);
    std::printf("%.6f %.6f %.6f %.6f\n", double(out.x), double(out.y), double(out.z), double(out.w));
    return 0;
}

// Writes no line end, so a caller can put several vectors on one line; labels that follow another
// vector bring their own leading blank.
void PrintVector(const char* label, const Vector3& v)
{
    std::printf("%s %.6f %.6f %.6f", label, double(v.x), double(v.y), double(v.z));
}

// "--position X Y Z" and "--rotation X Y Z" take three words each; the rest
// goes to the gfx options.
bool TakeVectorOption(ZpToolArgs& args, const char* name, Vector3& out, bool& given)
{
    // The walk goes on after a hit, so that a second use of the same option is met and refused.
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] != name)
            continue;
        std::vector<float> v;
        if (given || !ParseFloats(args, i + 1, 3, v))
            return false;
        out = Vector3(v[0], v[1], v[2]);
        given = true;
        // The name and its three values are four words, hence i + 4. With the name at 1, words 1
        // to 4 go and the old word 5 becomes word 1.
        args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(i + 4));
        // Stepping back lets the loop's ++i land on the word that has just moved to this place. At
        // i == 0 the unsigned index wraps and ++i brings it back to 0.
        --i;
    }
    return true;
}

// Cuts the vector options out of a copy before the gfx parser reads the rest; any loose word or
// named option left after that is a usage error.
int RunObject(const ZpToolArgs& given)
{
    ZpToolArgs args = given;
    Vector3 position, rotation;
    bool hasPosition = false, hasRotation = false;
    GfxOptions options;
    if (!TakeVectorOption(args, "--position", position, hasPosition) ||
        !TakeVectorOption(args, "--rotation", rotation, hasRotation) || !ParseGfxOptions(args, 1, options) ||
        !options.words.empty() || !options.NamedOnly({}))
        return ToolUsage("camera");
    CameraSession session;
    if (!session.Open(options))
        return 1;
    ToolSceneWorld world;
    auto camera = std::make_unique<ZPGoCamera>(&world.geometry);
    camera->SetPosition(position);
    camera->SetRotation(rotation);
    camera->SetActive(true);
    camera->Process();
    Vector3 r, eye, target, up;
    // Read back from the object, and the view from the graphics service, so the output shows what
    // arrived there and not the options echoed.
    camera->GetRotation(r);
    session.Graphics().GetCameraPosition(&eye, &target, &up);
    PrintVector("rotation", r);
    std::printf("\n");
    PrintVector("eye", eye);
    PrintVector(" target", target);
    PrintVector(" up", up);
    std::printf("\n");
    return 0;
}

// The keys of a record of a file outside the program folder, read by the
// mesh reader into an entry of the tool's own.
bool LoadOutsideTrack(ZPCameraTrack& track, const std::string& name, int32_t record)
{
    ZP_MESH_MANAGER meshes;
    MeshEntry outside;
    // The id tells where the mesh went: kOutsideEntry means it was read into outside, any other id
    // is looked up in the manager.
    const int32_t id = ToolLoadMeshFile(meshes, name, outside);
    const MeshEntry* entry = id == kOutsideEntry ? &outside : meshes.GetEntry(id);
    // A negative record must be refused before the cast, since size_t(-1) is a huge index. A null
    // entry is refused first of all.
    if (!entry || record < 0 || size_t(record) >= entry->cameraTracks.size())
    {
        if (id >= 0)
            meshes.ReleaseMesh(id);
        return false;
    }
    const MeshCameraTrack& keys = *entry->cameraTracks[size_t(record)];
    for (const CameraTrackKey& key : keys.keys)
        track.AddKey(Quaternion{key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]}, key.position,
                     key.fov);
    // The rate is set before UpdateFps, so that this call finds the record's value. The cast is
    // there because keys is a const reference.
    track.attributes.SetInt("fps", const_cast<ZP_ATTRIBUTES&>(keys.attributes).GetInt("fps"));
    track.UpdateFps();
    // Released only here, after the last use of keys, which refers into the entry.
    if (id >= 0)
        meshes.ReleaseMesh(id);
    return true;
}

// The four named options are all required. The counts of the three start flags must add up to
// exactly 1, which refuses none, two different ones and the same one given twice.
int RunTrack(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options, {"--play", "--reverse", "--resume"}) || options.words.size() != 1 ||
        !options.NamedOnly({"--record", "--loop", "--dt", "--steps"}) || !options.Get("--record") ||
        !options.Get("--loop") || !options.Get("--dt") || !options.Get("--steps") ||
        options.Count("--play") + options.Count("--reverse") + options.Count("--resume") != 1)
        return ToolUsage("camera");
    int32_t record = 0, loop = 0;
    uint32_t steps = 0;
    float dt = 0.0f;
    // Written as !(dt >= 0.0f) so that a NaN is refused too; dt < 0.0f would let it through.
    if (!ToolParseInt(*options.Get("--record"), 0, INT32_MAX, record) ||
        !ToolParseInt(*options.Get("--loop"), 0, 1, loop) || !ToolParseDecimal(*options.Get("--steps"), 0, 100000, steps) ||
        !ToolParseFloat(*options.Get("--dt"), dt) || !(dt >= 0.0f))
        return ToolUsage("camera");
    // Worked out before the session opens, while a relative FILE still means the folder the tool
    // was started in.
    const std::string name =
        ToolEngineName(ToolAbsolutePath(options.words[0]), ToolAbsolutePath(options.program));
    CameraSession session;
    if (!session.Open(options))
        return 1;
    // Drops the lines logged while the session started, so PrintLines below shows those of the
    // load alone.
    ToolEngine::Lines().clear();
    ToolSceneWorld world;
    auto track = std::make_unique<ZPCameraTrack>(&world.geometry);
    // A name that still begins with '/' is a path outside the program folder and goes through the
    // tool's own loader.
    const bool loaded = !name.empty() && name[0] == '/' ? LoadOutsideTrack(*track, name, record)
                                                        : track->LoadTrack(name.c_str(), record);
    // Printed before the result is tested, so that a failed load shows its log lines too.
    ToolEngine::PrintLines();
    if (!loaded)
        return ToolFail("no camera track %d in '%s'", record, options.words[0].c_str());
    if (options.Count("--play"))
        track->Play(true, loop != 0);
    else if (options.Count("--reverse"))
        track->PlayReverse(true, loop != 0, 0);
    else
        track->Resume(loop != 0);
    // With a fixed step the updates follow dt and not the real clock, so the same command prints
    // the same steps.
    session.Kernel().fixedStepEnabled = true;
    session.Kernel().fixedStep = dt;
    ZP_GRAPHICS& graphics = session.Graphics();
    for (uint32_t k = 1; k <= steps; ++k)
    {
        // The update comes first, so line k shows the track after k updates; --steps 0 prints no
        // step line.
        track->Process();
        Vector3 eye, target, up;
        graphics.GetCameraPosition(&eye, &target, &up);
        std::printf("step %u prev %d cur %d playing %d", k, track->GetPreviousKey(), track->GetCurrentKey(),
                    track->IsPlaying() ? 1 : 0);
        PrintVector(" eye", eye);
        std::printf(" fov %.6f\n", double(graphics.GetFieldOfView()));
    }
    return 0;
}

// The --frames count and --dt step of a scripted run; false when either is
// missing or wrong.
bool ParseFrames(const GfxOptions& options, uint32_t& frames, float& dt)
{
    const std::string* count = options.Get("--frames");
    const std::string* step = options.Get("--dt");
    // Both pointers are tested before they are read, as a missing option gives null. A NaN step
    // fails dt >= 0.0f.
    return count && step && ToolParseDecimal(*count, 0, 1000000, frames) && ToolParseFloat(*step, dt) && dt >= 0.0f;
}

// The first view, then each frame stepped and its view printed.
void PlayFrames(CameraScriptRun& run, uint32_t frames)
{
    // View 0 is the camera before any update, so N frames print N + 1 lines: --frames 2 gives 0, 1
    // and 2.
    run.PrintView(0);
    for (uint32_t k = 1; k <= frames; ++k)
    {
        run.Step(int32_t(k));
        run.PrintView(int32_t(k));
    }
}

int RunWorldMap(const ZpToolArgs& given)
{
    ZpToolArgs args = given;
    // In the order X0 Z0 X1 Z1, as Start takes them; without --bounds the area is 10 by 10 around
    // the origin.
    std::vector<float> bounds = {-5.0f, -5.0f, 5.0f, 5.0f};
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--bounds")
        {
            if (!ParseFloats(args, i + 1, 4, bounds))
                return ToolUsage("camera");
            // The name and four numbers are five words. The loop stops after the first --bounds; a
            // second one stays in args for the option check below.
            args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(i + 5));
            break;
        }
    GfxOptions options;
    uint32_t frames = 0;
    float dt = 0.0f;
    if (!ParseGfxOptions(args, 1, options) || !options.words.empty() ||
        !options.NamedOnly({"--ground", "--input", "--frames", "--dt"}) || !ParseFrames(options, frames, dt))
        return ToolUsage("camera");
    // The ground and script files are read before the session opens, so a bad file ends the
    // command without a kernel being started.
    CameraScriptRun run;
    if (const std::string* ground = options.Get("--ground"); ground && !run.LoadGround(*ground))
        return 1;
    if (const std::string* input = options.Get("--input"); input && !run.LoadScript(*input))
        return 1;
    CameraSession session;
    if (!session.Open(options))
        return 1;
    ToolSceneWorld world;
    session.Kernel().fixedStepEnabled = true;
    session.Kernel().fixedStep = dt;
    run.Start(bounds[0], bounds[1], bounds[2], bounds[3]);
    PlayFrames(run, frames);
    return 0;
}

int RunArena(const ZpToolArgs& given)
{
    ZpToolArgs args = given;
    bool reset = false, mirrored = false;
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--reset")
        {
            reset = true;
            // The word mirrored counts only right behind --reset, and then two words are cut
            // instead of one. Anywhere else it is left as a loose word and refused.
            const bool withMirror = i + 1 < args.size() && args[i + 1] == "mirrored";
            mirrored = withMirror;
            args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(i + (withMirror ? 2 : 1)));
            break;
        }
    GfxOptions options;
    uint32_t frames = 0;
    float dt = 0.0f;
    if (!ParseGfxOptions(args, 1, options) || !options.words.empty() ||
        !options.NamedOnly({"--settings", "--units", "--input", "--frames", "--dt"}) ||
        !ParseFrames(options, frames, dt))
        return ToolUsage("camera");
    CameraScriptRun run;
    const std::string* settings = options.Get("--settings");
    // Made absolute now because the file is read only after the session has opened.
    const std::string settingsPath = settings ? ToolAbsolutePath(*settings) : std::string();
    if (const std::string* units = options.Get("--units"); units && !run.LoadUnits(*units))
        return 1;
    if (const std::string* input = options.Get("--input"); input && !run.LoadScript(*input))
        return 1;
    CameraSession session;
    if (!session.Open(options))
        return 1;
    ToolSceneWorld world;
    // Has to stand between Open and StartArena: LoadSettings needs the kernel, and the arena
    // camera must be built after the settings are in place.
    if (settings && !CameraScriptRun::LoadSettings(settingsPath))
        return 1;
    session.Kernel().fixedStepEnabled = true;
    session.Kernel().fixedStep = dt;
    run.StartArena(reset, mirrored);
    PlayFrames(run, frames);
    return 0;
}

} // namespace

namespace {
// The argument texts are written by hand; when a Run function takes a new option, change its row
// as well.
const ZpToolVerb kCameraVerbs[] = {
    {"slerp", "X Y Z W X Y Z W T", "the rotation blend of two quaternions", RunSlerp},
    {"object", "[--position X Y Z] [--rotation X Y Z] [--program DIR]", "an active camera object's view",
     RunObject},
    {"track", "FILE.g --record I (--play|--reverse|--resume) --loop 0|1 --dt T --steps K [--program DIR]",
     "a camera track step by step", RunTrack},
    {"worldmap", "[--ground FILE] [--bounds X0 Z0 X1 Z1] [--input SCRIPT] --frames N --dt T [--program DIR]",
     "the world-map camera driven by a script of input lines", RunWorldMap},
    {"arena", "[--settings FILE] [--units FILE] [--reset [mirrored]] [--input SCRIPT] --frames N --dt T",
     "the arena camera driven by a script of input lines", RunArena, "--program DIR"},
};
} // namespace

ZPTOOL_GROUP("camera", "cameras: rotation blends, camera objects, tracks, world-map and arena cameras", kCameraVerbs, nullptr);
