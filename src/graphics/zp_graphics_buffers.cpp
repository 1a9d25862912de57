// Vertex and index buffers of the graphics service with their byte count, the
// font-buffer pool, the index stream and the standard vertex declarations.

#include "graphics/zp_graphics.h"
#include "graphics/zp_graphics_shaders.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

namespace {

// Hands a buffer the device made to the caller and counts its bytes; a
// success without a buffer is a failed call.
template <class Buffer>
HRESULT TakeMadeBuffer(HRESULT result, Buffer* made, Buffer*& buffer, uint32_t length)
{
    if (SUCCEEDED(result) && made)
    {
        // The caller's pointer and the byte count change only here, so a failed call leaves both
        // as they were.
        buffer = made;
        g_d3dBufferBytes += length;
    }
    else if (SUCCEEDED(result))
        result = D3DERR_INVALIDCALL;
    return result;
}

// Releases a buffer and takes its bytes off the count, which never wraps: a
// release takes at most what it holds.
template <class Desc, class Buffer>
void ReleaseCountedBuffer(Buffer*& buffer)
{
    if (!buffer)
        return;
    Desc desc{};
    // With 100 bytes counted and a buffer of 400, only 100 are taken off and the count ends at 0
    // instead of wrapping to a huge value.
    if (SUCCEEDED(buffer->GetDesc(&desc)))
        g_d3dBufferBytes -= desc.Size < g_d3dBufferBytes ? desc.Size : g_d3dBufferBytes;
    buffer->Release();
    buffer = nullptr;
}

} // namespace

HRESULT ZP_GRAPHICS::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                        IDirect3DVertexBuffer9*& buffer, const char*, int32_t)
{
    // The old buffer goes before the device is even tested, so it is lost when the creation fails.
    // The caller must pass null or a buffer it owns; an uninitialised pointer would be released
    // here.
    if (buffer)
        ReleaseVertexBuffer(buffer);
    if (!m_device)
        return HRESULT(-1);
    IDirect3DVertexBuffer9* made = nullptr;
    HRESULT result = m_device->CreateVertexBuffer(length, usage, fvf, pool, &made, nullptr);
    return TakeMadeBuffer(result, made, buffer, length);
}

HRESULT ZP_GRAPHICS::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DIndexBuffer9*& buffer, const char*, int32_t)
{
    // Unlike CreateVertexBuffer, this does not release what the caller's pointer holds. A caller
    // that reuses a pointer has to release it first, as CreateIndexStream does.
    if (!m_device)
        return HRESULT(-1);
    IDirect3DIndexBuffer9* made = nullptr;
    HRESULT result = m_device->CreateIndexBuffer(length, usage, format, pool, &made, nullptr);
    return TakeMadeBuffer(result, made, buffer, length);
}

void ZP_GRAPHICS::ReleaseVertexBuffer(IDirect3DVertexBuffer9*& buffer)
{
    ReleaseCountedBuffer<D3DVERTEXBUFFER_DESC>(buffer);
}

void ZP_GRAPHICS::ReleaseIndexBuffer(IDirect3DIndexBuffer9*& buffer)
{
    ReleaseCountedBuffer<D3DINDEXBUFFER_DESC>(buffer);
}

// ---------------------------------------------------------------------------
// Font buffers

int32_t ZP_GRAPHICS::NewFontBuffer()
{
    // The first free slot is handed out again together with the vertex buffer it already has, so
    // the device is asked for a new one only when no slot is free.
    CDynamicArray<FontBufferSlot>& pool = m_shaderState->buffers.fontBuffers;
    for (uint32_t i = 0; i < pool.GetCount(); ++i)
        if (pool[i].free)
        {
            pool[i].free = 0;
            pool[i].used = 0;
            return int32_t(i);
        }
    // The handle is the slot's position in the pool, which is why single slots are only marked
    // free and never removed: removal would shift the handles behind them.
    uint32_t index = pool.GetCount();
    pool.AddNew() = FontBufferSlot{};
    IDirect3DVertexBuffer9* buffer = nullptr;
    HRESULT result = CreateVertexBuffer(FONT_BUFFER_BYTES, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                        D3DPOOL_DEFAULT, buffer, __FILE__, __LINE__);
    if (FAILED(result))
    {
        LogError("ZP_GRAPHICS::NewFontBuffer - CreateVertexBuffer failed.");
        return -1;
    }
    pool[index].buffer = buffer;
    return int32_t(index);
}

void ZP_GRAPHICS::ReleaseFontBuffer(int32_t handle)
{
    FontBufferSlot* slot = GetFontBufferSlot(handle);
    if (!slot)
        return;
    // The vertex buffer stays in the slot for the next NewFontBuffer; only ReleaseFontBuffers
    // gives the buffers back.
    slot->free = 1;
    slot->used = 0;
}

FontBufferSlot* ZP_GRAPHICS::GetFontBufferSlot(int32_t handle)
{
    CDynamicArray<FontBufferSlot>& pool = m_shaderState->buffers.fontBuffers;
    // The sign is tested before the cast, so the -1 of a failed NewFontBuffer gives null rather
    // than a huge index.
    return handle >= 0 && uint32_t(handle) < pool.GetCount() ? &pool[uint32_t(handle)] : nullptr;
}

void ZP_GRAPHICS::ReleaseFontBuffers()
{
    CDynamicArray<FontBufferSlot>& pool = m_shaderState->buffers.fontBuffers;
    // These buffers live in the default pool, which Direct3D 9 requires to be released before a
    // device reset. Every handle given out earlier is void once the pool is emptied.
    for (FontBufferSlot& slot : pool)
        ReleaseVertexBuffer(slot.buffer);
    pool.RemoveAll();
}

// ---------------------------------------------------------------------------
// Index stream

bool ZP_GRAPHICS::CreateIndexStream()
{
    GraphicsBufferState& state = m_shaderState->buffers;
    // Needed because CreateIndexBuffer would overwrite the pointer and lose the old buffer.
    ReleaseIndexBuffer(state.indexStream);
    if (FAILED(CreateIndexBuffer(INDEX_STREAM_BYTES, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX32,
                                 D3DPOOL_DEFAULT, state.indexStream, __FILE__, __LINE__)))
        return false;
    state.position = 0;
    state.pending = 0;
    return true;
}

void ZP_GRAPHICS::ReleaseIndexStream()
{
    GraphicsBufferState& state = m_shaderState->buffers;
    ReleaseIndexBuffer(state.indexStream);
    state.position = 0;
    state.pending = 0;
}

uint32_t* ZP_GRAPHICS::LockIndexStream(uint32_t triangles)
{
    GraphicsBufferState& state = m_shaderState->buffers;
    // Hands out room for three 32-bit indices per triangle. A successful call is to be followed by
    // FlushIndexStream, which unlocks the buffer and draws; null means nothing was locked and
    // nothing will be drawn.
    if (triangles == 0 || !state.indexStream || triangles > INDEX_STREAM_MAX_TRIANGLES)
        return nullptr;
    // A request that does not fit in the rest starts again at the front and is never split. In a
    // stream of 300 indices with position 294, 4 triangles need 12, so they go to 0.
    if (state.position + 3 * triangles > INDEX_STREAM_INDICES)
        state.position = 0;
    void* data = nullptr;
    // At the front the driver may supply fresh memory, so indices still being drawn are not
    // disturbed. Further on, the no-overwrite flag promises that only the unused part is written,
    // which holds because position only grows until the wrap.
    DWORD flags = state.position == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    if (FAILED(state.indexStream->Lock(4 * state.position, 12 * triangles, &data, flags)) || !data)
        return nullptr;
    state.pending = triangles;
    // Advanced already at the lock, so FlushIndexStream has to step back to find where the batch
    // began.
    state.position += 3 * triangles;
    return static_cast<uint32_t*>(data);
}

void ZP_GRAPHICS::FlushIndexStream(uint32_t vertexCount)
{
    GraphicsBufferState& state = m_shaderState->buffers;
    if (state.pending == 0)
        return;
    // The buffer must be unlocked before the device draws from it.
    state.indexStream->Unlock();
    if (m_device)
        m_device->SetIndices(state.indexStream);
    // The start index is the position before the lock: after 4 triangles that moved position from
    // 18 to 30, it is 30 - 12 = 18.
    DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, state.position - 3 * state.pending, state.pending);
    state.pending = 0;
}

// ---------------------------------------------------------------------------
// Standard vertex declarations

void ZP_GRAPHICS::CreateStandardDeclarations()
{
    GraphicsBufferState& state = m_shaderState->buffers;
    for (int32_t id = 0; id < STANDARD_VERTEX_DECLS; ++id)
    {
        // The flags of an id drive everything below: the element list, the shader source and its
        // defines, so the declaration and its program describe the same vertex.
        uint32_t flags = StandardVertexDeclFlags(id);
        D3DVERTEXELEMENT9 elements[8];
        uint32_t stride = 0;
        BuildVertexElements(flags, elements, stride);
        std::string defines = StandardVertexDeclDefines(flags);
        // Lets the method run again without leaking the program of the earlier run.
        if (state.declPrograms[id])
            state.declPrograms[id]->Release();
        state.declPrograms[id] = LoadVertexShader(StandardVertexDeclSource(flags), defines.c_str());
        state.decls[id].Create(elements);
    }
}

void ZP_GRAPHICS::ReleaseStandardDeclarations()
{
    GraphicsBufferState& state = m_shaderState->buffers;
    for (int32_t id = 0; id < STANDARD_VERTEX_DECLS; ++id)
    {
        state.decls[id].Release();
        if (state.declPrograms[id])
            state.declPrograms[id]->Release();
        // Cleared so that a later CreateStandardDeclarations does not release the same program
        // twice.
        state.declPrograms[id] = nullptr;
    }
}

void ZP_GRAPHICS::SetVertexDecl(int32_t id)
{
    // Applies the declaration alone and leaves the vertex shader as it is; SetVertexDeclById sets
    // the matching program too. Both ignore an id out of range.
    if (id >= 0 && id < STANDARD_VERTEX_DECLS)
        m_shaderState->buffers.decls[id].Apply();
}

void ZP_GRAPHICS::SetVertexDeclById(int32_t id)
{
    if (id < 0 || id >= STANDARD_VERTEX_DECLS)
        return;
    m_shaderState->buffers.decls[id].Apply();
    SetVertexShader(m_shaderState->buffers.declPrograms[id]);
}
