// zptool objects lod-link: a mesh object of two levels whose second level is
// linked to a model of a model file, with each level's name and part as the
// object answers them (and writes them into its scene block).

#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "zptool_engine.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "objects/model/zp_go_mesh.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Parses the whole text as one decimal number and writes out only on success. The end pointer has
// to reach the terminator, so "12x" is refused. An empty text needs its own check, since strtol
// reads it as 0 without complaint.
bool ReadModelNumber(const std::string& text, int32_t& out)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The range test runs on the long value, so the narrowing below cannot change the number.
    if (text.empty() || *end || value < -1000000 || value > 1000000)
        return false;
    out = int32_t(value);
    return true;
}

} // namespace

int RunObjectsLodLink(const ZpToolArgs& args)
{
    GfxOptions options;
    int32_t number = 0;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 2 || !options.NamedOnly({}) ||
        !ReadModelNumber(options.words[1], number))
        return ToolUsage("objects");
    ToolEngine session("objects");
    if (!OpenGfxKernel(session, options))
        return 1;
    int result = 0;
    {
        // This scope ends the engine, geometry and scene before the session's log lines are
        // printed.
        EngineStart start(ToolOwnServices());
        ZP_GEOMETRY& geometry = ToolStartGeometry(start);
        ZP_SCENE& scene = ToolStartScene(start);
        ZPUID model;
        ZPUID id;
        if (!geometry.meshes.LoadModelUid(options.words[0].c_str(), false, 0, model))
            result = ToolFail("no model in '%s'", options.words[0].c_str());
        else if (!scene.CreateObjectByType(id, 3, "linked"))
            result = ToolFail("no mesh object");
        else
        {
            // The cast is unchecked and relies on kind 3, asked for above, being a ZPMesh.
            auto* mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
            // The count comes first so that levels 0 and 1, addressed below, exist.
            mesh->SetLodCount(2);
            mesh->LoadLod(0, "box", 0, 0);
            mesh->LoadLod(1, "sphere", 0, 0);
            mesh->SetLodLinkedObject(1, model, number);
            for (int32_t lod = 0; lod < mesh->GetLodCount(); ++lod)
            {
                // A level without a file name prints as "", because a null pointer must not reach
                // %s.
                const char* file = mesh->GetLodFileName(lod);
                std::printf("lod %d \"%s\" part %d\n", lod, file ? file : "", mesh->GetLodPart(lod));
            }
            geometry.DeleteObject(id);
        }
    }
    ToolEngine::PrintLinesToStderr();
    return result;
}
