// How a procedural tree reads a template: the template's scene file is
// loaded into a temporary group, the first tree under it hands its
// parameters over and the group goes with everything loaded into it.
#include "objects/scenery/zp_go_tree2.h"
#include "scene/zp_scene.h"

#include "kernel/zp_globals.h"

namespace {

bool LoadTreeTemplate(const char* path, ZPGoTree2* target)
{
    auto* scene = dynamic_cast<ZP_SCENE*>(g_sceneGraph);
    if (!scene)
        scene = g_scene;
    if (!scene || !target)
        return false;
    ZPUID group;
    if (!scene->CreateObjectByType(group, 5, "TreeTemplateGroup"))
        return false;
    bool copied = false;
    if (scene->LoadIntoGroup(path, group, true))
    {
        ZPUID found;
        if (scene->FindObjectByType(found, TREE2_KIND, &group, nullptr))
            if (auto* tree = dynamic_cast<ZPGoTree2*>(ZPIGObject::FromUid(found)))
                copied = tree->CopyParametersTo(target);
    }
    scene->DeleteObject(group);
    return copied;
}

const bool s_treeTemplateLoader = (SetTree2TemplateLoader(&LoadTreeTemplate), true);

} // namespace
