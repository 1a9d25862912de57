// zptool vfx sun / beams / lightshade / projector / rain: the sky and light
// objects of a scene file stepped on the null device, their state printed.

#include "zptool.h"
#include "zptool_scene_object.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_go_beamsun.h"
#include "objects/effects/zp_go_lightshade.h"
#include "objects/effects/zp_go_projector.h"
#include "objects/effects/zp_go_rain.h"
#include "objects/effects/zp_go_sun.h"

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A value as printed with four decimals, never as "-0.0000".
double SkyPlain(float value)
{
    // Four-decimal rounding takes a tiny negative such as -0.00003 to "-0.0000", so values
    // strictly inside the band are replaced by a plain 0.0. -0.00006 lies outside it and still
    // prints as -0.0001. A NaN fails both comparisons and is passed on unchanged.
    return value > -0.00005f && value < 0.00005f ? 0.0 : double(value);
}

// Loads the scene file on the null device and hands the named object to
// body, with the kernel's step fixed at --dt.
int RunSun(const ZpToolArgs& args)
{
    return WithSteppedSceneObject(args, [](const GfxOptions& options, const SceneObjectSteps& steps, ZPIGObject* object,
                                  ToolSceneWorld&) {
        // The sun is fetched by interface name and then cast statically, so the null test is the
        // only check made here: it covers both a missing object and one that offers no "sun"
        // interface.
        auto* sun = object ? static_cast<ZPGoSun*>(object->GetInterface("sun")) : nullptr;
        if (!sun)
            return ToolFail("no sun named \"%s\"", options.Get("--name")->c_str());
        if (const std::string* camera = options.Get("--camera"))
        {
            // Six numbers are required, the eye point first and then the target, with +Y as up. 0
            // 5 -10 0 0 0 puts the eye at (0, 5, -10) looking at the origin. Any parse failure
            // ends in the usage text before a step is taken. Without --camera the view is left as
            // it was.
            std::vector<float> v;
            if (!ToolParseFloats(*camera, 6, v))
                return ToolUsage("vfx");
            g_graphics->SetCameraLookAt(Vector3(v[0], v[1], v[2]), Vector3(v[3], v[4], v[5]),
                                        Vector3(0.0f, 1.0f, 0.0f));
        }
        for (int32_t step = 0; step < steps.steps; ++step)
        {
            // Render comes first in each step because the position, angle, visibility and screen
            // point printed below are read back from the sun afterwards.
            sun->Render();
            // Render places the flares only while nothing hides the sun; the
            // listing shows where they would stand either way.
            sun->PlaceFlares(0.0f);
            const Vector3 p = sun->SunPosition();
            std::printf("sun pos %.4f %.4f %.4f angle %.4f visibility %.4f screen %.4f %.4f\n", SkyPlain(p.x),
                        SkyPlain(p.y), SkyPlain(p.z), SkyPlain(sun->sunAngle), SkyPlain(sun->visibility),
                        SkyPlain(sun->screenX), SkyPlain(sun->screenY));
            // Flare numbers restart at 0 for each step, so a flare line belongs to the "sun pos"
            // line above it. An empty list prints no flare lines.
            for (uint32_t i = 0; i < sun->flareDraws.GetCount(); ++i)
            {
                const SunFlareDraw& d = sun->flareDraws[i];
                std::printf("flare %u x %.4f y %.4f size %.4f alpha %.4f\n", i, SkyPlain(d.x), SkyPlain(d.y),
                            SkyPlain(d.size), SkyPlain(d.alpha));
            }
        }
        return 0;
    });
}

// Steps the named beams and prints their counts after each Process, so the first line already
// shows the state one step in. With zero steps nothing is printed.
int RunBeams(const ZpToolArgs& args)
{
    return WithSteppedSceneObject(args, [](const GfxOptions& options, const SceneObjectSteps& steps, ZPIGObject* object,
                                  ToolSceneWorld&) {
        // dynamic_cast of a null pointer gives null, so a name that was not found and a name of
        // another kind of object fail with the same message.
        auto* beams = dynamic_cast<ZPGoBeamSun*>(object);
        if (!beams)
            return ToolFail("no sun beams named \"%s\"", options.Get("--name")->c_str());
        for (int32_t step = 0; step < steps.steps; ++step)
        {
            beams->Process();
            std::printf("beams alive %u emitted %u\n", beams->AliveCount(), beams->emittedTotal);
        }
        return 0;
    });
}

// Lists the intensity of every light among the collected objects. RunLightShade calls it after
// each step and again after hiding. The ids are collected afresh on each call, so the listing
// follows the scene as it is then, not a list kept from an earlier step.
void PrintLights(ToolSceneWorld& world)
{
    CDynamicArray<ZPUID> all;
    world.scene.CollectSubtree(all, ZPUID(), 0, 0, 0);
    // An id that resolves to null or to something other than a light fails the cast and is
    // skipped. A light with no name text prints as "", since a null pointer must not reach %s.
    for (uint32_t i = 0; i < all.GetCount(); ++i)
        if (auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(all[i])))
            std::printf("light \"%s\" intensity %.4f\n", light->name.GetText() ? light->name.GetText() : "",
                        SkyPlain(light->intensity));
}

// Steps the controller and prints the scene's lights rather than the controller itself, because
// its effect is read from their intensities. --hide takes no value, so it is tested by count, and
// its name is also passed to WithSteppedSceneObject as the last argument.
int RunLightShade(const ZpToolArgs& args)
{
    return WithSteppedSceneObject(
        args,
        [](const GfxOptions& options, const SceneObjectSteps& steps, ZPIGObject* object, ToolSceneWorld& world) {
            auto* shade = dynamic_cast<ZPGoLightShade*>(object);
            if (!shade)
                return ToolFail("no light-and-shade controller named \"%s\"", options.Get("--name")->c_str());
            for (int32_t step = 0; step < steps.steps; ++step)
            {
                shade->Process();
                PrintLights(world);
            }
            // Hiding happens once, after all the steps. With three steps and --hide there are
            // three listings, then the "hidden" line, then a fourth listing that shows what
            // HidePlayback did to the intensities.
            if (options.Count("--hide") > 0)
            {
                shade->HidePlayback();
                std::printf("hidden\n");
                PrintLights(world);
            }
            return 0;
        },
        {"--hide"});
}

// The step settings are ignored here: the projector is driven by the list of intensities, with one
// output line for each.
int RunProjector(const ZpToolArgs& args)
{
    return WithSteppedSceneObject(args, [](const GfxOptions& options, const SceneObjectSteps&, ZPIGObject* object,
                                  ToolSceneWorld&) {
        auto* projector = dynamic_cast<ZPGoProjector*>(object);
        if (!projector)
            return ToolFail("no projector named \"%s\"", options.Get("--name")->c_str());
        std::vector<float> intensities;
        // --intensity may be repeated, so the named options are walked in full instead of asking
        // for one value. All values are parsed before the first is applied, so a bad one ends in
        // the usage text with no projector line printed.
        for (const auto& [key, value] : options.named)
            if (key == "--intensity")
            {
                float v = 0.0f;
                if (!ToolParseFloat(value, v))
                    return ToolUsage("vfx");
                intensities.push_back(v);
            }
        auto apply = [projector] {
            // The dirty flag is read before Apply so that the line tells whether an update was
            // pending, not the state Apply leaves behind.
            const bool dirty = projector->IsDirty();
            const uint8_t level = projector->Apply();
            std::printf("projector level %u dirty %d\n", unsigned(level), dirty ? 1 : 0);
        };
        // With no --intensity the projector is still applied once, which prints its level as
        // loaded. Otherwise two intensities give exactly two lines.
        if (intensities.empty())
            apply();
        for (float v : intensities)
        {
            projector->SetIntensity(v);
            apply();
        }
        return 0;
    });
}

// Reports the rain as it stands when the body is called; nothing is stepped here, so the step
// settings go unused.
int RunRain(const ZpToolArgs& args)
{
    return WithSteppedSceneObject(args, [](const GfxOptions& options, const SceneObjectSteps&, ZPIGObject* object,
                                  ToolSceneWorld&) {
        auto* rain = dynamic_cast<ZPGoRain*>(object);
        if (!rain)
            return ToolFail("no rain named \"%s\"", options.Get("--name")->c_str());
        // The vertex count is derived, not read from the buffer: two per line, so 100 lines give
        // 200. Without a vertex buffer it prints 0, while the line count is still shown.
        std::printf("rain lines %u vertices %u\n", rain->lineCount, rain->vertexBuffer ? 2 * rain->lineCount : 0u);
        return 0;
    });
}

// Each row holds the verb, its arguments, its help text and its handler. The argument text is
// written by hand, so it has to be changed together with the options the handler reads.
const ZpToolVerb kVfxSkyVerbs[] = {
    {"sun", "FILE --name NAME [--steps K --dt T] [--camera EYE,TARGET]",
     "a scene's sun stepped: position, visibility, screen point, flares", RunSun},
    {"beams", "FILE --name NAME [--steps K --dt T]", "a scene's sun beams stepped: beams alive and emitted",
     RunBeams},
    {"lightshade", "FILE --name NAME [--steps K --dt T] [--hide]",
     "a scene's light-and-shade controller stepped: every light's intensity", RunLightShade},
    {"projector", "FILE --name NAME [--intensity X]...", "a scene's projector applied after each intensity",
     RunProjector},
    {"rain", "FILE --name NAME", "a scene's rain: lines and vertices", RunRain},
};

} // namespace

// The group name matches the one the handlers pass to ToolUsage, and the wave verbs are registered
// under the same name and description.
ZPTOOL_GROUP_PART("vfx", "spell lines, trajectories and effect tracks", kVfxSkyVerbs);
