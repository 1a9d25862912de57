// gfx shot's skeleton options: a state forced on a named skeleton before the
// first frame, and the scene's skeletons stepped to a time in frames of a
// thirtieth of a second.
#include "zptool.h"
#include "zptool_gfx_scene.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_go_movie2.h"
#include "objects/model/zp_go_bones.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The skeletons of the tree, and every other object of it by id (an object's
// update may delete others).
void CollectSkeletons(const ZPUID& id, std::vector<ZPBones*>& out, std::vector<ZPUID>& others, int depth)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object || depth > 64)
        return;
    if (auto* bones = static_cast<ZPBones*>(object->GetInterface("Bones")))
        out.push_back(bones);
    else if (depth > 0)
        others.push_back(id);
    for (int32_t i = 0; i < object->GetChildCount(); ++i)
    {
        ZPUID child;
        if (object->GetChild(i, child))
            CollectSkeletons(child, out, others, depth + 1);
    }
}

} // namespace

bool ApplyShotSkeletonOptions(ToolSceneWorld& world, const std::string* state, const std::string* time)
{
    if (state)
    {
        const size_t equals = state->find('=');
        if (equals == std::string::npos || equals == 0)
            return ToolFail("--state wants BONES=STATE") == 0;
        const std::string bonesName = state->substr(0, equals), stateName = state->substr(equals + 1);
        ZPUID id;
        world.scene.FindObject(id, bonesName.c_str(), nullptr);
        ZPIGObject* object = ZPIGObject::FromUid(id);
        auto* bones = object ? static_cast<ZPBones*>(object->GetInterface("Bones")) : nullptr;
        if (!bones)
            return ToolFail("no skeleton named \"%s\"", bonesName.c_str()) == 0;
        if (!bones->SetStateByNameForced(stateName.c_str()))
            return ToolFail("the skeleton \"%s\" has no state \"%s\"", bonesName.c_str(), stateName.c_str()) == 0;
    }
    if (time)
    {
        char* end = nullptr;
        const double seconds = std::strtod(time->c_str(), &end);
        if (!end || *end || !(seconds >= 0.0) || seconds > 3600.0)
            return ToolFail("--time wants seconds from 0 to 3600") == 0;
        const long steps = std::lround(seconds * 30.0);
        ZPUID root;
        world.scene.GetRoot(root);
        std::vector<ZPBones*> skeletons;
        std::vector<ZPUID> others;
        CollectSkeletons(root, skeletons, others, 0);
        // Every other object runs its update once a frame with the kernel's
        // step at a thirtieth of a second; skeletons are stepped above alone.
        const bool fixedBefore = g_kernel && g_kernel->fixedStepEnabled;
        const float stepBefore = g_kernel ? g_kernel->fixedStep : 0.0f;
        if (g_kernel)
        {
            g_kernel->fixedStepEnabled = true;
            g_kernel->fixedStep = 1.0f / 30.0f;
        }
        // An effect scene plays its "Movie" timeline from the first frame, as
        // the FX manager starts it.
        for (const ZPUID& id : others)
            if (ZPGoMovie2* movie = ZPGoMovie2::FromUid(id); movie && movie->name == "Movie")
            {
                movie->Show();
                movie->Start(true);
            }
        for (long i = 0; i < steps; ++i)
        {
            // Objects made on the way (a way object's copies) step too.
            skeletons.clear();
            others.clear();
            CollectSkeletons(root, skeletons, others, 0);
            for (ZPBones* bones : skeletons)
                bones->Update(1.0f / 30.0f);
            for (const ZPUID& id : others)
                if (ZPIGObject* object = ZPIGObject::FromUid(id))
                    object->Process();
        }
        if (g_kernel)
        {
            g_kernel->fixedStepEnabled = fixedBefore;
            g_kernel->fixedStep = stepBefore;
        }
    }
    return true;
}
