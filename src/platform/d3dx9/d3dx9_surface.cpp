/*
 * Copies a rectangle of pixels into a Direct3D surface, either from plain memory or from another
 * surface. The surface route makes its source readable, by a lock or by reading it back into a
 * system-memory copy, and then goes through the memory route, which checks the rectangle and
 * describes the source as a MemoryPicture. From there the destination is locked and written in
 * place, or, when it refuses the lock, written through a copy that the device uploads. LoadPixels
 * does the pixel work in both cases.
 */
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/d3dx9_dxt.h"
#include "platform/d3dx9/d3dx9_image.h"

#include <cstring>
#include <new>
#include <vector>

namespace {
bool ToPixelRect(const RECT& in, PixelRect& out)
{
    // A negative edge must be refused before the cast: -1 would become 4294967295. The order of
    // the edges is not checked here, so an inverted rectangle passes.
    if (in.left < 0 || in.top < 0 || in.right < 0 || in.bottom < 0)
        return false;
    out = PixelRect{uint32_t(in.left), uint32_t(in.top), uint32_t(in.right), uint32_t(in.bottom)};
    return true;
}

// A source picture in memory: its layout and where it starts.
struct MemoryPicture
{
    // Measured from bits, not from the rectangle's corner, so rect is an offset into this layout.
    PixelLayout layout;
    // Points at texel (0, 0) of the layout; the memory is borrowed and must stay readable until
    // the load returns.
    const uint8_t* bits = nullptr;
    PixelRect rect;
};

// Loads into a surface that locks: the whole surface is locked, so a DXT
// rectangle off the block grid can keep the rest of its blocks.
HRESULT LoadIntoLockable(IDirect3DSurface9* dest, const D3DSURFACE_DESC& desc, const PixelRect* destRect,
                         const MemoryPicture& src, DWORD filter, D3DCOLOR colorKey, D3DLOCKED_RECT& locked)
{
    PixelLayout layout;
    layout.format = desc.Format;
    layout.width = desc.Width;
    layout.height = desc.Height;
    // A negative pitch becomes 0 instead of wrapping to a huge unsigned value.
    layout.pitch = locked.Pitch > 0 ? uint32_t(locked.Pitch) : 0;
    layout.size = size_t(PixelBytesNeeded(desc.Format, layout.pitch, desc.Width, desc.Height));
    HRESULT hr = LoadPixels(layout, static_cast<uint8_t*>(locked.pBits), destRect, src.layout, src.bits, &src.rect,
                            filter, colorKey);
    // Ends the lock the caller took, whether or not the load worked, so callers must not unlock
    // again.
    dest->UnlockRect();
    return hr;
}

// The rectangle widened to whole blocks (as the device copies DXT surfaces).
RECT BlockRect(const D3DSURFACE_DESC& desc, const PixelRect& r)
{
    RECT out{LONG(r.left), LONG(r.top), LONG(r.right), LONG(r.bottom)};
    if (IsDxtFormat(desc.Format))
    {
        // Left and top round down to a multiple of 4, right and bottom round up but stop at the
        // surface's edge. On a surface 10 wide, 5..9 becomes 4..10, because 12 would lie outside.
        out.left &= ~3;
        out.top &= ~3;
        out.right = LONG(((r.right + 3) & ~3u) < desc.Width ? ((r.right + 3) & ~3u) : desc.Width);
        out.bottom = LONG(((r.bottom + 3) & ~3u) < desc.Height ? ((r.bottom + 3) & ~3u) : desc.Height);
    }
    return out;
}

// A surface that does not lock (a render target or texture in video memory)
// gets the load through a system-memory copy that the device then uploads; a
// render target's present texels come down first, so those outside the
// rectangle stay.
HRESULT LoadThroughCopy(IDirect3DSurface9* dest, const D3DSURFACE_DESC& desc, const PixelRect* destRect,
                        const MemoryPicture& src, DWORD filter, D3DCOLOR colorKey)
{
    IDirect3DDevice9* device = nullptr;
    if (FAILED(dest->GetDevice(&device)) || device == nullptr)
        return D3DERR_INVALIDCALL;
    IDirect3DSurface9* copy = nullptr;
    HRESULT hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                     nullptr);
    // Without a destination rectangle the whole surface is replaced, so there is nothing to bring
    // down first.
    if (SUCCEEDED(hr) && (desc.Usage & D3DUSAGE_RENDERTARGET) != 0 && destRect != nullptr)
        hr = device->GetRenderTargetData(dest, copy);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(hr))
        hr = copy->LockRect(&locked, nullptr, 0);
    // This also unlocks the copy, which has to happen before UpdateSurface reads it.
    if (SUCCEEDED(hr))
        hr = LoadIntoLockable(copy, desc, destRect, src, filter, colorKey, locked);
    if (SUCCEEDED(hr))
    {
        PixelRect whole{0, 0, desc.Width, desc.Height};
        // Only the touched area goes up, and to the same position it has in the copy.
        RECT area = BlockRect(desc, destRect ? *destRect : whole);
        POINT at{area.left, area.top};
        hr = device->UpdateSurface(copy, &area, dest, &at);
    }
    // The copy is null when its creation failed; the device reference from GetDevice is given back
    // on either path.
    if (copy)
        copy->Release();
    device->Release();
    return hr;
}

// Chooses between the two ways of writing by trying the lock; the surface's pool and usage are not
// examined. A null destRect means the whole surface and is passed on as null.
HRESULT LoadIntoSurface(IDirect3DSurface9* dest, const RECT* destRect, const MemoryPicture& src, DWORD filter,
                        D3DCOLOR colorKey)
{
    D3DSURFACE_DESC desc;
    if (FAILED(dest->GetDesc(&desc)))
        return D3DERR_INVALIDCALL;
    PixelRect rect;
    if (destRect != nullptr && !ToPixelRect(*destRect, rect))
        return D3DERR_INVALIDCALL;
    const PixelRect* pixelRect = destRect ? &rect : nullptr;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(dest->LockRect(&locked, nullptr, 0)))
        return LoadIntoLockable(dest, desc, pixelRect, src, filter, colorKey, locked);
    return LoadThroughCopy(dest, desc, pixelRect, src, filter, colorKey);
}

// Locks a source surface for reading; one that does not lock is read back
// into a system-memory copy first (held in *copy, released by the caller).
HRESULT LockForReading(IDirect3DSurface9* surface, const D3DSURFACE_DESC& desc, D3DLOCKED_RECT& locked,
                       IDirect3DSurface9** copy)
{
    *copy = nullptr;
    if (SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return D3D_OK;
    IDirect3DDevice9* device = nullptr;
    if (FAILED(surface->GetDevice(&device)) || device == nullptr)
        return D3DERR_INVALIDCALL;
    // GetRenderTargetData needs a system-memory surface of the same size and format as its source.
    HRESULT hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy,
                                                     nullptr);
    if (SUCCEEDED(hr))
        hr = device->GetRenderTargetData(surface, *copy);
    if (SUCCEEDED(hr))
        hr = (*copy)->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    device->Release();
    // On failure the copy is dropped here and *copy is null again, so the caller has a copy to
    // release only after success.
    if (FAILED(hr) && *copy)
    {
        (*copy)->Release();
        *copy = nullptr;
    }
    return FAILED(hr) ? D3DERR_INVALIDCALL : D3D_OK;
}
}  // namespace

// Here srcRect is required, since bare memory has no size to fall back on. Both palettes are
// ignored. A null destRect fills the whole destination.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destSurface, const PALETTEENTRY* /*destPalette*/,
                                  const RECT* destRect, const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* /*srcPalette*/, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey)
{
    if (destSurface == nullptr || srcMemory == nullptr || srcRect == nullptr)
        return D3DERR_INVALIDCALL;
    MemoryPicture src;
    // An empty or inverted source rectangle is refused.
    if (!ToPixelRect(*srcRect, src.rect) || src.rect.left >= src.rect.right || src.rect.top >= src.rect.bottom)
        return D3DERR_INVALIDCALL;
    // The caller's memory reaches to the rectangle's right and bottom edges.
    src.layout.format = srcFormat;
    // The width is the right edge, not the rectangle's own width: columns 8 to 24 give a layout 24
    // wide, of which the rectangle picks the last 16.
    src.layout.width = src.rect.right;
    src.layout.height = src.rect.bottom;
    src.layout.pitch = srcPitch;
    // Computed in 64 bits, so a size that does not fit size_t is refused before the cast could cut
    // it. A result of 0 is an error too.
    uint64_t needed = PixelBytesNeeded(srcFormat, srcPitch, src.rect.right, src.rect.bottom);
    if (needed == 0 || needed > SIZE_MAX)
        return D3DERR_INVALIDCALL;
    src.layout.size = size_t(needed);
    src.bits = static_cast<const uint8_t*>(srcMemory);
    return LoadIntoSurface(destSurface, destRect, src, filter, colorKey);
}

// Reads the source surface as memory and hands it to D3DXLoadSurfaceFromMemory. A null srcRect
// means the whole source.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destSurface, const PALETTEENTRY* destPalette,
                                   const RECT* destRect, IDirect3DSurface9* srcSurface,
                                   const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                   D3DCOLOR colorKey)
{
    if (destSurface == nullptr || srcSurface == nullptr)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    if (FAILED(srcSurface->GetDesc(&desc)))
        return D3DERR_INVALIDCALL;
    RECT whole{0, 0, LONG(desc.Width), LONG(desc.Height)};
    const RECT* rect = srcRect ? srcRect : &whole;
    // The memory load reads up to the rectangle's edges: they must lie on the surface.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > whole.right || rect->bottom > whole.bottom)
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked;
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(LockForReading(srcSurface, desc, locked, &copy)))
        return D3DERR_INVALIDCALL;
    // The lock sits on the copy if there is one, and that same surface has to be unlocked.
    IDirect3DSurface9* lockedSurface = copy ? copy : srcSurface;
    UINT pitch = locked.Pitch > 0 ? UINT(locked.Pitch) : 0;
    HRESULT hr;
    if (destSurface == srcSurface)
    {
        // One surface locks once: its texels are taken out before it is written.
        std::vector<uint8_t> texels;
        // An exception must not leave the function with the surface still locked, so it becomes
        // E_OUTOFMEMORY after the cleanup.
        try
        {
            // All rows are taken at the same pitch, not just the rectangle, so the source
            // rectangle's coordinates hold for the vector as well.
            texels.assign(static_cast<const uint8_t*>(locked.pBits),
                          static_cast<const uint8_t*>(locked.pBits) +
                              PixelBytesNeeded(desc.Format, pitch, desc.Width, desc.Height));
        }
        catch (const std::bad_alloc&)
        {
            lockedSurface->UnlockRect();
            if (copy)
                copy->Release();
            return E_OUTOFMEMORY;
        }
        // Has to come before the load below, which locks this same surface for writing.
        lockedSurface->UnlockRect();
        hr = texels.empty() ? D3DERR_INVALIDCALL
                            : D3DXLoadSurfaceFromMemory(destSurface, destPalette, destRect, texels.data(),
                                                        desc.Format, pitch, srcPalette, rect, filter, colorKey);
    }
    else
    {
        // The source stays locked during the load because its pixels are read straight from
        // locked.pBits.
        hr = D3DXLoadSurfaceFromMemory(destSurface, destPalette, destRect, locked.pBits, desc.Format, pitch,
                                       srcPalette, rect, filter, colorKey);
        lockedSurface->UnlockRect();
    }
    if (copy)
        copy->Release();
    return hr;
}
