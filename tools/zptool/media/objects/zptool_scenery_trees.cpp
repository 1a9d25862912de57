// zptool scenery tree / tree2: the procedural trees of a scene file, each
// with its seed, its counts and checksums of the vertex bytes it grew.
#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "objects/scenery/zp_go_tree.h"
#include "objects/scenery/zp_go_tree2.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

// Loads a scene file on a graphics backend, walks its objects from the root, keeps those of one
// tree type and prints a line for each. Both commands check their words first and then hand a
// callback to RunOnTreeScene, which owns the engine session and the world; the callback's result
// becomes the exit code, and the tree pointers it gathers are good only inside it. The second
// command can also place the camera and apply a named template, and does so before it reads the
// counts, because the printed line shows the tree as those steps leave it.
int RunSceneryTree(const ZpToolArgs& args);
int RunSceneryTree2(const ZpToolArgs& args);

namespace {

// Every object of the scene in pre-order.
void CollectTreeObjects(const ZPUID& id, std::vector<ZPIGObject*>& out)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    out.push_back(object);
    // A child slot that GetChild cannot fill is passed over and the walk goes on with the next
    // one; an id that resolves to no object ends that branch quietly.
    for (int32_t i = 0; i < object->GetChildCount(); ++i)
    {
        ZPUID child;
        if (object->GetChild(i, child))
            CollectTreeObjects(child, out);
    }
}

int RunOnTreeScene(const GfxOptions& options, const std::function<int(ZP_GRAPHICS&, ToolSceneWorld&)>& run)
{
    std::string path = options.words[0];
    char here[4096];
    // Made absolute before the engine opens, so a later change of the working directory cannot
    // move it: "a.scene" started in /home/u becomes "/home/u/a.scene". If getcwd fails the path
    // stays as typed.
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    ToolEngine session("scenery");
    GfxOptions opened = options;
    if (opened.backend.empty())
        opened.backend = "null";
    if (!OpenGfxKernel(session, opened) || !session.OpenService(opened.backend))
        return 1;
    // Stays 1 when the scene does not load. The block below destroys the world while the session
    // is still alive.
    int result = 1;
    {
        ToolSceneWorld world;
        if (world.Load(path))
            result = run(session.Graphics(), world);
    }
    ToolEngine::PrintLinesToStderr();
    return result;
}

// A null wanted takes every object of type T; otherwise the name must match exactly, letter case
// included. Trees sharing a name are all returned, in scene order. The pointers belong to the
// scene.
template <typename T> std::vector<T*> TreesOf(ToolSceneWorld& world, const std::string* wanted)
{
    ZPUID root;
    world.scene.GetRoot(root);
    std::vector<ZPIGObject*> objects;
    CollectTreeObjects(root, objects);
    std::vector<T*> trees;
    for (ZPIGObject* object : objects)
        if (auto* tree = dynamic_cast<T*>(object))
            if (!wanted || *wanted == tree->name.GetText())
                trees.push_back(tree);
    return trees;
}

// Covers the raw bytes, size times sizeof(V), so a change to the vertex layout changes the
// checksum even when the shape stays the same.
template <typename V> uint32_t Checksum(const std::vector<V>& data)
{
    return TreeCrc32(data.data(), data.size() * sizeof(V));
}

} // namespace

int RunSceneryTree(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({"--name"}))
        return ToolUsage("scenery");
    const std::string* wanted = options.Get("--name");
    return RunOnTreeScene(options, [&](ZP_GRAPHICS&, ToolSceneWorld& world) {
        const std::vector<ZPTree*> trees = TreesOf<ZPTree>(world, wanted);
        if (trees.empty())
            return ToolFail("%s: no procedural tree found", options.words[0].c_str());
        for (ZPTree* tree : trees)
            std::printf("tree \"%s\" seed %u branches %u leaves %u trunk %08x leafbuf %08x\n", tree->name.GetText(),
                        unsigned(tree->seed), unsigned(tree->CountBranches()), unsigned(tree->GetLeafCount()),
                        unsigned(Checksum(tree->GetTrunkVertices())), unsigned(Checksum(tree->GetLeafVertices())));
        return 0;
    });
}

int RunSceneryTree2(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 ||
        !options.NamedOnly({"--name", "--camera", "--template"}))
        return ToolUsage("scenery");
    const std::string* wanted = options.Get("--name");
    const std::string* camera = options.Get("--camera");
    const std::string* templateName = options.Get("--template");
    std::vector<float> view;
    // view stays empty without --camera; the code that indexes it tests camera first.
    if (camera && !ToolParseFloats(*camera, 6, view))
        return ToolUsage("scenery");
    return RunOnTreeScene(options, [&](ZP_GRAPHICS& graphics, ToolSceneWorld& world) {
        const std::vector<ZPGoTree2*> trees = TreesOf<ZPGoTree2>(world, wanted);
        if (trees.empty())
            return ToolFail("%s: no procedural tree found", options.words[0].c_str());
        int32_t templateIndex = -1;
        if (templateName)
        {
            ZPGoTree2::ForgetTemplateNames();
            const std::vector<CString>& names = ZPGoTree2::GetTemplateNames();
            // The loop runs to the end, so of two templates with the same name the later index is
            // used. -1 left over means no match.
            for (size_t i = 0; i < names.size(); ++i)
                if (*templateName == names[i].GetText())
                    templateIndex = int32_t(i);
            if (templateIndex < 0)
                return ToolFail("no tree template \"%s\"", templateName->c_str());
        }
        if (camera)
            graphics.SetCameraLookAt(Vector3(view[0], view[1], view[2]), Vector3(view[3], view[4], view[5]),
                                     Vector3(0.0f, 1.0f, 0.0f));
        for (ZPGoTree2* tree : trees)
        {
            if (templateIndex >= 0)
            {
                tree->SetTemplateIndex(templateIndex);
                tree->ApplyTemplate();
            }
            // Processed after the template is applied and before anything is read, so the printed
            // line reflects both.
            if (camera)
                tree->Process();
            const Tree2Node* root = tree->GetRoot();
            std::printf("tree2 \"%s\" seed %d branches %u twigs %u leaves %u lod %d sides %u trunk %08x leafbuf %08x\n",
                        tree->name.GetText(), tree->seed, unsigned(tree->CountBranches()),
                        unsigned(tree->GetTipCount()), unsigned(tree->GetLeafCount()),
                        tree->GetCurrentLod(), root ? unsigned(root->ringSides) : 0u,
                        unsigned(Checksum(tree->GetTrunkVertices())), unsigned(Checksum(tree->GetLeafVertices())));
        }
        return 0;
    });
}
