// Surface loads between pictures of any format, size, pitch and rectangle
// whose bytes come from the input, in memory and into a surface through
// D3DXLoadSurfaceFromMemory; every buffer is exactly as large as its layout
// says, so a read or write past the given memory is caught. Also decodes the
// input's bytes as DXT blocks.
#include "fuzz_registry.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/d3dx9_dxt.h"
#include "platform/d3dx9/d3dx9_image.h"
#include "platform/d3dx9/d3dx9_types.h"
#include "platform/d3dx9_test_surface.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_d3dx_load {

namespace {
const D3DFORMAT kFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5,
                              D3DFMT_A4R4G4B4, D3DFMT_A8,       D3DFMT_R16F,   D3DFMT_R32F,
                              D3DFMT_DXT1,     D3DFMT_DXT3,     D3DFMT_DXT5,   D3DFMT_D16,
                              D3DFMT_INDEX32,  D3DFMT_UNKNOWN};
const DWORD kFilters[] = {D3DX_FILTER_NONE, D3DX_FILTER_POINT, D3DX_FILTER_LINEAR, D3DX_FILTER_TRIANGLE,
                          D3DX_FILTER_BOX,  D3DX_DEFAULT,      0,                  7};

// Reads the input front to back; zeros once it is used up.
struct Input
{
    const uint8_t* data;
    size_t size;
    uint8_t Byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
};

struct Side
{
    PixelLayout layout;
    PixelRect rect;
    bool wholeRect;
    std::vector<uint8_t> bytes;
};

Side MakeSide(Input& in)
{
    Side side;
    side.layout.format = kFormats[in.Byte() % (sizeof kFormats / sizeof kFormats[0])];
    side.layout.width = in.Byte() % 40 + (in.Byte() & 1 ? 0 : 1);
    side.layout.height = in.Byte() % 40 + 1;
    uint64_t row = PixelBytesNeeded(side.layout.format, 0xffffffffu, side.layout.width ? side.layout.width : 1, 1);
    side.layout.pitch = uint32_t(row) + in.Byte() % 9 - (in.Byte() % 8 == 0 ? 1 : 0);
    uint64_t needed = PixelBytesNeeded(side.layout.format, side.layout.pitch, side.layout.width, side.layout.height);
    // Sometimes less memory than the picture needs: the load must refuse.
    size_t size = size_t(needed);
    if (in.Byte() % 8 == 0 && size > 0)
        size -= 1 + in.Byte() % size;
    side.bytes.resize(size);
    side.layout.size = size;
    side.wholeRect = in.Byte() % 4 == 0;
    side.rect.left = in.Byte() % 44;
    side.rect.top = in.Byte() % 44;
    side.rect.right = side.rect.left + in.Byte() % 44;
    side.rect.bottom = side.rect.top + in.Byte() % 44;
    return side;
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    Side dst = MakeSide(in);
    Side src = MakeSide(in);
    DWORD filter = kFilters[in.Byte() % (sizeof kFilters / sizeof kFilters[0])];
    if (in.Byte() & 1)
        filter |= D3DX_FILTER_MIRROR;
    uint32_t key = 0;
    for (int i = 0; i < 4; ++i)
        key = (key << 8) | in.Byte();
    for (uint8_t& b : src.bytes)
        b = in.Byte();
    for (size_t i = 0; i < dst.bytes.size(); ++i)
        dst.bytes[i] = uint8_t(i * 31);
    uint8_t* dstBits = dst.bytes.empty() ? nullptr : dst.bytes.data();
    const uint8_t* srcBits = src.bytes.empty() ? nullptr : src.bytes.data();
    HRESULT hr = LoadPixels(dst.layout, dstBits, dst.wholeRect ? nullptr : &dst.rect, src.layout, srcBits,
                            src.wholeRect ? nullptr : &src.rect, filter, key);
    if (FAILED(hr))
    {
        // A refused load leaves the destination as it was.
        for (size_t i = 0; i < dst.bytes.size(); ++i)
            if (dst.bytes[i] != uint8_t(i * 31))
                std::abort();
    }

    // The same source rectangle into a surface of the destination's format:
    // the caller's memory reaches exactly to the rectangle's far edges.
    if (!src.wholeRect && src.rect.right > 0 && src.rect.bottom > 0 && dst.layout.width > 0)
    {
        uint64_t needed = PixelBytesNeeded(src.layout.format, src.layout.pitch, src.rect.right, src.rect.bottom);
        if (needed != 0 && needed <= src.bytes.size())
        {
            std::vector<uint8_t> memory(src.bytes.begin(), src.bytes.begin() + ptrdiff_t(needed));
            TestSurface surface(dst.layout.format, dst.layout.width, dst.layout.height, in.Byte() % 5);
            RECT srcRect{LONG(src.rect.left), LONG(src.rect.top), LONG(src.rect.right), LONG(src.rect.bottom)};
            RECT dstRect{LONG(dst.rect.left), LONG(dst.rect.top), LONG(dst.rect.right), LONG(dst.rect.bottom)};
            D3DXLoadSurfaceFromMemory(&surface, nullptr, dst.wholeRect ? nullptr : &dstRect, memory.data(),
                                      src.layout.format, src.layout.pitch, nullptr, &srcRect, filter, key);
            if (surface.Locked())
                std::abort();
        }
    }

    // The whole input as DXT blocks.
    uint32_t texels[16];
    for (size_t at = 0; at + 16 <= size; at += 16)
        for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5})
            DecodeDxtBlock(format, data + at, texels);
    return 0;
}

} // namespace fuzz_d3dx_load

ZP_FUZZ_TARGET(fuzz_d3dx_load)
