#pragma once
// ZPWater: the sculpted terrain's simple water mesh. The terrain samples its
// height at every grid corner and hands the samples over; the corners at or
// below the water level become vertices, and every cell whose four corners
// are wet becomes two triangles. Never written to scene files.

#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <vector>

class ShaderProgram;

// The water interface the terrain builds through.
class ZPIWater : public PlainSceneObject
{
public:
    using PlainSceneObject::PlainSceneObject;
    // (columns, rows, heights, level): heights hold columns + 1 runs of
    // rows + 1 samples; false for a null array.
    virtual bool Build(uint32_t columns, uint32_t rows, const float* heights, float level) = 0;
};

// The mesh of a height grid: positions (x = column, height, z = row) of the
// wet samples and three indices per triangle into them.
struct TerrainWaterMesh
{
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    uint32_t VertexCount() const { return uint32_t(positions.size() / 3); }
    uint32_t TriangleCount() const { return uint32_t(indices.size() / 3); }
};
bool BuildTerrainWaterMesh(uint32_t columns, uint32_t rows, const float* heights, float level,
                           TerrainWaterMesh& out);

class ZPWater : public ZPIWater
{
public:
    explicit ZPWater(ZP_GEOMETRY* owner);
    ~ZPWater() override;

    const char* GetClassName() override { return "ZPWater"; }
    void Render() override;
    bool IntersectsObb(const OrientedBox& box) override;
    OrientedBox* GetBoundingBox() override { return &m_box; }
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    bool Build(uint32_t columns, uint32_t rows, const float* heights, float level) override;

    // The shaders the terrain chooses for drawing.
    void SetShaders(ShaderProgram* vertexShader, ShaderProgram* pixelShader);
    uint32_t GetVertexCount() const { return m_vertexCount; }
    uint32_t GetTriangleCount() const { return m_triangleCount; }
    // 16 or 32: the width of the index buffer made by the last Build.
    uint32_t GetIndexBits() const { return m_indexBits; }

private:
    void ReleaseBuffers();

    IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_indexBuffer = nullptr;
    ShaderProgram* m_vertexShader = nullptr;
    ShaderProgram* m_pixelShader = nullptr;
    OrientedBox m_box;
    uint32_t m_triangleCount = 0;
    uint32_t m_vertexCount = 0;
    uint32_t m_indexBits = 0;
};
