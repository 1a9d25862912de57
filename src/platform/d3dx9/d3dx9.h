#pragma once
// Our D3DX 9: the texture helpers the engine calls, over the Direct3D 9 layer.
// Surfaces are loaded through their locks, so every back end whose surfaces
// lock serves; a surface that does not lock goes through a system-memory
// copy. The palette arguments are accepted and never read: no palettised
// format exists here.

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9_types.h"

struct PALETTEENTRY
{
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};

// Corrects texture parameters to what the device makes (each pointer may be
// null: default). Sides: both D3DX_DEFAULT give 256, one gives the other's
// value, 0 gives 1; DXT sides round up to whole blocks; with
// D3DPTEXTURECAPS_POW2 (unless NONPOW2CONDITIONAL allows a single level)
// sides round up to powers of two, with SQUAREONLY to the larger side, then
// down to the caps' largest. Levels: 0 or D3DX_DEFAULT the full chain, never
// more than it, 1 without mipmap caps or with D3DUSAGE_AUTOGENMIPMAP. Format: unknown, D3DX_DEFAULT or one
// the device refuses becomes A8R8G8B8.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* mipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool);

// A texture with the corrected parameters; its levels hold what the back end
// gives a new texture.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);

// srcRect (required) of srcMemory, a picture of srcFormat whose rows (block
// rows for DXT) are srcPitch bytes apart, into destRect of the surface (null:
// the whole surface). Filters and colour key as LoadPixels gives them
// (d3dx9_image.h); the memory must hold the picture up to the rectangle's
// right and bottom edges.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destSurface, const PALETTEENTRY* destPalette,
                                  const RECT* destRect, const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey);

// srcRect of one surface into destRect of another (null: whole surfaces); the
// two may be one surface.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destSurface, const PALETTEENTRY* destPalette,
                                   const RECT* destRect, IDirect3DSurface9* srcSurface,
                                   const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                   D3DCOLOR colorKey);

// Bytes of one vertex of the stream: the furthest end (offset plus size of
// the element's type) of the declaration's elements in that stream, read up
// to D3DDECL_END; 0 for a null declaration.
UINT D3DXGetDeclVertexSize(const D3DVERTEXELEMENT9* declaration, DWORD stream);
