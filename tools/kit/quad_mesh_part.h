#pragma once
// A quad as a mesh part for drawing through a material class, shared by the
// material tests, zptool's material verb and the material benchmarks: four
// 36-byte vertices (position, normal, colour, uv), an optional index buffer
// of two triangles, a chosen bone layout whose palette poses bone i as a move
// by (i + 1, 0, 0), and a draw record whose draw value is chosen.

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "Headers/zpx_shaderclass.h"
#include "kernel/math/zp_matrix.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <cstring>

class QuadMeshPart : public ZPMeshPart
{
public:
    QuadMeshPart(IDirect3DDevice9* device, bool indexed)
    {
        device->CreateVertexBuffer(4 * 36, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr);
        if (indexed)
            device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END(),
        };
        device->CreateVertexDeclaration(elements, &declaration);
    }
    ~QuadMeshPart() override
    {
        if (vertices)
            vertices->Release();
        if (indices)
            indices->Release();
        if (declaration)
            declaration->Release();
    }
    QuadMeshPart(const QuadMeshPart&) = delete;
    QuadMeshPart& operator=(const QuadMeshPart&) = delete;

    // Writes the unit quad in the xz plane facing up, white, uv = its corner,
    // and its two triangles.
    void FillUnitQuad()
    {
        void* bytes = nullptr;
        if (vertices && SUCCEEDED(vertices->Lock(0, 0, &bytes, 0)))
        {
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            float* v = static_cast<float*>(bytes);
            for (const auto& c : corners)
            {
                const float vertex[9] = {c[0], 0.0f, c[1], 0.0f, 1.0f, 0.0f, 0.0f, c[0], c[1]};
                std::memcpy(v, vertex, sizeof vertex);
                const uint32_t white = 0xFFFFFFFFu;
                std::memcpy(v + 6, &white, 4);
                v += 9;
            }
            vertices->Unlock();
        }
        if (indices && SUCCEEDED(indices->Lock(0, 0, &bytes, 0)))
        {
            const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
            std::memcpy(bytes, quad, sizeof quad);
            indices->Unlock();
        }
    }

    IDirect3DVertexBuffer9* GetVertexBuffer(uint32_t& count) override
    {
        count = vertices ? 4 : 0;
        return vertices;
    }
    IDirect3DIndexBuffer9* GetIndexBuffer(uint32_t& count) override
    {
        count = indices ? 2 : 0;
        return indices;
    }
    ZPTextureSet* GetTextureSet() override { return nullptr; }
    IDirect3DVertexDeclaration9* GetVertexDeclaration() override { return declaration; }
    uint32_t GetVertexStride() override { return 36; }
    void BindExtraStreams(IDirect3DDevice9*) override { ++extraBinds; }
    uint32_t GetBonesPerVertex() override { return bonesPerVertex; }
    uint32_t GetBonePaletteSize() override { return paletteSize; }
    // Bone i posed as a translation by (i + 1, 0, 0), handed out transposed.
    uint32_t PoseBonePalette(const ZPUID&, Matrix4* out, uint32_t capacity) override
    {
        const uint32_t count = capacity < paletteSize ? capacity : paletteSize;
        for (uint32_t i = 0; i < count; ++i)
        {
            out[i] = Matrix4();
            out[i].m[12] = float(i + 1);
            MatrixTranspose(out[i]);
        }
        return count;
    }
    int32_t GetDefaultTechnique() override { return -1; }
    void Draw(ZPXShaderClass* material, GeometryNodeRecord* record) override { material->Render(this, record); }

    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    int32_t extraBinds = 0;
    uint32_t bonesPerVertex = 0;
    uint32_t paletteSize = 1;
};

// A draw record whose draw value (the owning object's alpha) is chosen.
struct AlphaDrawRecord : GeometryNodeRecord
{
    float alpha = 1.0f;
    float GetDrawValue() override { return alpha; }
};
