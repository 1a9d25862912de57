/*
 * Works out how many bytes a vertex takes in one stream of a Direct3D 9 declaration: the furthest
 * end of an element there, so the order of elements does not matter and gaps before the last one
 * count.
 */
#include "platform/d3dx9/d3dx9.h"

namespace {
constexpr WORD kEndStream = 0xff;

UINT DeclTypeBytes(BYTE type)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2:
        return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    default:
        return 0;
    }
}
}  // namespace

UINT D3DXGetDeclVertexSize(const D3DVERTEXELEMENT9* declaration, DWORD stream)
{
    if (declaration == nullptr)
        return 0;
    UINT size = 0;
    // A declaration holds at most MAXD3DDECLLENGTH elements, its end included.
    for (UINT i = 0; i < MAXD3DDECLLENGTH && declaration[i].Stream != kEndStream; ++i)
    {
        const D3DVERTEXELEMENT9& e = declaration[i];
        if (e.Stream != stream)
            continue;
        // FLOAT3 at offset 0 ends at 12 and FLOAT2 at offset 12 ends at 20, which gives 20; an
        // unlisted type adds no bytes.
        UINT end = UINT(e.Offset) + DeclTypeBytes(e.Type);
        if (end > size)
            size = end;
    }
    return size;
}
