// zptool vfx shockwave / sphere / poly: the shock waves, spell spheres and
// sprite polygons of a scene file stepped on the null device, their state
// printed.

#include "zptool.h"
#include "zptool_scene_object.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_postprocess.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_go_poly.h"
#include "objects/effects/zp_go_shockwave.h"
#include "objects/effects/zp_go_sphere.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Same rounding rule as SkyPlain. Both sit in unnamed namespaces, so a change to the printed
// precision has to be made in each.
double WavePlain(float value)
{
    return value > -0.00005f && value < 0.00005f ? 0.0 : double(value);
}

// An option of 0 or 1 (fallback when absent); false when it is anything else.
bool ParseSwitch(const GfxOptions& options, const char* name, int32_t allowedHigh, int32_t& out)
{
    // An absent option succeeds and leaves out untouched, so the caller's initial value is the
    // default. The upper bound is the caller's too: --pass allows up to 8 and narrows the result
    // itself.
    const std::string* text = options.Get(name);
    return !text || ToolParseInt(*text, 0, allowedHigh, out);
}

// Steps the shock wave and draws it in the chosen pass, telling from a global draw counter whether
// Render issued anything.
int RunShockWave(const ZpToolArgs& args)
{
    return WithSteppedSceneObject(args, [](const GfxOptions& options, const SceneObjectSteps& steps, ZPIGObject* object,
                                   ToolSceneWorld& world) {
        auto* wave = dynamic_cast<ZPGoShockWave*>(object);
        if (!wave)
            return ToolFail("no shock wave named \"%s\"", options.Get("--name")->c_str());
        int32_t pass = 1, capture = 0;
        // The range check alone would let 0 and 2 to 7 through, so --pass 3 parses but is then
        // refused. Both options are checked before any global state is changed.
        if (!ParseSwitch(options, "--pass", 8, pass) || (pass != 1 && pass != 8) ||
            !ParseSwitch(options, "--capture", 1, capture))
            return ToolUsage("vfx");
        world.geometry.SetGlowPass(capture != 0);
        for (int32_t step = 0; step < steps.steps; ++step)
        {
            wave->Process();
            // The pass mask is global, so it is set only around Render and put back to 1 straight
            // after, even when --pass 8 was asked for.
            PostEffectPassMask = uint32_t(pass);
            // Only a change in the counter matters, not its size: going from 12 to 15 prints
            // "drawn 1", and staying at 12 prints "drawn 0".
            const uint32_t before = g_drawCounters[1];
            wave->Render();
            PostEffectPassMask = 1;
            std::printf("rings alive %u born %u triangles %u drawn %d\n", wave->AliveCount(), wave->bornCount,
                        wave->primitiveCount, g_drawCounters[1] != before ? 1 : 0);
        }
        // The glow pass stays set for the whole loop, so it is switched off here, whatever
        // --capture was.
        world.geometry.SetGlowPass(false);
        return 0;
    });
}

int RunSphere(const ZpToolArgs& args)
{
    return WithSteppedSceneObject(args, [](const GfxOptions& options, const SceneObjectSteps& steps, ZPIGObject* object,
                                   ToolSceneWorld& world) {
        auto* sphere = dynamic_cast<ZPGoSphere*>(object);
        if (!sphere)
            return ToolFail("no sphere named \"%s\"", options.Get("--name")->c_str());
        // The flag is written even when --postfx is absent, so the default is 0 and not whatever
        // the world held before. It is set ahead of the loop so that every Refracts query sees it.
        int32_t postfx = 0;
        if (!ParseSwitch(options, "--postfx", 1, postfx))
            return ToolUsage("vfx");
        *world.geometry.PostProcessFlag() = uint8_t(postfx);
        for (int32_t step = 0; step < steps.steps; ++step)
        {
            sphere->Process();
            std::printf("spheres alive %u born %u shader %s\n", sphere->AliveCount(), sphere->bornCount,
                        sphere->Refracts() ? "refract" : "plain");
        }
        return 0;
    });
}

// Takes a single step of --time seconds instead of the usual step count, then prints the resulting
// geometry.
int RunPoly(const ZpToolArgs& args)
{
    return WithSteppedSceneObject(args, [](const GfxOptions& options, const SceneObjectSteps&, ZPIGObject* object,
                                   ToolSceneWorld&) {
        auto* poly = dynamic_cast<ZPGoPoly*>(object);
        if (!poly)
            return ToolFail("no sprite polygon named \"%s\"", options.Get("--name")->c_str());
        float time = 0.0f;
        // An absent --time skips the check and leaves 0, so the polygon is still stepped once, by
        // zero seconds. Negative times are refused.
        if (const std::string* text = options.Get("--time"); text && (!ToolParseFloat(*text, time) || time < 0.0f))
            return ToolUsage("vfx");
        poly->Step(time);
        // The rectangle is printed as x0 z0 x1 z1, with its height y separate. The colour is
        // padded to eight hex digits, so 0xFF00 shows as 0x0000FF00.
        std::printf("poly rect %.4f %.4f %.4f %.4f y %.4f colour 0x%08X\n", WavePlain(poly->x0), WavePlain(poly->z0),
                    WavePlain(poly->x1), WavePlain(poly->z1), WavePlain(poly->y), poly->colour);
        // Each vertex line gives the position x y z followed by the texture pair u v, in the order
        // the vertices are stored.
        for (const PolyVertex& v : poly->vertices)
            std::printf("v %.4f %.4f %.4f %.4f %.4f\n", WavePlain(v.x), WavePlain(v.y), WavePlain(v.z), WavePlain(v.u),
                        WavePlain(v.v));
        return 0;
    });
}

// The 1|8 and 0|1 choices in the argument text repeat the checks in the handlers, so the two must
// change together.
const ZpToolVerb kVfxWaveVerbs[] = {
    {"shockwave", "FILE --name NAME [--steps K --dt T] [--pass 1|8] [--capture 0|1]",
     "a scene's shock wave stepped and drawn in a pass: rings alive and born, triangles, whether it drew",
     RunShockWave},
    {"sphere", "FILE --name NAME [--steps K --dt T] [--postfx 0|1]",
     "a scene's spell sphere stepped: spheres alive and born, the shader it draws with", RunSphere},
    {"poly", "FILE --name NAME [--time T]",
     "a scene's sprite polygon after one step of T seconds: its rectangle, colour and six vertices", RunPoly},
};

} // namespace

ZPTOOL_GROUP_PART("vfx", "spell lines, trajectories and effect tracks", kVfxWaveVerbs);
