#pragma once
// Vertex declarations and the service's shared geometry resources: the
// holder of one Direct3D vertex declaration (ZPVertexDecl), the eleven
// standard declarations with the vertex program of each, the pool of dynamic
// vertex buffers for text and the ring of 32-bit indices for streamed
// triangle lists.

#include "kernel/zp_array.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <string>

class ShaderProgram;

class ZPVertexDecl
{
public:
    ZPVertexDecl() = default;
    ~ZPVertexDecl() { Release(); }
    ZPVertexDecl(const ZPVertexDecl&) = delete;
    ZPVertexDecl& operator=(const ZPVertexDecl&) = delete;

    // Makes the declaration on the service's device; logs "error create
    // vertex declaration" when there is no device or it refuses the list.
    void Create(const D3DVERTEXELEMENT9* elements);
    void Apply();
    void Release();
    // Lets go of the declaration without releasing it, for a holder that
    // outlives the device that made it.
    void Forget()
    {
        m_declaration = nullptr;
        m_device = nullptr;
    }
    // count: in, room in elements; out, elements written (end marker
    // included). False when there is no declaration or the device refuses.
    bool GetElements(D3DVERTEXELEMENT9* elements, uint32_t& count);
    IDirect3DVertexDeclaration9* GetDeclaration() const { return m_declaration; }

private:
    IDirect3DVertexDeclaration9* m_declaration = nullptr;
    IDirect3DDevice9* m_device = nullptr;
};

// The standard declarations: ids 0 to 10.
constexpr int32_t STANDARD_VERTEX_DECLS = 11;
// Flag bits of a standard declaration.
constexpr uint32_t VERTEX_DECL_TRANSFORMED = 1;
constexpr uint32_t VERTEX_DECL_NORMAL = 2;
constexpr uint32_t VERTEX_DECL_COLOR = 4;
constexpr uint32_t VERTEX_DECL_TEXTURE = 8;
constexpr uint32_t VERTEX_DECL_TEXTURE2 = 16;

// The flags of a standard declaration id, 0 outside 0..10.
uint32_t StandardVertexDeclFlags(int32_t id);
// Elements of a flag set (end marker included) and the vertex stride; at
// most 6 elements.
uint32_t BuildVertexElements(uint32_t flags, D3DVERTEXELEMENT9* elements, uint32_t& stride);
// "NORMAL,COLOR,TEXTURE,TEXTURE2" for the bits present (NORMAL only for
// untransformed declarations).
std::string StandardVertexDeclDefines(uint32_t flags);
// The vertex program source of a flag set.
const char* StandardVertexDeclSource(uint32_t flags);

// One text buffer of the font-buffer pool.
struct FontBufferSlot
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    uint32_t capacity = 256;
    uint32_t used = 0;
    uint8_t free = 0;
};
// 256 characters x 6 vertices x 28 bytes.
constexpr uint32_t FONT_BUFFER_CHARACTERS = 256;
constexpr uint32_t FONT_BUFFER_BYTES = 43008;

// The index stream: 49152 32-bit indices.
constexpr uint32_t INDEX_STREAM_BYTES = 196608;
constexpr uint32_t INDEX_STREAM_INDICES = INDEX_STREAM_BYTES / 4;
constexpr uint32_t INDEX_STREAM_MAX_TRIANGLES = INDEX_STREAM_INDICES / 3;

// What the graphics service keeps for buffers and declarations.
struct GraphicsBufferState
{
    CDynamicArray<FontBufferSlot> fontBuffers;
    IDirect3DIndexBuffer9* indexStream = nullptr;
    uint32_t position = 0;
    uint32_t pending = 0;
    ZPVertexDecl decls[STANDARD_VERTEX_DECLS];
    ShaderProgram* declPrograms[STANDARD_VERTEX_DECLS] = {};
};
