// gfx shot's skeleton options: a state forced on a named skeleton before the
// first frame, and the scene's skeletons stepped to a time in frames of a
// thirtieth of a second.
#include "zptool.h"
#include "zptool_gfx_scene.h"

#include "objects/model/zp_go_bones.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

void CollectSkeletons(const ZPUID& id, std::vector<ZPBones*>& out, int depth)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object || depth > 64)
        return;
    if (auto* bones = static_cast<ZPBones*>(object->GetInterface("Bones")))
        out.push_back(bones);
    for (int32_t i = 0; i < object->GetChildCount(); ++i)
    {
        ZPUID child;
        if (object->GetChild(i, child))
            CollectSkeletons(child, out, depth + 1);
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
        CollectSkeletons(root, skeletons, 0);
        for (long i = 0; i < steps; ++i)
            for (ZPBones* bones : skeletons)
                bones->Update(1.0f / 30.0f);
    }
    return true;
}
