#pragma once
// ZPMeshPart: one drawable part of a loaded mesh, as materials see it. A
// material's Render asks the part for its buffers, declaration, texture set
// and bone layout, and the part draws through the material it is given.

#include <cstdint>

class IDirect3DDevice9;
class Matrix4;
struct ZPUID;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
class IDirect3DVertexDeclaration9;
class ZPTextureSet;
class ZPXShaderClass;
struct GeometryNodeRecord;

class ZPMeshPart
{
public:
    virtual ~ZPMeshPart() = default;

    // The vertex buffer and its vertex count; null (count 0) when the part
    // has no device buffer.
    virtual IDirect3DVertexBuffer9* GetVertexBuffer(uint32_t& vertexCount) = 0;
    // The index buffer and its triangle count; null (count 0) without one.
    virtual IDirect3DIndexBuffer9* GetIndexBuffer(uint32_t& primitiveCount) = 0;
    virtual ZPTextureSet* GetTextureSet() = 0;
    virtual IDirect3DVertexDeclaration9* GetVertexDeclaration() = 0;
    virtual uint32_t GetVertexStride() = 0;
    // Binds streams 1..n (stride 8 each) and one further stream (stride 24).
    virtual void BindExtraStreams(IDirect3DDevice9* device) = 0;
    // 0..4.
    virtual uint32_t GetBonesPerVertex() = 0;
    virtual uint32_t GetBonePaletteSize() = 0;
    // The palette posed by the skeleton object the id names: for each of the
    // first `capacity` palette bones, transpose(bind matrix x the bone's
    // current matrix) into out. The count written; 0 for a part without a
    // palette or an id that names no skeleton.
    virtual uint32_t PoseBonePalette(const ZPUID& /*skeleton*/, Matrix4* /*out*/, uint32_t /*capacity*/) { return 0; }
    // The technique the part is drawn with when nobody names one; -1 none.
    virtual int32_t GetDefaultTechnique() = 0;
    // Draws the part through the material's Render with the draw record; a
    // null material draws the part's plain geometry.
    virtual void Draw(ZPXShaderClass* material, GeometryNodeRecord* record) = 0;
};
