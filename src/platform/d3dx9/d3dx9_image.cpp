/*
 * Moves a rectangle of texels from one picture in memory to another, changing format and size on
 * the way. LoadPixels checks the filter, both layouts and both rectangles before it touches a
 * texel, then takes one of two routes: a row-by-row byte copy, or Convert, which decodes to 32-bit
 * colour, applies the key, resamples and encodes. The copy, decode and encode helpers repeat none
 * of those checks, so they must run only after them: pitches and rectangle ends go straight into
 * pointer arithmetic. No state is kept between calls.
 */
#include "platform/d3dx9/d3dx9_image.h"

#include "platform/d3dx9/d3dx9_color.h"
#include "platform/d3dx9/d3dx9_dxt.h"
#include "platform/d3dx9/d3dx9_resample.h"
#include "platform/d3dx9/d3dx9_types.h"

#include <cstring>
#include <new>

namespace {
// Side of a DXT block in texels; the 16-entry block arrays below hold kBlock rows of kBlock
// texels.
constexpr uint32_t kBlock = 4;
constexpr DWORD kFilterTypeMask = 0xff;
// Flags a load accepts beside the filter type; dithering is accepted and not done.
constexpr DWORD kFilterFlags = D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER | D3DX_FILTER_DITHER_DIFFUSION;

struct FilterChoice
{
    ResampleKind kind = ResampleKind::Triangle;
    bool mirrorU = false;
    bool mirrorV = false;
};

bool ParseFilter(DWORD filter, FilterChoice& out)
{
    // Tested first because D3DX_DEFAULT has all bits set and would fail the flag check below.
    if (filter == D3DX_DEFAULT)
    {
        out = FilterChoice{};
        return true;
    }
    // A bit outside the type byte and the accepted flags refuses the whole call instead of being
    // ignored.
    if ((filter & ~(kFilterTypeMask | kFilterFlags)) != 0)
        return false;
    switch (filter & kFilterTypeMask)
    {
    case D3DX_FILTER_NONE:
        out.kind = ResampleKind::None;
        break;
    case D3DX_FILTER_POINT:
        out.kind = ResampleKind::Point;
        break;
    case D3DX_FILTER_LINEAR:
        out.kind = ResampleKind::Linear;
        break;
    case D3DX_FILTER_TRIANGLE:
        out.kind = ResampleKind::Triangle;
        break;
    case D3DX_FILTER_BOX:
        out.kind = ResampleKind::Box;
        break;
    // A type byte of 0 also ends here, as D3DX_FILTER_NONE is 1 and not 0.
    default:
        return false;
    }
    // D3DX_FILTER_MIRROR also holds a W bit; it passes the check above but has no effect on a flat
    // picture.
    out.mirrorU = (filter & D3DX_FILTER_MIRROR_U) != 0;
    out.mirrorV = (filter & D3DX_FILTER_MIRROR_V) != 0;
    return true;
}

// Bytes of one row (block row) of width texels and the number of such rows.
bool RowShape(D3DFORMAT format, uint32_t width, uint32_t height, uint64_t& rowBytes, uint64_t& rows)
{
    if (unsigned bytes = PlainColorBytes(format))
    {
        rowBytes = uint64_t(width) * bytes;
        rows = height;
        return true;
    }
    if (unsigned bytes = DxtBlockBytes(format))
    {
        // Rounds up to whole blocks: 5 texels at 8 bytes a block give (5 + 3) / 4 = 2 blocks, 16
        // bytes. The 64-bit sum keeps a width near the 32-bit limit from wrapping.
        rowBytes = (uint64_t(width) + kBlock - 1) / kBlock * bytes;
        rows = (uint64_t(height) + kBlock - 1) / kBlock;
        return true;
    }
    return false;
}

bool LayoutFits(const PixelLayout& layout, const void* bits)
{
    if (bits == nullptr)
        return false;
    uint64_t needed = PixelBytesNeeded(layout.format, layout.pitch, layout.width, layout.height);
    // Zero is the refusal value of PixelBytesNeeded and needs its own test, since 0 <= size would
    // let a bad format or pitch through.
    return needed != 0 && needed <= layout.size;
}

bool ResolveRect(const PixelLayout& layout, const PixelRect* rect, PixelRect& out)
{
    if (rect == nullptr)
    {
        out = PixelRect{0, 0, layout.width, layout.height};
        return true;
    }
    out = *rect;
    // The strict comparisons refuse empty and reversed rectangles. RectWidth and RectHeight rely
    // on this to not wrap, and so do the block loops that use right - 1 and bottom - 1.
    return out.left < out.right && out.top < out.bottom && out.right <= layout.width && out.bottom <= layout.height;
}

uint32_t RectWidth(const PixelRect& r)
{
    return r.right - r.left;
}

uint32_t RectHeight(const PixelRect& r)
{
    return r.bottom - r.top;
}

// A DXT rectangle that starts on the block grid and ends on it or at the
// picture's edge.
bool OnBlockGrid(const PixelLayout& layout, const PixelRect& r)
{
    // In a picture 10 texels wide, 4 to 10 passes because 10 is the edge, while 4 to 6 fails
    // because it cuts a block in two.
    return r.left % kBlock == 0 && r.top % kBlock == 0 && (r.right % kBlock == 0 || r.right == layout.width) &&
           (r.bottom % kBlock == 0 || r.bottom == layout.height);
}

// Same format, same size, no key: the bytes move as they are (floats and
// compressed blocks keep every bit).
bool CanCopyBytes(const PixelLayout& dst, const PixelRect& d, const PixelLayout& src, const PixelRect& s,
                  uint32_t colorKey)
{
    if (dst.format != src.format || colorKey != 0 || RectWidth(d) != RectWidth(s) || RectHeight(d) != RectHeight(s))
        return false;
    if (!IsDxtFormat(dst.format))
        return true;
    // Off the grid, part of a block would have to change, which a byte copy cannot do; Convert
    // takes over.
    if (!OnBlockGrid(dst, d) || !OnBlockGrid(src, s))
        return false;
    // A partial last block must be partial by the same amount in both.
    bool srcEdgeX = s.right % kBlock != 0, dstEdgeX = d.right % kBlock != 0;
    bool srcEdgeY = s.bottom % kBlock != 0, dstEdgeY = d.bottom % kBlock != 0;
    return srcEdgeX == dstEdgeX && srcEdgeY == dstEdgeY;
}

// The X offsets are in bytes and the Y offsets in rows, which for DXT are block rows. CanCopyBytes
// must have agreed first: one row length and row count, taken from the destination, serve both
// sides.
void CopyBytes(const PixelLayout& dst, uint8_t* dstBits, const PixelRect& d, const PixelLayout& src,
               const uint8_t* srcBits, const PixelRect& s)
{
    uint64_t rowBytes = 0, rows = 0;
    uint64_t dstX = 0, dstY = 0, srcX = 0, srcY = 0;
    if (unsigned bytes = DxtBlockBytes(dst.format))
    {
        RowShape(dst.format, RectWidth(d), RectHeight(d), rowBytes, rows);
        dstX = uint64_t(d.left / kBlock) * bytes;
        srcX = uint64_t(s.left / kBlock) * bytes;
        dstY = d.top / kBlock;
        srcY = s.top / kBlock;
    }
    else
    {
        unsigned texel = PlainColorBytes(dst.format);
        RowShape(dst.format, RectWidth(d), RectHeight(d), rowBytes, rows);
        dstX = uint64_t(d.left) * texel;
        srcX = uint64_t(s.left) * texel;
        dstY = d.top;
        srcY = s.top;
    }
    // Rows of one picture moved within itself go bottom-up when they move down.
    uint8_t* to = dstBits + dstY * dst.pitch + dstX;
    const uint8_t* from = srcBits + srcY * src.pitch + srcX;
    // memmove handles overlap inside one row, the row order handles overlap between rows of the
    // same pitch. Moving rows 0 to 3 onto 1 to 4 from the top would overwrite row 1 before it was
    // read.
    bool backwards = reinterpret_cast<uintptr_t>(to) > reinterpret_cast<uintptr_t>(from);
    for (uint64_t i = 0; i < rows; ++i)
    {
        uint64_t row = backwards ? rows - 1 - i : i;
        std::memmove(to + row * dst.pitch, from + row * src.pitch, size_t(rowBytes));
    }
}

// out must already have the rectangle's size, as its width and height drive the loop.
void DecodePlain(const PixelLayout& src, const uint8_t* bits, const PixelRect& s, ArgbImage& out)
{
    unsigned texel = PlainColorBytes(src.format);
    for (uint32_t y = 0; y < out.height; ++y)
    {
        const uint8_t* row = bits + uint64_t(s.top + y) * src.pitch + uint64_t(s.left) * texel;
        DecodeColorRow(src.format, row, out.width, &out.texels[size_t(y) * out.width]);
    }
}

void DecodeDxt(const PixelLayout& src, const uint8_t* bits, const PixelRect& s, ArgbImage& out)
{
    unsigned blockBytes = DxtBlockBytes(src.format);
    uint32_t block[16];
    // Taking 1 off the exclusive end finds the last block touched: a bottom of 8 ends at block row
    // 1, not 2.
    for (uint32_t by = s.top / kBlock; by <= (s.bottom - 1) / kBlock; ++by)
        for (uint32_t bx = s.left / kBlock; bx <= (s.right - 1) / kBlock; ++bx)
        {
            DecodeDxtBlock(src.format, bits + uint64_t(by) * src.pitch + uint64_t(bx) * blockBytes, block);
            for (uint32_t i = 0; i < 16; ++i)
            {
                // Texels in a block run row by row: i = 6 is column 2, row 1. Those outside the
                // rectangle are decoded and dropped.
                uint32_t x = bx * kBlock + i % kBlock, y = by * kBlock + i / kBlock;
                if (x >= s.left && x < s.right && y >= s.top && y < s.bottom)
                    out.texels[size_t(y - s.top) * out.width + (x - s.left)] = block[i];
            }
        }
}

void EncodePlain(const PixelLayout& dst, uint8_t* bits, const PixelRect& d, const ArgbImage& in)
{
    unsigned texel = PlainColorBytes(dst.format);
    for (uint32_t y = 0; y < in.height; ++y)
    {
        uint8_t* row = bits + uint64_t(d.top + y) * dst.pitch + uint64_t(d.left) * texel;
        EncodeColorRow(dst.format, &in.texels[size_t(y) * in.width], in.width, row);
    }
}

// Each block the rectangle touches is written whole: texels of the block
// outside the rectangle keep what the block held, texels past the picture's
// edge take no part.
void EncodeDxt(const PixelLayout& dst, uint8_t* bits, const PixelRect& d, const ArgbImage& in)
{
    unsigned blockBytes = DxtBlockBytes(dst.format);
    uint32_t block[16];
    for (uint32_t by = d.top / kBlock; by <= (d.bottom - 1) / kBlock; ++by)
        for (uint32_t bx = d.left / kBlock; bx <= (d.right - 1) / kBlock; ++bx)
        {
            uint8_t* at = bits + uint64_t(by) * dst.pitch + uint64_t(bx) * blockBytes;
            unsigned mask = 0;
            bool keepsOld = false;
            for (uint32_t i = 0; i < 16; ++i)
            {
                uint32_t x = bx * kBlock + i % kBlock, y = by * kBlock + i / kBlock;
                // The mask bit stays clear past the picture's edge. In a picture 6 texels wide and
                // 4 high, the second block gets mask 0x3333, columns 0 and 1 of each row.
                if (x >= dst.width || y >= dst.height)
                    continue;
                mask |= 1u << i;
                if (x < d.left || x >= d.right || y < d.top || y >= d.bottom)
                    keepsOld = true;
            }
            // The old block is read only when some of its texels must stay. They are compressed
            // again with the new ones, so their colours can shift a little.
            if (keepsOld)
                DecodeDxtBlock(dst.format, at, block);
            for (uint32_t i = 0; i < 16; ++i)
            {
                uint32_t x = bx * kBlock + i % kBlock, y = by * kBlock + i / kBlock;
                // With keepsOld set, texels outside the rectangle stay as decoded. Otherwise only
                // those past the edge remain, and they are zeroed so that nothing from the
                // previous block is left in the array.
                if (x >= d.left && x < d.right && y >= d.top && y < d.bottom)
                    block[i] = in.texels[size_t(y - d.top) * in.width + (x - d.left)];
                else if (!keepsOld)
                    block[i] = 0;
            }
            EncodeDxtBlock(dst.format, block, mask, at);
        }
}

// The source is fully decoded into its own picture before the first write, so the two rectangles
// may overlap. Both working pictures are built inside the try, so E_OUTOFMEMORY returns with the
// destination unchanged.
HRESULT Convert(const PixelLayout& dst, uint8_t* dstBits, const PixelRect& d, const PixelLayout& src,
                const uint8_t* srcBits, const PixelRect& s, const FilterChoice& filter, uint32_t colorKey)
{
    ArgbImage from;
    ArgbImage to;
    try
    {
        from.width = RectWidth(s);
        from.height = RectHeight(s);
        from.texels.resize(size_t(from.width) * from.height);
        if (IsDxtFormat(src.format))
            DecodeDxt(src, srcBits, s, from);
        else
            DecodePlain(src, srcBits, s, from);
        // The match covers all 32 bits, alpha included. Doing it before Resample keeps the key
        // colour from bleeding into neighbouring texels.
        if (colorKey != 0)
            for (uint32_t& texel : from.texels)
                if (texel == colorKey)
                    texel = 0;
        // Resample reads the target size from here and allocates the texels itself.
        to.width = RectWidth(d);
        to.height = RectHeight(d);
        Resample(from, to, filter.kind, filter.mirrorU, filter.mirrorV);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    if (IsDxtFormat(dst.format))
        EncodeDxt(dst, dstBits, d, to);
    else
        EncodePlain(dst, dstBits, d, to);
    return D3D_OK;
}
}  // namespace

bool IsLoadableFormat(D3DFORMAT format)
{
    return IsPlainColorFormat(format) || IsDxtFormat(format);
}

uint64_t PixelBytesNeeded(D3DFORMAT format, uint32_t pitch, uint32_t width, uint32_t height)
{
    uint64_t rowBytes = 0, rows = 0;
    if (width == 0 || height == 0 || !RowShape(format, width, height, rowBytes, rows) || pitch < rowBytes)
        return 0;
    // The last row counts without its padding, so memory that ends at the last texel is accepted.
    // A 10 x 10 DXT picture with 8-byte blocks and a pitch of 32 needs 2 * 32 + 24 = 88 bytes.
    return (rows - 1) * pitch + rowBytes;
}

HRESULT LoadPixels(const PixelLayout& dst, uint8_t* dstBits, const PixelRect* dstRect, const PixelLayout& src,
                   const uint8_t* srcBits, const PixelRect* srcRect, DWORD filter, uint32_t colorKey)
{
    FilterChoice choice;
    // The filter is checked even when the bytes end up being copied and it plays no part.
    if (!ParseFilter(filter, choice))
        return D3DERR_INVALIDCALL;
    if (!LayoutFits(dst, dstBits) || !LayoutFits(src, srcBits))
        return D3DERR_INVALIDCALL;
    PixelRect d, s;
    if (!ResolveRect(dst, dstRect, d) || !ResolveRect(src, srcRect, s))
        return D3DERR_INVALIDCALL;
    if (CanCopyBytes(dst, d, src, s, colorKey))
    {
        CopyBytes(dst, dstBits, d, src, srcBits, s);
        return D3D_OK;
    }
    return Convert(dst, dstBits, d, src, srcBits, s, choice, colorKey);
}
