#pragma once
// Mesh parts under test: the graphics service on the null back end in the
// sample program folder, and a small writer of mesh geometry streams (the
// attributes and the bytes that follow a mesh header) for the builders.

#include "files/zp_io_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_rc_mesh_splitter.h"
#include "script/zp_compiler.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mesh_test {

// One vertex of the geometry stream.
struct StreamVertex
{
    float position[3] = {};
    float normal[3] = {0.0f, 0.0f, -2.0f};
    uint32_t colour = 0xFF808080u;
    float uv[2] = {};
    float weights[3] = {};
    uint8_t bones[4] = {};
};

// A mesh header, its attributes and its geometry stream.
class MeshStream
{
public:
    // weights: 0 (40-byte records, also one weight on one bone), 1 or 2
    // (46), 3 (51), 4 (56).
    explicit MeshStream(uint32_t recordWeights = 0) : m_recordWeights(recordWeights) {}

    MeshStream& Attribute(const std::string& name, const std::string& value);
    MeshStream& Vertex(const StreamVertex& v);
    MeshStream& Triangle(uint32_t a, uint32_t b, uint32_t c);
    MeshStream& Floats(const std::vector<float>& values);
    // A bone record: byte count, name bytes with their zero, offset matrix.
    MeshStream& Bone(const std::string& name, float translateX = 0.0f);
    MeshStream& BoneRecord(uint32_t byteCount, const std::string& bytes);
    MeshStream& Bytes(const std::vector<uint8_t>& bytes);

    // The header counts; by default those of the vertices and triangles given.
    MeshRecord header;
    bool headerGiven = false;
    ZP_ATTRIBUTES attributes;
    std::vector<uint8_t> bytes;

    uint32_t VertexCount() const { return m_vertices; }
    uint32_t TriangleCount() const { return m_triangles; }

private:
    uint32_t m_recordWeights;
    uint32_t m_vertices = 0;
    uint32_t m_triangles = 0;
};

// What one BuildMeshParts call made.
struct BuiltParts
{
    bool ok = false;
    std::vector<std::unique_ptr<RcMeshSplitter>> parts;
    std::vector<MeshTextureSet> textureSets;
    std::vector<CString> boneNames;
    std::vector<Matrix4> boneOffsets;
    std::vector<MeshSkinVertex> skinCopy;
    IDirect3DVertexBuffer9* normalLines = nullptr;

    ~BuiltParts();
    RcMeshSplitter& Part(size_t i) { return *parts.at(i); }
};

// The service with its streamed index ring watched: every flushed chunk's
// indices, in order.
class CaptureGraphics : public ZP_GRAPHICS
{
public:
    uint32_t* LockIndexStream(uint32_t triangles) override;
    void FlushIndexStream(uint32_t vertexCount) override;
    std::vector<std::vector<uint32_t>> chunks;

private:
    std::vector<uint32_t> m_room;
    uint32_t* m_real = nullptr;
};

class MeshPartTest : public ::testing::Test
{
protected:
    MeshPartTest();
    ~MeshPartTest() override;

    // Starts the graphics service on the null back end; false when it cannot.
    bool Start();
    // Runs the whole build over the stream.
    void Build(MeshStream& stream, BuiltParts& out);
    // The bone budget of the kernel's attribute list.
    void SetBudget(int32_t budget) { attributes.SetInt("MaxVertexBlendMatrixIndex", budget); }
    // Draw calls and primitives the device accepted so far.
    unsigned DrawCalls();

    ZP_COMPILER compiler;
    // The kernel's own id table is the registry objects resolve through.
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    ZP_ATTRIBUTES attributes;
    ZP_IO_SERVICE files;
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    LogCapture log;
    std::unique_ptr<CaptureGraphics> graphics;
};

// Float i of vertex v of a part's memory image.
float VertexFloat(const RcMeshSplitter& part, uint32_t v, uint32_t offset);

} // namespace mesh_test
