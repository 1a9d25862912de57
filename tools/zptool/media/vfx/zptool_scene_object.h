// One named object of a scene file stepped on the null device: the shared
// start of the vfx verbs that print an object's state step by step.
#pragma once

#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"

#include "base/crt_rand.h"
#include "kernel/zp_cpu.h"

#include <initializer_list>
#include <string>

#include <unistd.h>

// --steps K (0 to 100000) and --dt T (0 or more) of a stepped object.
struct SceneObjectSteps
{
    int32_t steps = 1;
    float dt = 1.0f / 30.0f;
};

inline bool ParseSceneObjectSteps(const GfxOptions& options, SceneObjectSteps& out)
{
    return (!options.Get("--steps") || ToolParseInt(*options.Get("--steps"), 0, 100000, out.steps)) &&
           (!options.Get("--dt") || (ToolParseFloat(*options.Get("--dt"), out.dt) && out.dt >= 0.0f));
}

// FILE --name NAME [--steps K --dt T]: the scene loaded on the null device
// with the kernel on a fixed step of T and the random seed 1, then body
// (options, steps, the named object or null, the scene) gives the exit code.
template <class Body>
int WithSteppedSceneObject(const ZpToolArgs& args, Body body, std::initializer_list<const char*> switches = {})
{
    GfxOptions options;
    SceneObjectSteps steps;
    if (!ParseGfxOptions(args, 1, options, switches) || options.words.size() != 1 || !options.Get("--name") ||
        !ParseSceneObjectSteps(options, steps))
        return ToolUsage("vfx");
    std::string path = options.words[0];
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    ToolEngine session("vfx");
    options.backend = "null";
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    crt_srand(1);
    session.Kernel().fixedStepEnabled = true;
    session.Kernel().fixedStep = steps.dt;
    int result = 1;
    {
        ToolSceneWorld world;
        if (world.Load(path))
        {
            ZPUID id;
            world.scene.FindObject(id, options.Get("--name")->c_str(), nullptr);
            result = body(options, steps, ZPIGObject::FromUid(id), world);
        }
        else
            ToolEngine::PrintLinesToStderr();
    }
    session.Close();
    return result;
}
