#pragma once
// ZPRenderPart: the renderable-part interface of the compiled mesh
// resources. The shock wave and the sphere carry it as a second base and keep
// its defaults; deleting one of them through this interface destroys the
// whole object, since the destructor is virtual.

#include <cstdint>

class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;

// The record a part hands out; the interface's own is all zero.
struct ZPRenderPartRecord
{
    uint32_t words[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

class ZPRenderPart
{
public:
    virtual ~ZPRenderPart() = default;
    virtual bool QueryFlag() { return false; }
    virtual IDirect3DVertexBuffer9* GetVertexBuffer(uint32_t* vertexCount)
    {
        if (vertexCount)
            *vertexCount = 0;
        return nullptr;
    }
    virtual IDirect3DIndexBuffer9* GetIndexBuffer(uint32_t* triangleCount)
    {
        if (triangleCount)
            *triangleCount = 0;
        return nullptr;
    }
    virtual int32_t QueryWithArgument(void* /*argument*/) { return 0; }
    virtual int32_t QueryHandle() { return 0; }
    virtual const ZPRenderPartRecord* GetPartRecord()
    {
        static const ZPRenderPartRecord s_empty;
        return &s_empty;
    }
    virtual uint32_t GetVertexStride() { return 0; }
    virtual void BindStreams(void* /*device*/) {}
    virtual int32_t QueryState() { return 0; }
    virtual uint32_t GetElementCount() { return 0; }
};
