/*
 * Builds mesh geometry byte by byte, runs it through BuildMeshParts and lets tests inspect the
 * result. Stream calls append in call order, so a test must make them in the order the reader
 * expects. The fixture starts graphics on the null back end, and the index stream overrides keep a
 * copy of each flushed chunk. Start has to succeed before DrawCalls, which goes through the
 * graphics device.
 */
#include "mesh/mesh_part_test_support.h"

#include "platform/d3d9/null/d3d9_null.h"
#include "support/screen_variables.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cstring>

namespace mesh_test {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Low byte goes first: 0xFF808080 is stored as 80 80 80 FF.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

} // namespace

MeshStream& MeshStream::Attribute(const std::string& name, const std::string& value)
{
    attributes.AddString(name.c_str(), value.c_str());
    return *this;
}

MeshStream& MeshStream::Vertex(const StreamVertex& v)
{
    PutU32(bytes, 0);
    for (float f : v.position)
        PutFloat(bytes, f);
    for (float f : v.normal)
        PutFloat(bytes, f);
    PutU32(bytes, v.colour);
    PutFloat(bytes, v.uv[0]);
    PutFloat(bytes, v.uv[1]);
    // Above two weights, one float fewer than the bone bytes is stored. Three weights add 2 floats
    // and 3 bytes, 11 on top of the 40-byte base; one weight is laid out like two.
    uint32_t floats = m_recordWeights == 0 ? 0 : m_recordWeights <= 2 ? 1 : m_recordWeights - 1;
    uint32_t boneBytes = m_recordWeights == 0 ? 0 : m_recordWeights <= 2 ? 2 : m_recordWeights;
    for (uint32_t i = 0; i < floats; ++i)
        PutFloat(bytes, v.weights[i]);
    for (uint32_t i = 0; i < boneBytes; ++i)
        bytes.push_back(v.bones[i]);
    ++m_vertices;
    return *this;
}

MeshStream& MeshStream::Triangle(uint32_t a, uint32_t b, uint32_t c)
{
    PutU32(bytes, a);
    PutU32(bytes, b);
    PutU32(bytes, c);
    ++m_triangles;
    return *this;
}

MeshStream& MeshStream::Floats(const std::vector<float>& values)
{
    for (float f : values)
        PutFloat(bytes, f);
    return *this;
}

MeshStream& MeshStream::Bone(const std::string& name, float translateX)
{
    // The count includes the terminating zero, so "Arm" is written with 4.
    BoneRecord(uint32_t(name.size() + 1), name + std::string(1, '\0'));
    return Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, translateX, 0, 0, 1});
}

MeshStream& MeshStream::BoneRecord(uint32_t byteCount, const std::string& text)
{
    // The count is written as given, not checked against the text, so a test can make the two
    // disagree.
    PutU32(bytes, byteCount);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

MeshStream& MeshStream::Bytes(const std::vector<uint8_t>& more)
{
    // Raw bytes leave the vertex and triangle counts unchanged.
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}

uint32_t* CaptureGraphics::LockIndexStream(uint32_t triangles)
{
    m_real = ZP_GRAPHICS::LockIndexStream(triangles);
    if (!m_real)
        return nullptr;
    // The caller writes into this copy; an index it never sets stays 0xFFFFFFFF and shows up in
    // the chunk.
    m_room.assign(size_t(triangles) * 3, 0xFFFFFFFFu);
    return m_room.data();
}

void CaptureGraphics::FlushIndexStream(uint32_t vertexCount)
{
    chunks.push_back(m_room);
    // The real stream must receive the indices before the base class flushes it.
    std::memcpy(m_real, m_room.data(), m_room.size() * 4);
    ZP_GRAPHICS::FlushIndexStream(vertexCount);
}

BuiltParts::~BuiltParts()
{
    // Parts go before the buffer; releasing that needs the graphics service still alive.
    parts.clear();
    if (normalLines && g_graphics)
        g_graphics->ReleaseVertexBuffer(normalLines);
}

MeshPartTest::MeshPartTest() : files((SourceDir() + "/data").c_str())
{
    kernel.SetMemoryStatistics(&attributes);
    CreateSmallScreenVariables(kernel);
}

MeshPartTest::~MeshPartTest()
{
    graphics.reset();
    // The attribute list is destroyed before the kernel, being declared after it, so the kernel
    // must drop its pointer here.
    kernel.SetMemoryStatistics(nullptr);
}

bool MeshPartTest::Start()
{
    if (!SetD3DBackend("null"))
        return false;
    graphics = std::make_unique<CaptureGraphics>();
    WorkingFolder program(SourceDir() + "/data");
    if (!program.Ok() || !graphics->Init())
        return false;
    // The service's own bone budget; the tests choose theirs.
    SetBudget(22);
    return g_graphics == graphics.get();
}

void MeshPartTest::Build(MeshStream& stream, BuiltParts& out)
{
    AttributeMemoryStream bytes(stream.bytes.data(), uint32_t(stream.bytes.size()));
    MeshBuild build;
    build.attributes = &stream.attributes;
    build.parts = &out.parts;
    build.stream = &bytes;
    build.header = stream.header;
    // Only the two counts are replaced; other header fields pass through.
    if (!stream.headerGiven)
    {
        build.header.vertexCount = stream.VertexCount();
        build.header.triangleCount = stream.TriangleCount();
    }
    build.textureSets = &out.textureSets;
    build.boneNames = &out.boneNames;
    build.boneOffsets = &out.boneOffsets;
    build.skinCopy = &out.skinCopy;
    build.normalLines = &out.normalLines;
    out.ok = BuildMeshParts(build);
}

unsigned MeshPartTest::DrawCalls()
{
    NullD3DControls* controls = GetNullD3DControls(graphics->GetDevice());
    return controls ? controls->DrawCalls() : 0;
}

float VertexFloat(const RcMeshSplitter& part, uint32_t v, uint32_t offset)
{
    float f = 0.0f;
    // The offset is in bytes: vertex 2, stride 40, offset 4 reads bytes 84 to 87. Copying avoids
    // any alignment demand.
    std::memcpy(&f, part.vertices.data() + size_t(v) * part.stride + offset, 4);
    return f;
}

} // namespace mesh_test
