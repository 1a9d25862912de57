// Builds mesh parts from any input on the null device. The input is a mesh
// header (vertex and triangle counts, u32 each), a u16 length, that many bytes
// of attributes ("name=value" lines) and then the geometry stream. What is
// built must hold together: vertex images of their stride, indices below the
// part's vertices, palettes within the budget; then the parts are skinned,
// played as morphs, released and uploaded again.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"
#include "mesh/zp_rc_mesh_splitter.h"

#include <cstdlib>
#include <string>

namespace fuzz_mesh_parts {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void ReadAttributes(const char* text, size_t size, ZP_ATTRIBUTES& out)
{
    std::string all(text, size);
    size_t at = 0;
    while (at < all.size())
    {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(at, end - at);
        size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0 && line.find('\0') == std::string::npos)
            out.AddString(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str());
        at = end + 1;
    }
}

void Exercise(RcMeshSplitter& part, int32_t budget, bool split)
{
    Check(part.vertices.size() == size_t(part.vertexCount) * part.stride);
    Check(part.indices.size() == size_t(part.triangleCount) * 3);
    for (uint32_t index : part.indices)
        Check(index < part.vertexCount);
    if (split)
        Check(part.palette.size() < size_t(budget));
    std::vector<Matrix4> matrices(part.palette.size() + 1);
    std::vector<float> positions(size_t(part.vertexCount) * 3);
    Check(part.SkinPositions(positions.data(), matrices.data(), uint32_t(part.palette.size() + 1), true));
    int32_t frame = -1;
    float clock = 0.0f;
    for (int step = 0; step < 3; ++step)
        AdvancePartMorph(part, frame, clock);
    Check(frame < 0 || uint32_t(frame) < part.morphFrameCount || part.morphFrameCount == 0);
    Check(part.ReleaseDeviceBuffers());
    Check(part.Upload() == !part.vertices.empty());
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics("zp_fuzz_mesh_parts", 0.04f);
    if (size < 10)
        return 0;
    size_t attributeBytes = size_t(data[8]) | size_t(data[9]) << 8;
    if (attributeBytes > size - 10)
        return 0;
    ZP_ATTRIBUTES attributes;
    ReadAttributes(reinterpret_cast<const char*>(data + 10), attributeBytes, attributes);
    const uint8_t* stream = data + 10 + attributeBytes;
    AttributeMemoryStream bytes(stream, uint32_t(size - 10 - attributeBytes));
    // The budget comes from the attributes too, so that splitting is reached.
    int32_t budget = attributes.Find("budget") >= 0 ? attributes.GetInt("budget") : 22;
    graphics.Statistics().SetInt("MaxVertexBlendMatrixIndex", budget);

    std::vector<std::unique_ptr<RcMeshSplitter>> parts;
    std::vector<MeshTextureSet> sets;
    std::vector<CString> boneNames;
    std::vector<Matrix4> boneOffsets;
    std::vector<MeshSkinVertex> skin;
    IDirect3DVertexBuffer9* normalLines = nullptr;
    MeshBuild build;
    build.attributes = &attributes;
    build.parts = &parts;
    build.stream = &bytes;
    build.header.vertexCount = U32(data);
    build.header.triangleCount = U32(data + 4);
    build.textureSets = &sets;
    build.boneNames = &boneNames;
    build.boneOffsets = &boneOffsets;
    build.skinCopy = &skin;
    build.normalLines = &normalLines;
    bool built = BuildMeshParts(build);
    bool split = attributes.GetInt("weights_on_vertex") >= 2 && attributes.GetInt("bones_num") > budget;
    if (built)
        for (auto& part : parts)
            Exercise(*part, budget, split);
    parts.clear();
    ReleaseTextureSets(sets);
    if (normalLines)
        g_graphics->ReleaseVertexBuffer(normalLines);
    graphics.EndInput();
    return 0;
}

} // namespace fuzz_mesh_parts

ZP_FUZZ_TARGET(fuzz_mesh_parts)
