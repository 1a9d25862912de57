// zptool mesh collide: the collision form each mesh of a file keeps (its
// vertices and triangles, in mesh space) and where a segment first meets it.

#include "zptool_mesh_load.h"

#include "gfx/zptool_gfx_options.h"
#include "zptool_engine.h"

#include "mesh/zp_collision_object.h"
#include "mesh/zp_mesh_manager.h"
#include "mesh/zp_rc_mesh.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class CollideSession : public ToolEngine
{
public:
    CollideSession() : ToolEngine("mesh") {}
    ~CollideSession() override { Close(); }
};

// Parses "1,2.5,-3" into three floats. strtof must stop on a comma after the first two numbers and
// on the end of the text after the third, so "1,2" and "1,2,3,4" both fail. On failure, out may
// already hold the leading numbers.
bool ReadSegmentEnd(const std::string& text, Vector3& out)
{
    const char* p = text.c_str();
    for (int i = 0; i < 3; ++i)
    {
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        if (end == p || (i < 2 ? *end != ',' : *end != '\0'))
            return false;
        out[i] = value;
        p = end + 1;
    }
    return true;
}

} // namespace

int RunMeshCollide(const ZpToolArgs& args)
{
    GfxOptions options;
    Vector3 from, to;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 3 || !options.NamedOnly({}) ||
        !ReadSegmentEnd(options.words[1], from) || !ReadSegmentEnd(options.words[2], to))
        return ToolUsage("mesh");
    // The name is worked out before the session opens, while relative paths still refer to the
    // user's working folder.
    const std::string name = ToolEngineName(ToolAbsolutePath(options.words[0]), ToolAbsolutePath(options.program));
    CollideSession session;
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend.empty() ? "null" : options.backend))
        return 1;
    ToolEngine::Lines().clear();
    ZP_MESH_MANAGER meshes;
    MeshEntry outside;
    const int32_t id = ToolLoadMeshFile(meshes, name, outside);
    // A file outside the program folder lives in the local entry, so its marker id, -2, must be
    // caught before the manager is asked.
    const MeshEntry* entry = id == kOutsideEntry ? &outside : meshes.GetEntry(id);
    if (!entry)
    {
        ToolEngine::PrintLines();
        return 1;
    }
    for (size_t i = 0; i < entry->parts.size(); ++i)
    {
        ZPMeshResource& resource = *entry->parts[i];
        ZPCollisionObject* collision = resource.GetCollisionObject();
        if (!collision)
        {
            std::printf("resource %zu \"%s\" no collision form\n", i, resource.name.GetText());
            continue;
        }
        // The segment's ends are given in mesh space, so whatever world matrix the form carried is
        // replaced before the test.
        collision->worldMatrix = Matrix4();
        Vector3 normal;
        const float d = collision->IntersectSegment(from, to, &normal, false, false);
        std::printf("resource %zu \"%s\" collision %u vertices %u triangles ", i, resource.name.GetText(),
                    collision->GetVertexCount(), collision->GetTriangleCount());
        // A negative distance means no hit; zero counts as a hit. The normal is printed for hits
        // alone.
        if (d < 0.0f)
            std::printf("miss\n");
        else
            std::printf("hit %.4f normal %.4f %.4f %.4f\n", double(d), double(normal.x), double(normal.y),
                        double(normal.z));
    }
    // The outside entry belongs to this function and goes with it; the manager gets back just the
    // ids it handed out.
    if (id >= 0)
        meshes.ReleaseMesh(id);
    return 0;
}
