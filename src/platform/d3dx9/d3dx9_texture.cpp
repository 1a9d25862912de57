/*
 * Turns a texture request into one the device can make, then creates the texture.
 * D3DXCreateTexture passes its arguments through D3DXCheckTextureRequirements, which settles the
 * format first and then has CorrectTextureShape adjust sides and level count to the device's caps.
 * The format comes first because DXT formats change how the sides are rounded.
 */
#include "platform/d3d9/d3d9_formats.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/d3dx9_dxt.h"
#include "platform/d3dx9/d3dx9_texture_rules.h"

namespace {
constexpr UINT kDefaultSide = 256;

// Gives 1 for 0, 8 for 5 and 8 for 8. The second test stops at 0x80000000, since one more shift
// would make p zero and the loop endless.
UINT NextPowerOfTwo(UINT v)
{
    UINT p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Counts the levels down to 1 x 1 by halving the longer side: 256 x 64 takes eight halvings, so
// nine levels.
UINT FullChain(UINT width, UINT height)
{
    UINT side = width > height ? width : height;
    UINT levels = 1;
    while (side > 1)
    {
        side >>= 1;
        ++levels;
    }
    return levels;
}

// A single defaulted side copies the other, so the texture is square. Zero is not a default: it
// becomes 1, and the test comes last so that a copied zero is caught too.
void ResolveSides(UINT& width, UINT& height)
{
    if (width == D3DX_DEFAULT && height == D3DX_DEFAULT)
        width = height = kDefaultSide;
    else if (width == D3DX_DEFAULT)
        width = height;
    else if (height == D3DX_DEFAULT)
        height = width;
    if (width == 0)
        width = 1;
    if (height == 0)
        height = 1;
}

// Whether the device makes textures of the format, asked through its
// Direct3D object; a back end that cannot be asked is taken at its word
// when the texture is made.
bool DeviceTakesFormat(IDirect3DDevice9* device, DWORD usage, D3DFORMAT format)
{
    if (FindD3DFormat(format) == nullptr)
        return false;
    IDirect3D9* d3d = nullptr;
    if (FAILED(device->GetDirect3D(&d3d)) || d3d == nullptr)
        return true;
    D3DDEVICE_CREATION_PARAMETERS creation;
    D3DDISPLAYMODE mode;
    // Stays true when the adapter or display mode cannot be read, leaving the decision to the
    // texture's creation.
    bool taken = true;
    if (SUCCEEDED(device->GetCreationParameters(&creation)) && SUCCEEDED(device->GetDisplayMode(0, &mode)))
        taken = SUCCEEDED(d3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format, usage,
                                                 D3DRTYPE_TEXTURE, format));
    d3d->Release();
    return taken;
}
}  // namespace

TextureShape CorrectTextureShape(const D3DCAPS9& caps, D3DFORMAT format, UINT width, UINT height, UINT levels)
{
    UINT w = width, h = height;
    ResolveSides(w, h);
    if (IsDxtFormat(format))
    {
        // DXT sides go up to whole 4 x 4 blocks: 5 becomes 8.
        w = (w + 3) & ~3u;
        h = (h + 3) & ~3u;
    }
    // The conditional cap lifts the power-of-two rule only for a request of exactly one level; 0
    // or D3DX_DEFAULT asks for a full chain and does not qualify.
    bool onlyPow2 = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0 &&
                    !((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0 && levels == 1);
    if (onlyPow2)
    {
        w = NextPowerOfTwo(w);
        h = NextPowerOfTwo(h);
    }
    // Runs after the power-of-two step; the larger of two powers is still a power of two.
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        w = h = (w > h ? w : h);
    // A limit of 0 in the caps counts as no limit.
    if (caps.MaxTextureWidth != 0 && w > caps.MaxTextureWidth)
        w = caps.MaxTextureWidth;
    if (caps.MaxTextureHeight != 0 && h > caps.MaxTextureHeight)
        h = caps.MaxTextureHeight;

    // Taken from the corrected sides: 300 x 200 raised to 512 x 256 allows ten levels.
    UINT chain = FullChain(w, h);
    if (levels == 0 || levels == D3DX_DEFAULT || levels > chain)
        levels = chain;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) == 0)
        levels = 1;
    return TextureShape{w, h, levels};
}

HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* mipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL /*pool*/)
{
    if (device == nullptr)
        return D3DERR_INVALIDCALL;
    D3DCAPS9 caps;
    if (FAILED(device->GetDeviceCaps(&caps)))
        return D3DERR_INVALIDCALL;

    D3DFORMAT chosen = format ? *format : D3DFMT_UNKNOWN;
    if (chosen == D3DFMT_UNKNOWN || chosen == static_cast<D3DFORMAT>(D3DX_DEFAULT) ||
        !DeviceTakesFormat(device, usage, chosen))
        chosen = D3DFMT_A8R8G8B8;

    // A null pointer counts as D3DX_DEFAULT, and below only the values whose pointers were given
    // are written back.
    TextureShape shape = CorrectTextureShape(caps, chosen, width ? *width : D3DX_DEFAULT,
                                             height ? *height : D3DX_DEFAULT, mipLevels ? *mipLevels : D3DX_DEFAULT);
    // A texture that makes its own sublevels shows one level.
    if (usage & D3DUSAGE_AUTOGENMIPMAP)
        shape.levels = 1;
    if (width)
        *width = shape.width;
    if (height)
        *height = shape.height;
    if (mipLevels)
        *mipLevels = shape.levels;
    if (format)
        *format = chosen;
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (texture == nullptr)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Also refuses a null device, so the call below can use it unchecked.
    HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
    if (FAILED(hr))
        return hr;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}
