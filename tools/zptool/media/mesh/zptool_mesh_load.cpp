/*
 * Turns a mesh path into the name the engine knows it by, loads the file and prints what it holds,
 * or runs a list of loads and releases on one manager. A file inside the program folder gets a
 * relative name and goes through the manager, while one outside keeps its absolute path and is
 * read into an entry the caller owns. The leading slash alone tells the two apart later on. Paths
 * must be resolved before the session opens, and the session must outlive the manager, which the
 * order of the locals ensures.
 */
#include "zptool_mesh_load.h"

#include "gfx/zptool_gfx_options.h"
#include "zptool_engine.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_mesh_manager.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

class MeshLoadSession : public ToolEngine
{
public:
    MeshLoadSession() : ToolEngine("mesh") {}
    ~MeshLoadSession() override { Close(); }

    bool Open(const GfxOptions& options)
    {
        return OpenGfxKernel(*this, options) && OpenService(options.backend.empty() ? "null" : options.backend);
    }
};

void PrintEntry(const MeshEntry& entry)
{
    for (size_t i = 0; i < entry.parts.size(); ++i)
    {
        ZPMeshResource& part = *entry.parts[i];
        uint32_t triangles = 0;
        // Indices are counted as a triangle list, three per triangle.
        for (int32_t p = 0; p < part.GetPartCount(); ++p)
            triangles += uint32_t(part.GetPartIndexCount(p) / 3);
        std::printf("resource %zu \"%s\" kind %d parts %d triangles %u technique \"%s\" radius %g\n", i,
                    part.name.GetText(), part.GetKind(), part.GetPartCount(), triangles, part.techniqueName.GetText(),
                    double(part.record.Radius()));
    }
    for (size_t i = 0; i < entry.nodes.size(); ++i)
    {
        const MeshNode& node = *entry.nodes[i];
        std::printf("node %zu \"%s\" parent \"%s\" position %g %g %g\n", i, node.name.GetText(),
                    node.parentName.GetText(), double(node.position.x), double(node.position.y),
                    double(node.position.z));
    }
    for (size_t i = 0; i < entry.hulls.size(); ++i)
        std::printf("hull %zu points %zu\n", i, entry.hulls[i]->points.size());
    for (size_t i = 0; i < entry.cameraTracks.size(); ++i)
        std::printf("camtrack %zu keys %zu\n", i, entry.cameraTracks[i]->keys.size());
    for (size_t i = 0; i < entry.namedRecords.size(); ++i)
        std::printf("record %zu \"%s\"\n", i, entry.namedRecords[i]->name.GetText());
}

} // namespace

std::string ToolAbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char here[4096];
    // If the working folder can't be read, the path comes back as given. Dots and links are left
    // in place; ToolEngineName resolves them.
    return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

std::string ToolEngineName(const std::string& absolute, const std::string& program)
{
    char resolvedFile[PATH_MAX], resolvedProgram[PATH_MAX];
    // realpath fails for a file that doesn't exist, so a missing file keeps its absolute path and
    // is then treated as one outside the program folder.
    if (!realpath(absolute.c_str(), resolvedFile) || !realpath(program.c_str(), resolvedProgram))
        return absolute;
    // The slash added to the root keeps "/game2/a.x" from matching "/game". With that root,
    // "/game/mesh/a.x" loses its first six characters and becomes "mesh\a.x".
    const std::string file = resolvedFile, root = std::string(resolvedProgram) + "/";
    if (file.compare(0, root.size(), root) != 0)
        return absolute;
    std::string name = file.substr(root.size());
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

int32_t ToolLoadMeshFile(ZP_MESH_MANAGER& meshes, const std::string& name, MeshEntry& outside)
{
    if (name.empty() || name[0] != '/')
        return meshes.LoadMeshFile(name.c_str(), nullptr, false);
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(name, bytes))
        return -1;
    outside.fileName = name.c_str();
    // The manager's own offset switch is passed on, so an outside file is read under the same
    // setting the manager holds.
    return ReadMeshFile(outside, bytes.data(), uint32_t(bytes.size()), name.c_str(), false,
                        meshes.offsetMeshSwitch != 0)
               ? kOutsideEntry
               : -1;
}

int RunMeshInfo(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({}))
        return ToolUsage("mesh");
    const std::string name = ToolEngineName(ToolAbsolutePath(options.words[0]), ToolAbsolutePath(options.program));
    MeshLoadSession session;
    if (!session.Open(options))
        return 1;
    ToolEngine::Lines().clear();
    ZP_MESH_MANAGER meshes;
    MeshEntry outside;
    const int32_t id = ToolLoadMeshFile(meshes, name, outside);
    const MeshEntry* entry = id == kOutsideEntry ? &outside : meshes.GetEntry(id);
    if (!entry)
    {
        ToolEngine::PrintLines();
        return 1;
    }
    PrintEntry(*entry);
    meshes.ReleaseMesh(id);
    return 0;
}

int RunMeshLoad(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.empty() || !options.NamedOnly({}))
        return ToolUsage("mesh");
    MeshLoadSession session;
    if (!session.Open(options))
        return 1;
    // One manager serves the whole list, so a release can name an id that an earlier word loaded.
    ZP_MESH_MANAGER meshes;
    for (const std::string& op : options.words)
    {
        ToolEngine::Lines().clear();
        if (op.rfind("release:", 0) == 0)
        {
            char* end = nullptr;
            const long id = std::strtol(op.c_str() + 8, &end, 10);
            // Requires at least one digit and nothing after the number: "release:" and
            // "release:3x" both end the command, and the words after them are not run.
            if (end == op.c_str() + 8 || *end)
                return ToolFail("bad mesh id in '%s'", op.c_str());
            meshes.ReleaseMesh(int32_t(id));
            std::printf("release %ld\n", id);
            continue;
        }
        const bool unique = op.rfind("unique:", 0) == 0;
        const std::string name = unique ? op.substr(7) : op;
        int32_t references = 0;
        // The word goes to the manager as typed, without ToolEngineName. A failed load is printed
        // with its negative id and zero references, and the list carries on.
        const int32_t id = meshes.LoadMeshFile(name.c_str(), &references, unique);
        ToolEngine::PrintLines();
        std::printf("load %s id %d refs %d\n", name.c_str(), id, id < 0 ? 0 : references);
    }
    return 0;
}
