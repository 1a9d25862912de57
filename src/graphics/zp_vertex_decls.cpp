/*
 * Turns small flag sets into Direct3D 9 vertex layouts and wraps the declaration object made from
 * such a layout. An id picks a flag set from a table; the same flags then give the element list
 * with its stride, the shader defines and the vertex program path, so these agree only when fed
 * the same flags. ZPVertexDecl takes an element list, creates the declaration on the graphics
 * service's device, and must have succeeded in that before Apply or GetElements has an effect.
 */
#include "graphics/zp_vertex_decls.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

namespace {

// Indexed by id, so order matters. For example, id 3 holds 29 = 16 + 8 + 4 + 1: transformed, color
// and both texture sets.
const uint32_t kStandardFlags[STANDARD_VERTEX_DECLS] = {5, 9, 13, 29, 0, 4, 8, 24, 12, 6, 14};

D3DVERTEXELEMENT9 Element(WORD offset, BYTE type, BYTE usage, BYTE usageIndex)
{
    return D3DVERTEXELEMENT9{0, offset, type, BYTE(D3DDECLMETHOD_DEFAULT), usage, usageIndex};
}

} // namespace

uint32_t StandardVertexDeclFlags(int32_t id)
{
    // Id 4 also yields 0 (position only), so 0 does not tell a caller that the id was out of
    // range.
    return id >= 0 && id < STANDARD_VERTEX_DECLS ? kStandardFlags[id] : 0;
}

// Offsets accumulate in element order: flags 14 give 12 + 12 + 4 + 8 = 36 bytes of stride and 5
// elements with the end marker.
uint32_t BuildVertexElements(uint32_t flags, D3DVERTEXELEMENT9* elements, uint32_t& stride)
{
    uint32_t count = 0;
    WORD offset = 0;
    if (flags & VERTEX_DECL_TRANSFORMED)
    {
        elements[count++] = Element(offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
        offset += 16;
    }
    else
    {
        elements[count++] = Element(offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        offset += 12;
    }
    if (flags & VERTEX_DECL_NORMAL)
    {
        elements[count++] = Element(offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
        offset += 12;
    }
    if (flags & VERTEX_DECL_COLOR)
    {
        elements[count++] = Element(offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
        offset += 4;
    }
    if (flags & VERTEX_DECL_TEXTURE)
    {
        elements[count++] = Element(offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
        offset += 8;
    }
    if (flags & VERTEX_DECL_TEXTURE2)
    {
        elements[count++] = Element(offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1);
        offset += 8;
    }
    elements[count++] = D3DDECL_END();
    stride = offset;
    return count;
}

std::string StandardVertexDeclDefines(uint32_t flags)
{
    std::string defines;
    if (!(flags & VERTEX_DECL_TRANSFORMED) && (flags & VERTEX_DECL_NORMAL))
        defines += ",NORMAL";
    if (flags & VERTEX_DECL_COLOR)
        defines += ",COLOR";
    if (flags & VERTEX_DECL_TEXTURE)
        defines += ",TEXTURE";
    if (flags & VERTEX_DECL_TEXTURE2)
        defines += ",TEXTURE2";
    // Drops the leading comma; the empty case is split off because substr(1) on an empty string
    // throws.
    return defines.empty() ? defines : defines.substr(1);
}

const char* StandardVertexDeclSource(uint32_t flags)
{
    return (flags & VERTEX_DECL_TRANSFORMED) ? "system\\shaders\\TransformedVS.fx" : "system\\shaders\\DirectVS.fx";
}

void ZPVertexDecl::Create(const D3DVERTEXELEMENT9* elements)
{
    // The old declaration goes first, so a null list or a failed creation leaves none.
    Release();
    if (!elements)
        return;
    m_device = g_graphics ? g_graphics->GetDevice() : nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (!m_device || FAILED(m_device->CreateVertexDeclaration(elements, &declaration)) || !declaration)
    {
        LogError("error create vertex declaration");
        return;
    }
    m_declaration = declaration;
}

void ZPVertexDecl::Apply()
{
    if (m_device && m_declaration)
        m_device->SetVertexDeclaration(m_declaration);
}

void ZPVertexDecl::Release()
{
    if (m_device && m_declaration)
    {
        m_declaration->Release();
        m_declaration = nullptr;
        m_device = nullptr;
    }
}

bool ZPVertexDecl::GetElements(D3DVERTEXELEMENT9* elements, uint32_t& count)
{
    if (!m_device || !m_declaration)
        return false;
    UINT total = 0;
    // A null array asks only for the number of elements; count stays unchanged on failure.
    if (FAILED(m_declaration->GetDeclaration(nullptr, &total)) || total > count || !elements)
        return false;
    if (FAILED(m_declaration->GetDeclaration(elements, &total)))
        return false;
    count = total;
    return true;
}
