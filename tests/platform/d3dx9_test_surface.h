/*
 * Gives the tests an IDirect3DSurface9 whose bytes and lock state they can inspect. A test fills
 * texels with Set, passes the surface to the function under test and reads the outcome through
 * Argb, Bytes, Locked and LastFlags, none of which takes a lock. LockRect hands out the same bytes
 * and pitch that Set and Argb use, so both sides see one picture.
 */
#pragma once
// A surface held in memory, as a back end's system-memory surface is: one
// lock at a time, of the whole surface; no device. Its bytes are exactly as
// many as its rows need, so a write past them is caught under the sanitizers.

#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/d3dx9_color.h"
#include "platform/d3dx9/d3dx9_image.h"

#include <cstdint>
#include <vector>

class TestSurface : public IDirect3DSurface9
{
public:
    TestSurface(D3DFORMAT format, UINT width, UINT height, UINT padding = 0, bool lockable = true)
        : m_lockable(lockable)
    {
        m_desc.Format = format;
        m_desc.Width = width;
        m_desc.Height = height;
        m_desc.Pool = D3DPOOL_SYSTEMMEM;
        // A height of one gives the bytes of a single row; padding then widens the pitch. R5G6B5,
        // 5 wide with padding 2, gets 5 * 2 + 2 = 12.
        m_pitch = UINT(PixelBytesNeeded(format, 0xffffffffu, width, 1)) + padding;
        m_bytes.assign(size_t(PixelBytesNeeded(format, m_pitch, width, height)), 0);
    }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The count is constant and Release deletes nothing, so tests can keep surfaces on the stack.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // A caller that cannot lock the surface finds no device to go through either.
    HRESULT GetDevice(IDirect3DDevice9** device) override
    {
        *device = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        *desc = m_desc;
        return D3D_OK;
    }
    // A rectangle is refused even if it covers the whole surface, and a second lock fails until
    // UnlockRect. Only a successful lock stores its flags, and they outlive the unlock.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        if (!m_lockable || m_locked || rect != nullptr)
            return D3DERR_INVALIDCALL;
        m_locked = true;
        m_lastFlags = flags;
        locked->Pitch = INT(m_pitch);
        locked->pBits = m_bytes.data();
        return D3D_OK;
    }
    HRESULT UnlockRect() override
    {
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return D3D_OK;
    }

    // Finds the texel by its byte offset, so it suits plain formats only; for DXT, compare Bytes.
    // Neither coordinate is checked against the size.
    uint32_t Argb(UINT x, UINT y) const
    {
        uint32_t argb = 0;
        DecodeColorRow(m_desc.Format, &m_bytes[size_t(y) * m_pitch + x * PlainColorBytes(m_desc.Format)], 1, &argb);
        return argb;
    }
    void Set(UINT x, UINT y, uint32_t argb)
    {
        EncodeColorRow(m_desc.Format, &argb, 1, &m_bytes[size_t(y) * m_pitch + x * PlainColorBytes(m_desc.Format)]);
    }
    bool Locked() const { return m_locked; }
    DWORD LastFlags() const { return m_lastFlags; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    UINT Pitch() const { return m_pitch; }

private:
    D3DSURFACE_DESC m_desc;
    UINT m_pitch = 0;
    std::vector<uint8_t> m_bytes;
    bool m_lockable;
    bool m_locked = false;
    DWORD m_lastFlags = 0;
};

