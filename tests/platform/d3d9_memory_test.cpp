/*
 * Checks the memory-backed Direct3D 9 resources through their public methods: what may be created,
 * what may be locked, which bytes a lock exposes and who holds a reference. Many tests walk a
 * table of cases, and SCOPED_TRACE names the row that failed. Objects are made with new and a null
 * device, and they end through Release, so a test has to give back the references it takes. Hooks
 * write to a log and counts go to a ResourceTally; both live on the test's stack and must outlast
 * the resources that point at them.
 */
#include "platform/d3d9/d3d9_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Resources are made without a device here: the rules below need none.

// A texture that records what reaches its hooks.
class RecordingTexture : public MemoryTexture
{
public:
    using MemoryTexture::MemoryTexture;

    // Not owned. The hooks use it without a null check, so it has to be set before the first lock
    // and before the final Release.
    std::vector<std::string>* log = nullptr;

protected:
    // The flags are written as a decimal number, so a D3DLOCK_READONLY lock ends in 16 in the
    // expected strings.
    void OnLock(UINT level, UINT face, DWORD flags) override
    {
        log->push_back("lock " + std::to_string(level) + " " + std::to_string(face) + " " + std::to_string(flags));
    }
    // The rectangle is written as left, top, right, bottom, with right and bottom exclusive:
    // "1,1,3,4" covers two columns and three rows.
    void OnUnlock(UINT level, UINT face, const RECT& rect) override
    {
        log->push_back("unlock " + std::to_string(level) + " " + std::to_string(face) + " " +
                       std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                       std::to_string(rect.right) + "," + std::to_string(rect.bottom));
    }
    // Runs during the last Release, so the log must still exist when the count reaches zero.
    void OnRelease() override { log->push_back("release"); }
};

// Records the byte ranges that a vertex buffer reports when its locks close, to show how nested
// locks are merged.
class RecordingVertexBuffer : public MemoryVertexBuffer
{
public:
    using MemoryVertexBuffer::MemoryVertexBuffer;

    // Not owned, and used without a null check once a writing lock closes.
    std::vector<std::string>* log = nullptr;

protected:
    void OnUnlock(UINT offset, UINT size) override
    {
        log->push_back("unlock " + std::to_string(offset) + " " + std::to_string(size));
    }
};

// Runs the creation check first and hands its resolved level count to the constructor, so levels 0
// becomes a full chain: 16 x 16 gives 5. Returns null when the check refuses the arguments. The
// caller owns the one reference of the new texture, and a tally, if given, must outlive it.
MemoryTexture* MakeTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                           ResourceTally* tally = nullptr)
{
    UINT count = 0;
    // A 2D texture has no depth of its own, so 1 is passed.
    if (FAILED(CheckTextureCreation(D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool, count)))
        return nullptr;
    return new MemoryTexture(nullptr, tally, width, height, count, usage, format, pool);
}

// A default-pool texture locks only with dynamic usage, while managed, system and scratch textures
// lock without it. DISCARD needs a dynamic texture and cannot be joined with READONLY, since it
// would throw away the bytes to be read.
TEST(D3D9Memory, TextureLockFollowsPoolUsageAndFlags)
{
    struct Case
    {
        D3DPOOL pool;
        DWORD usage;
        DWORD flags;
        HRESULT expected;
    };
    const Case cases[] = {
        {D3DPOOL_MANAGED, 0, 0, D3D_OK},
        {D3DPOOL_MANAGED, 0, D3DLOCK_READONLY, D3D_OK},
        {D3DPOOL_MANAGED, 0, D3DLOCK_NO_DIRTY_UPDATE, D3D_OK},
        {D3DPOOL_MANAGED, 0, D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
        {D3DPOOL_MANAGED, 0, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
        {D3DPOOL_SYSTEMMEM, 0, 0, D3D_OK},
        {D3DPOOL_SYSTEMMEM, D3DUSAGE_DYNAMIC, D3DLOCK_DISCARD, D3D_OK},
        {D3DPOOL_SCRATCH, 0, 0, D3D_OK},
        {D3DPOOL_DEFAULT, 0, 0, D3DERR_INVALIDCALL},
        {D3DPOOL_DEFAULT, 0, D3DLOCK_READONLY, D3DERR_INVALIDCALL},
        {D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 0, D3DERR_INVALIDCALL},
        {D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, 0, D3D_OK},
        {D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, D3DLOCK_DISCARD, D3D_OK},
        {D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, D3DLOCK_DISCARD | D3DLOCK_READONLY, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pool " << c.pool << " usage " << c.usage << " flags " << c.flags);
        MemoryTexture* texture = MakeTexture(8, 8, 1, c.usage, D3DFMT_A8R8G8B8, c.pool);
        ASSERT_NE(texture, nullptr);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, c.flags), c.expected);
        if (c.expected == D3D_OK)
        {
            EXPECT_NE(locked.pBits, nullptr);
            EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        }
        else
        {
            // A refused lock has to leave a null pointer, so a caller that ignores the result does
            // not write through an old address.
            EXPECT_EQ(locked.pBits, nullptr);
        }
        // Release returns the count that is left; 0 shows that neither an accepted nor a refused
        // lock kept a reference.
        EXPECT_EQ(texture->Release(), 0u);
    }
}

// Lock state belongs to a single level: a second lock of the same level is refused, and so is an
// unlock without a lock.
TEST(D3D9Memory, ALevelLocksOnceAndUnlocksOnce)
{
    // Zero levels asks for the full chain 16, 8, 4, 2, 1, so levels 0 to 4 exist and 5 is the
    // first index out of range.
    MemoryTexture* texture = MakeTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Another level is free to lock meanwhile.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);
    // The refused second lock was not counted, so one unlock closed the level and this one finds
    // nothing to close.
    EXPECT_EQ(texture->UnlockRect(1), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(5, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(5), D3DERR_INVALIDCALL);
    texture->Release();
}

// Contents survive an unlock and a read-only lock, and a DISCARD lock then hands out zeroed bytes.
TEST(D3D9Memory, LockedBytesStayUntilDiscarded)
{
    // Dynamic usage is what lets a default-pool texture take the plain, the read-only and the
    // discarding lock used below.
    MemoryTexture* texture = MakeTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A row is 4 pixels of 4 bytes with no padding, so one fill of 64 bytes covers the whole
    // level.
    std::memset(locked.pBits, 0xAB, 16 * 4);
    texture->UnlockRect(0);

    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Byte 63 is the last of the level, so the fill is seen to have lasted to its end.
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[63], 0xAB);
    texture->UnlockRect(0);

    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    // The bytes are copied while the level is still locked, because pBits may be used only until
    // UnlockRect.
    std::vector<uint8_t> fresh(static_cast<uint8_t*>(locked.pBits), static_cast<uint8_t*>(locked.pBits) + 64);
    EXPECT_EQ(fresh, std::vector<uint8_t>(64, 0));
    texture->UnlockRect(0);
    texture->Release();
}

// Each accepted rectangle is checked by its distance from the address that a lock of the whole
// level returned. Empty, reversed and overhanging rectangles are refused, and compressed formats
// also need edges on multiples of 4.
TEST(D3D9Memory, LockRectanglesMustLieInsideTheLevelOnBlockCorners)
{
    struct Case
    {
        D3DFORMAT format;
        RECT rect;
        // Right and bottom are exclusive: {15, 11, 16, 12} is the last pixel of the level and
        // passes, while a right edge of 17 does not.
        bool accepted;
        // Compressed formats count in blocks of 4 x 4. DXT1 at left 4, top 8 is block column 1 in
        // block row 2, so 2 * 32 + 1 * 8 = 72.
        size_t offset;  // from the level's first byte
    };
    // 16 x 12 level: A8R8G8B8 pitch 64; DXT1 pitch 32 per block row, 8 per block.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {0, 0, 16, 12}, true, 0},
        {D3DFMT_A8R8G8B8, {3, 2, 5, 7}, true, 2 * 64 + 3 * 4},
        {D3DFMT_A8R8G8B8, {15, 11, 16, 12}, true, 11 * 64 + 15 * 4},
        {D3DFMT_A8R8G8B8, {0, 0, 17, 12}, false, 0},
        {D3DFMT_A8R8G8B8, {0, 0, 16, 13}, false, 0},
        {D3DFMT_A8R8G8B8, {-1, 0, 4, 4}, false, 0},
        {D3DFMT_A8R8G8B8, {4, 4, 4, 8}, false, 0},
        {D3DFMT_A8R8G8B8, {6, 4, 2, 8}, false, 0},
        {D3DFMT_A8R8G8B8, {20, 20, 24, 24}, false, 0},
        {D3DFMT_DXT1, {4, 8, 12, 12}, true, 2 * 32 + 1 * 8},
        {D3DFMT_DXT1, {2, 0, 8, 4}, false, 0},
        {D3DFMT_DXT1, {0, 0, 6, 4}, false, 0},
        {D3DFMT_DXT5, {8, 4, 16, 12}, true, 1 * 64 + 2 * 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " rect " << c.rect.left << "," << c.rect.top
                                        << "," << c.rect.right << "," << c.rect.bottom);
        MemoryTexture* texture = MakeTexture(16, 12, 1, 0, c.format, D3DPOOL_MANAGED);
        ASSERT_NE(texture, nullptr);
        D3DLOCKED_RECT whole;
        // This lock is taken for its address and pitch. It must be closed before the next one,
        // since a level that is still locked refuses a second lock.
        ASSERT_EQ(texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
        texture->UnlockRect(0);
        D3DLOCKED_RECT part;
        const HRESULT hr = texture->LockRect(0, &part, &c.rect, 0);
        EXPECT_EQ(hr, c.accepted ? D3D_OK : D3DERR_INVALIDCALL);
        if (c.accepted)
        {
            EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), ptrdiff_t(c.offset));
            // A partial lock keeps the pitch of the full level, so stepping by Pitch still reaches
            // the next row of the level and not of the rectangle.
            EXPECT_EQ(part.Pitch, whole.Pitch);
            texture->UnlockRect(0);
        }
        texture->Release();
    }
}

// Levels smaller than a block are stored as a full block, yet their lock rectangles are checked
// against the level's own size in pixels.
TEST(D3D9Memory, LevelsUnderABlockLockAsOneWholeBlock)
{
    // 8 x 8 DXT1 chain: 8x8, 4x4, 2x2, 1x1; the last two still hold one 8-byte block.
    MemoryTexture* texture = MakeTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    // The 8-pixel level is two 8-byte blocks across, so its pitch is 16; widths 4, 2 and 1 each
    // round up to one block, which is 8.
    const INT pitches[] = {16, 8, 8, 8};
    for (UINT level = 0; level < 4; ++level)
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, pitches[level]);
        // The top level has 2 x 2 blocks of 8 bytes, which makes 32; the others hold a single
        // block.
        EXPECT_EQ(texture->Level(level)->Image().ByteSize(), level == 0 ? 32u : 8u);
        // Eight bytes is one DXT1 block, the least that a level holds, so the write stays in
        // bounds even at 1 x 1.
        std::memset(locked.pBits, 0x5A, 8);
        texture->UnlockRect(level);
    }
    // The 2 x 2 level takes a rectangle of its own size (not a block's).
    RECT small{0, 0, 2, 2};
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(2, &locked, &small, 0), D3D_OK);
    texture->UnlockRect(2);
    // This rectangle matches the stored block but goes past the 2 x 2 level, so it is refused
    // although the memory is there.
    RECT beyond{0, 0, 4, 4};
    EXPECT_EQ(texture->LockRect(2, &locked, &beyond, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

// Rows are packed without padding, and compressed sizes are rounded up to whole blocks in both
// directions.
TEST(D3D9Memory, PitchesAndSizesFollowTheFormat)
{
    struct Case
    {
        D3DFORMAT format;
        UINT width;
        UINT height;
        // Bytes from one row to the next, or from one block row to the next. A4R4G4B4 at width 7
        // gives 7 * 2 = 14, not rounded up to a multiple of 4.
        UINT pitch;
        // Pitch times the number of rows or block rows. DXT1 at 5 x 5 needs 2 x 2 blocks: the
        // pitch is 2 * 8 = 16 and the size 16 * 2 = 32.
        size_t bytes;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 5, 3, 20, 60},   {D3DFMT_X8R8G8B8, 1, 1, 4, 4},   {D3DFMT_R5G6B5, 3, 2, 6, 12},
        {D3DFMT_A4R4G4B4, 7, 1, 14, 14},   {D3DFMT_A8, 3, 3, 3, 9},         {D3DFMT_R32F, 2, 2, 8, 16},
        {D3DFMT_DXT1, 5, 5, 16, 32},       {D3DFMT_DXT3, 4, 4, 16, 16},     {D3DFMT_DXT5, 1, 1, 16, 16},
        {D3DFMT_DXT5, 12, 4, 48, 48},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height);
        MemoryImage image;
        ASSERT_TRUE(image.Define(c.format, c.width, c.height, 1));
        EXPECT_EQ(image.Pitch(), c.pitch);
        EXPECT_EQ(image.ByteSize(), c.bytes);
    }
    // Define reports bad input by returning false, both for a format without a known layout and
    // for a side of zero.
    MemoryImage unknown;
    EXPECT_FALSE(unknown.Define(D3DFMT_UNKNOWN, 4, 4, 1));
    EXPECT_FALSE(unknown.Define(D3DFMT_A8R8G8B8, 0, 4, 1));
}

// Runs the creation check alone, without making a resource. Several rows differ from a neighbour
// in one argument, so a refusal points at one rule: 3 levels pass for 256 x 64, 10 do not.
TEST(D3D9Memory, CreationIsCheckedAsDirect3D9ChecksIt)
{
    struct Case
    {
        D3DRESOURCETYPE type;
        // Cube rows give their edge as width and pass 0 for height and depth. A volume needs a
        // real depth, so 0 is refused there.
        UINT width, height, depth, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
        HRESULT expected;
        // Compared only for accepted rows; the 0 of a refused row is a filler. Levels 0 counts
        // halvings of the longest side: 256 x 64 gives 9, 5 x 3 gives 5, 2, 1 and so 3, and a
        // volume of 8 x 4 x 16 gives 5. AUTOGENMIPMAP reports 1.
        UINT levelCount;
    };
    constexpr HRESULT kRefused = D3DERR_INVALIDCALL;
    // Usage, format and pool are judged together. A render target passes in the default pool but
    // not in the managed one, and D24S8 passes with depth-stencil usage but not without it. A
    // depth-stencil cube, a render-target volume and the plain surface type are refused.
    const Case cases[] = {
        {D3DRTYPE_TEXTURE, 256, 64, 1, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK, 9},
        {D3DRTYPE_TEXTURE, 256, 64, 1, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK, 3},
        {D3DRTYPE_TEXTURE, 256, 64, 1, 10, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, kRefused, 0},
        {D3DRTYPE_TEXTURE, 0, 64, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, kRefused, 0},
        {D3DRTYPE_TEXTURE, 5, 3, 1, 0, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, D3D_OK, 3},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, kRefused, 0},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 1, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, kRefused, 0},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK, 1},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, kRefused, 0},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, kRefused, 0},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8, D3DPOOL_MANAGED, kRefused, 0},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, D3D_OK, 1},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 1, 0, D3DFMT_D24S8, D3DPOOL_DEFAULT, kRefused, 0},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK, 1},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 4, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, kRefused, 0},
        {D3DRTYPE_TEXTURE, 64, 64, 1, 1, 0, D3DFMT_A8R8G8B8, static_cast<D3DPOOL>(7), kRefused, 0},
        {D3DRTYPE_CUBETEXTURE, 32, 0, 0, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, D3D_OK, 6},
        {D3DRTYPE_CUBETEXTURE, 32, 0, 0, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16, D3DPOOL_DEFAULT, kRefused, 0},
        {D3DRTYPE_VOLUMETEXTURE, 8, 4, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK, 5},
        {D3DRTYPE_VOLUMETEXTURE, 8, 4, 0, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, kRefused, 0},
        {D3DRTYPE_VOLUMETEXTURE, 8, 8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, kRefused, 0},
        {D3DRTYPE_SURFACE, 8, 8, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, kRefused, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        // Reset for each row, so a count left by the row before cannot make this one pass.
        UINT levelCount = 0;
        EXPECT_EQ(CheckTextureCreation(c.type, c.width, c.height, c.depth, c.levels, c.usage, c.format, c.pool,
                                       levelCount),
                  c.expected);
        if (c.expected == D3D_OK)
        {
            EXPECT_EQ(levelCount, c.levelCount);
        }
    }
}

// Each side halves on its own and stops at 1, so the chain goes on until the longer side gets
// there too.
TEST(D3D9Memory, LevelDescriptionsHalveDownToOne)
{
    MemoryTexture* texture = MakeTexture(16, 4, 0, D3DUSAGE_DYNAMIC, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM);
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    const UINT widths[] = {16, 8, 4, 2, 1};
    // The height reaches 1 at level 2 while the width is still 4, so levels 3 and 4 are 2 x 1 and
    // 1 x 1.
    const UINT heights[] = {4, 2, 1, 1, 1};
    for (UINT level = 0; level < 5; ++level)
    {
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, widths[level]);
        EXPECT_EQ(desc.Height, heights[level]);
        EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
        // A level describes itself as a surface, not as a texture, but reports the usage and pool
        // that the texture was made with.
        EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
        EXPECT_EQ(desc.Usage, D3DUSAGE_DYNAMIC);
        EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    }
    D3DSURFACE_DESC desc;
    EXPECT_EQ(texture->GetLevelDesc(5, &desc), D3DERR_INVALIDCALL);
    texture->Release();
}

// A level surface has no count of its own: AddRef and Release on it move the texture's count.
// Either pointer can therefore keep the whole texture alive, and the last Release through either
// one destroys it.
TEST(D3D9Memory, LevelSurfacesShareTheTexturesReferenceCount)
{
    ResourceTally tally;
    std::vector<std::string> log;
    // Constructed directly, without the creation check, so the level count has to be a resolved
    // number; here it is 2.
    auto* texture = new RecordingTexture(nullptr, &tally, 8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    texture->log = &log;
    EXPECT_EQ(tally.Live(D3DPOOL_MANAGED), 1u);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &surface), D3D_OK);
    // One reference from new and one that GetSurfaceLevel took for its caller.
    EXPECT_EQ(texture->RefCount(), 2u);
    EXPECT_EQ(surface->AddRef(), 3u);

    IDirect3DTexture9* container = nullptr;
    // GetContainer takes a reference as well and brings the count to 4, which is why the
    // container's Release below returns 3.
    ASSERT_EQ(surface->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), D3D_OK);
    EXPECT_EQ(container, static_cast<IDirect3DTexture9*>(texture));
    // Starts out non-null, so the check after the call shows that a refused query writes null to
    // the output.
    void* cube = reinterpret_cast<void*>(1);
    EXPECT_EQ(surface->GetContainer(IID_IDirect3DCubeTexture9, &cube), E_NOINTERFACE);
    EXPECT_EQ(cube, nullptr);
    EXPECT_EQ(container->Release(), 3u);

    // Gives up the reference from new. The two held through the surface, from GetSurfaceLevel and
    // AddRef, keep the texture alive.
    EXPECT_EQ(texture->Release(), 2u);
    EXPECT_EQ(surface->Release(), 1u);
    EXPECT_TRUE(log.empty());
    // The last reference goes through the surface, and this is the point where the release hook
    // runs and the tally drops.
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(log, std::vector<std::string>{"release"});
    EXPECT_EQ(tally.Live(D3DPOOL_MANAGED), 0u);
}

// An accepted query adds a reference; a refused one adds none and clears the output pointer.
TEST(D3D9Memory, QueryInterfaceAnswersTheInterfaceAndItsBases)
{
    MemoryTexture* texture = MakeTexture(4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED);
    const GUID* answered[] = {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9,
                              &IID_IDirect3DTexture9};
    for (const GUID* id : answered)
    {
        void* object = nullptr;
        EXPECT_EQ(texture->QueryInterface(*id, &object), S_OK);
        EXPECT_NE(object, nullptr);
    }
    // One reference from new and four from the accepted queries.
    EXPECT_EQ(texture->RefCount(), 5u);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(texture->QueryInterface(IID_IDirect3DSurface9, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(texture->QueryInterface(IID_IDirect3DCubeTexture9, &object), E_NOINTERFACE);
    // Gives back the four query references, so that the next Release is the one that ends the
    // texture.
    for (int i = 0; i < 4; ++i)
        texture->Release();
    EXPECT_EQ(texture->Release(), 0u);
}

// Textures, buffers and plain surfaces are counted under their own pool from construction to the
// last Release, and Total adds the pools together.
TEST(D3D9Memory, TallyCountsLiveResourcesByPool)
{
    ResourceTally tally;
    MemoryTexture* managed = MakeTexture(4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &tally);
    MemoryTexture* target = MakeTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tally);
    auto* buffer = new MemoryVertexBuffer(nullptr, &tally, 64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT);
    D3DSURFACE_DESC desc;
    desc.Format = D3DFMT_A8R8G8B8;
    // A plain surface takes its pool from the description, so this one is counted as system
    // memory.
    desc.Pool = D3DPOOL_SYSTEMMEM;
    desc.Width = desc.Height = 4;
    auto* plain = new MemorySurface(nullptr, &tally, desc, true);
    // The render target and the vertex buffer are both in the default pool.
    EXPECT_EQ(tally.Live(D3DPOOL_DEFAULT), 2u);
    EXPECT_EQ(tally.Live(D3DPOOL_MANAGED), 1u);
    EXPECT_EQ(tally.Live(D3DPOOL_SYSTEMMEM), 1u);
    EXPECT_EQ(tally.Total(), 4u);
    target->Release();
    buffer->Release();
    EXPECT_EQ(tally.Live(D3DPOOL_DEFAULT), 0u);
    managed->Release();
    plain->Release();
    EXPECT_EQ(tally.Total(), 0u);
}

// The callback waits for the whole tally to reach zero, including objects that belong to no pool,
// and then runs once.
TEST(D3D9Memory, TallyTellsItsOwnerWhenTheLastCountedObjectGoes)
{
    ResourceTally tally;
    int calls = 0;
    // The lambda captures nothing; the counter reaches it through lastGoneOwner, which comes back
    // as the void pointer.
    tally.lastGone = [](void* owner) { ++*static_cast<int*>(owner); };
    tally.lastGoneOwner = &calls;
    MemoryTexture* texture = MakeTexture(4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &tally);
    // A declaration of nothing but the end marker is accepted, which makes it the smallest one to
    // count.
    const D3DVERTEXELEMENT9 end[] = {D3DDECL_END()};
    std::vector<D3DVERTEXELEMENT9> elements;
    ASSERT_EQ(CheckVertexDeclaration(end, elements), D3D_OK);
    auto* declaration = new MemoryVertexDeclaration(nullptr, elements, &tally);
    // A pixel shader version token followed directly by the end token; the 2 passed below is the
    // number of tokens.
    const DWORD program[] = {0xFFFF0200, 0x0000FFFF};
    auto* shader = new MemoryPixelShader(nullptr, program, 2, &tally);
    // The declaration and the shader add to Total but not to the managed count, which stays at 1
    // for the texture.
    EXPECT_EQ(tally.Total(), 3u);
    EXPECT_EQ(tally.Live(D3DPOOL_MANAGED), 1u);
    texture->Release();
    shader->Release();
    // The managed count is already back to 0 here, but the declaration still counts, so the owner
    // has not been told.
    EXPECT_EQ(calls, 0);
    declaration->Release();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tally.Total(), 0u);
}

// Covers storing, asking for the size, reading, replacing and freeing a value under a GUID key.
TEST(D3D9Memory, PrivateDataIsKeptByGuid)
{
    MemoryTexture* texture = MakeTexture(4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED);
    const GUID key{0xEADC4C99, 0x441B, 0x42DD, {0xA9, 0xEF, 0x9B, 0x90, 0xA0, 0xF1, 0xD6, 0x8B}};
    // Differs from key only in its last byte, so a lookup that compared less than the full GUID
    // would wrongly find the value.
    const GUID other{0xEADC4C99, 0x441B, 0x42DD, {0xA9, 0xEF, 0x9B, 0x90, 0xA0, 0xF1, 0xD6, 0x8C}};
    const uint32_t index = 1234;
    ASSERT_EQ(texture->SetPrivateData(key, &index, sizeof(index), 0), D3D_OK);

    DWORD size = 0;
    // A null buffer asks only for the size, which comes back through the last argument.
    EXPECT_EQ(texture->GetPrivateData(key, nullptr, &size), D3D_OK);
    EXPECT_EQ(size, 4u);
    uint16_t small = 0;
    size = sizeof(small);
    // Two bytes cannot hold the four stored, so the call fails and writes the needed size into the
    // same variable.
    EXPECT_EQ(texture->GetPrivateData(key, &small, &size), D3DERR_MOREDATA);
    EXPECT_EQ(size, 4u);
    uint32_t read = 0;
    // The size goes in as the room available and comes out as the bytes stored, so it is set again
    // before a read.
    size = sizeof(read);
    ASSERT_EQ(texture->GetPrivateData(key, &read, &size), D3D_OK);
    EXPECT_EQ(read, 1234u);
    EXPECT_EQ(texture->GetPrivateData(other, &read, &size), D3DERR_NOTFOUND);

    const uint32_t replaced = 99;
    // Setting a key that is already in use replaces the old value; no free is needed first.
    texture->SetPrivateData(key, &replaced, sizeof(replaced), 0);
    size = sizeof(read);
    texture->GetPrivateData(key, &read, &size);
    EXPECT_EQ(read, 99u);

    EXPECT_EQ(texture->FreePrivateData(key), D3D_OK);
    EXPECT_EQ(texture->GetPrivateData(key, &read, &size), D3DERR_NOTFOUND);
    EXPECT_EQ(texture->FreePrivateData(key), D3DERR_NOTFOUND);
    texture->Release();
}

// With D3DSPD_IUNKNOWN the stored value is an interface pointer, and the holder keeps a reference
// on it. The count of the held texture shows when that reference is taken and given back.
TEST(D3D9Memory, PrivateInterfacesAreHeldUntilReplacedFreedOrDestroyed)
{
    MemoryTexture* holder = MakeTexture(4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED);
    MemoryTexture* held = MakeTexture(4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED);
    const GUID key{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    IUnknown* pointer = static_cast<IDirect3DTexture9*>(held);
    // The data is the address of the pointer variable and the size must be that of a pointer, so 3
    // is refused and nothing is held.
    EXPECT_EQ(holder->SetPrivateData(key, &pointer, 3, D3DSPD_IUNKNOWN), D3DERR_INVALIDCALL);
    ASSERT_EQ(holder->SetPrivateData(key, &pointer, sizeof(pointer), D3DSPD_IUNKNOWN), D3D_OK);
    EXPECT_EQ(held->RefCount(), 2u);

    IUnknown* out = nullptr;
    DWORD size = sizeof(out);
    ASSERT_EQ(holder->GetPrivateData(key, &out, &size), D3D_OK);
    EXPECT_EQ(out, pointer);
    // One from new, one for the holder and one that GetPrivateData took for the caller, who has to
    // release it.
    EXPECT_EQ(held->RefCount(), 3u);
    out->Release();

    holder->FreePrivateData(key);
    EXPECT_EQ(held->RefCount(), 1u);
    // Stored again so that the next step can show the holder's own end dropping the reference,
    // without a call to FreePrivateData.
    holder->SetPrivateData(key, &pointer, sizeof(pointer), D3DSPD_IUNKNOWN);
    EXPECT_EQ(held->RefCount(), 2u);
    holder->Release();
    EXPECT_EQ(held->RefCount(), 1u);
    held->Release();
}

// The dirty region is kept in level-0 pixels as one box that grows to enclose what is added,
// whichever level was written.
TEST(D3D9Memory, WritingLocksMarkScaledDirtyRegions)
{
    MemoryTexture* texture = MakeTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    D3DBOX box;
    // A new texture starts out dirty over its full size, before any lock.
    ASSERT_TRUE(texture->State().Dirty(0, box));
    EXPECT_EQ(box.Right, 64u);
    EXPECT_EQ(box.Bottom, 32u);
    // Cleared first, so that what is found below can come only from the locks that follow.
    texture->State().ClearDirty();
    EXPECT_FALSE(texture->State().Dirty(0, box));

    D3DLOCKED_RECT locked;
    // Reading changes nothing, and NO_DIRTY_UPDATE asks for a write to go unrecorded, so neither
    // pair of calls marks a region.
    texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY);
    texture->UnlockRect(1);
    texture->LockRect(1, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE);
    texture->UnlockRect(1);
    EXPECT_FALSE(texture->State().Dirty(0, box));

    RECT rect{2, 3, 5, 4};  // on level 2 (16 x 8): level-0 pixels 8,12 .. 20,16
    ASSERT_EQ(texture->LockRect(2, &locked, &rect, 0), D3D_OK);
    texture->UnlockRect(2);
    ASSERT_TRUE(texture->State().Dirty(0, box));
    // Level 2 is two halvings down, so each edge is multiplied by 4; the right edge, for example,
    // is 5 * 4 = 20.
    EXPECT_EQ(box.Left, 8u);
    EXPECT_EQ(box.Top, 12u);
    EXPECT_EQ(box.Right, 20u);
    EXPECT_EQ(box.Bottom, 16u);

    // Given in level-0 pixels. The box grows to enclose both areas, from 0,0 to 20,16, and does
    // not keep two separate rectangles.
    RECT added{0, 0, 1, 1};
    EXPECT_EQ(texture->AddDirtyRect(&added), D3D_OK);
    texture->State().Dirty(0, box);
    EXPECT_EQ(box.Left, 0u);
    EXPECT_EQ(box.Top, 0u);
    EXPECT_EQ(box.Right, 20u);
    // One pixel wider than the 64-pixel level, so it is refused rather than cut to fit.
    RECT outside{0, 0, 65, 1};
    EXPECT_EQ(texture->AddDirtyRect(&outside), D3DERR_INVALIDCALL);
    texture->Release();
}

// A lock that may write gives one entry on locking and one on unlocking, and the unlock entry
// carries the locked rectangle.
TEST(D3D9Memory, HooksSeeEachWritingLock)
{
    std::vector<std::string> log;
    auto* texture = new RecordingTexture(nullptr, nullptr, 8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    texture->log = &log;
    D3DLOCKED_RECT locked;
    RECT rect{1, 1, 3, 4};
    texture->LockRect(1, &locked, &rect, 0);
    texture->UnlockRect(1);
    texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
    texture->UnlockRect(0);
    // The read-only lock leaves its lock entry, with flags 16, but no unlock entry. The log is
    // compared before Release, which would add an entry of its own.
    EXPECT_EQ(log, (std::vector<std::string>{"lock 1 0 0", "unlock 1 0 1,1,3,4", "lock 0 0 16"}));
    texture->Release();
}

// A face and a level together pick one image, and the surfaces handed out share the cube's
// reference count.
TEST(D3D9Memory, CubeFacesAreSeparateImages)
{
    UINT levels = 0;
    ASSERT_EQ(CheckTextureCreation(D3DRTYPE_CUBETEXTURE, 8, 0, 0, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, levels),
              D3D_OK);
    auto* cube = new MemoryCubeTexture(nullptr, nullptr, 8, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    EXPECT_EQ(cube->GetLevelCount(), 4u);
    for (UINT face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 1, &locked, nullptr, 0), D3D_OK);
        // Level 1 of an 8-pixel cube is 4 x 4 at 4 bytes, so 64 bytes. Each face gets its own
        // value, from 1 to 6.
        std::memset(locked.pBits, int(face + 1), 4 * 4 * 4);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 1);
    }
    // Read back only after the six writes: if faces shared memory, the earlier ones would now show
    // a later face's value.
    for (UINT face = 0; face < 6; ++face)
        EXPECT_EQ(cube->Level(face, 1)->Image().Bits()[0], face + 1);
    IDirect3DSurface9* surface = nullptr;
    // Faces run from 0 to 5, so 6 is the first one refused.
    EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(6), 0, &surface), D3DERR_INVALIDCALL);
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 3, &surface), D3D_OK);
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(cube->RefCount(), 2u);
    surface->Release();
    EXPECT_EQ(cube->Release(), 0u);
}

// A volume is stored slice after slice, so an address inside it is front * SlicePitch + top *
// RowPitch + left * bytes per pixel.
TEST(D3D9Memory, VolumeSlicesFollowEachOther)
{
    UINT levels = 0;
    ASSERT_EQ(
        CheckTextureCreation(D3DRTYPE_VOLUMETEXTURE, 4, 2, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, levels),
        D3D_OK);
    auto* volume = new MemoryVolumeTexture(nullptr, nullptr, 4, 2, 8, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    EXPECT_EQ(volume->GetLevelCount(), 4u);
    D3DLOCKED_BOX whole;
    ASSERT_EQ(volume->LockBox(0, &whole, nullptr, 0), D3D_OK);
    // Four pixels of 4 bytes make a row of 16, and two such rows make a slice of 32.
    EXPECT_EQ(whole.RowPitch, 16);
    EXPECT_EQ(whole.SlicePitch, 32);
    volume->UnlockBox(0);
    // The order is left, top, right, bottom, front, back, so this box starts at slice 5, row 1,
    // column 1: 160 + 16 + 4 = 180 bytes in.
    D3DBOX box{1, 1, 3, 2, 5, 7};
    D3DLOCKED_BOX part;
    ASSERT_EQ(volume->LockBox(0, &part, &box, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 5 * 32 + 1 * 16 + 1 * 4);
    volume->UnlockBox(0);
    // The back edge of 9 lies past the 8 slices.
    D3DBOX outside{0, 0, 4, 2, 0, 9};
    EXPECT_EQ(volume->LockBox(0, &part, &outside, 0), D3DERR_INVALIDCALL);
    D3DVOLUME_DESC desc;
    // From 4 x 2 x 8, three halvings bring the depth to 1, while width and height got there
    // earlier and stayed at 1.
    ASSERT_EQ(volume->GetLevelDesc(3, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Depth, 1u);
    EXPECT_EQ(desc.Type, D3DRTYPE_VOLUME);
    IDirect3DVolume9* level = nullptr;
    ASSERT_EQ(volume->GetVolumeLevel(2, &level), D3D_OK);
    // A volume level shares its texture's count, as a surface level does.
    EXPECT_EQ(volume->RefCount(), 2u);
    level->Release();
    volume->Release();
}

// SetLOD returns the value held before the call, and in a system-memory texture the value stays 0.
TEST(D3D9Memory, LodIsKeptForManagedTexturesOnly)
{
    MemoryTexture* managed = MakeTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    EXPECT_EQ(managed->SetLOD(2), 0u);
    EXPECT_EQ(managed->GetLOD(), 2u);
    // The call returns the old 2 and stores 4: a value past the chain is cut to the last of the
    // five levels.
    EXPECT_EQ(managed->SetLOD(40), 2u);
    EXPECT_EQ(managed->GetLOD(), 4u);
    managed->Release();
    MemoryTexture* system = MakeTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(system->SetLOD(2), 0u);
    EXPECT_EQ(system->GetLOD(), 0u);
    system->Release();
}

// Each row locks a fresh buffer of 64 bytes. An accepted lock is checked by its distance from the
// buffer's first byte.
TEST(D3D9Memory, BufferLockRangesAndFlags)
{
    struct Case
    {
        DWORD usage;
        UINT offset, size;
        DWORD flags;
        HRESULT expected;
        // Compared only when the lock is accepted.
        UINT lockedOffset;
    };
    // A size of 0 is accepted while the offset is inside the buffer, but not at 64, where nothing
    // is left. Offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and look as if it
    // fitted, so the range check must not rely on that sum.
    const Case cases[] = {
        {0, 0, 0, 0, D3D_OK, 0},
        {0, 16, 0, 0, D3D_OK, 16},
        {0, 60, 4, 0, D3D_OK, 60},
        {0, 60, 8, 0, D3DERR_INVALIDCALL, 0},
        {0, 64, 0, 0, D3DERR_INVALIDCALL, 0},
        {0, 0xFFFFFFF0u, 0x20, 0, D3DERR_INVALIDCALL, 0},
        {D3DUSAGE_WRITEONLY, 0, 0, D3DLOCK_DISCARD, D3D_OK, 0},
        {D3DUSAGE_DYNAMIC, 8, 8, D3DLOCK_NOOVERWRITE, D3D_OK, 8},
        {D3DUSAGE_DYNAMIC, 0, 0, D3DLOCK_DISCARD | D3DLOCK_READONLY, D3DERR_INVALIDCALL, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size << " flags " << c.flags);
        auto* buffer = new MemoryVertexBuffer(nullptr, nullptr, 64, c.usage, 0, D3DPOOL_DEFAULT);
        void* base = nullptr;
        // Taken for the base address alone. Later locks return addresses in the same storage, so
        // the difference is the offset.
        ASSERT_EQ(buffer->Lock(0, 0, &base, D3DLOCK_READONLY), D3D_OK);
        buffer->Unlock();
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(c.offset, c.size, &data, c.flags), c.expected);
        if (c.expected == D3D_OK)
        {
            EXPECT_EQ(static_cast<uint8_t*>(data) - static_cast<uint8_t*>(base), ptrdiff_t(c.lockedOffset));
            EXPECT_EQ(buffer->Unlock(), D3D_OK);
        }
        // No lock is open at this point, whether the lock under test was refused or was closed
        // just above, so one more unlock must fail.
        EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
        buffer->Release();
    }
}

// DISCARD on a dynamic buffer drops the old bytes of the whole buffer, even when the lock covers
// just a part of it.
TEST(D3D9Memory, DiscardRenewsADynamicBufferAndNoOverwriteKeepsIt)
{
    struct Case
    {
        DWORD usage;
        DWORD flags;
        bool kept;
    };
    const Case cases[] = {
        {D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DLOCK_DISCARD, false},
        {D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DLOCK_NOOVERWRITE, true},
        {D3DUSAGE_DYNAMIC, 0, true},
        // A buffer that is not dynamic ignores DISCARD.
        {D3DUSAGE_WRITEONLY, D3DLOCK_DISCARD, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "usage " << c.usage << " flags " << c.flags);
        auto* buffer = new MemoryIndexBuffer(nullptr, nullptr, 32, c.usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memset(data, 0x77, 32);
        buffer->Unlock();
        // Locks the second half only, so that byte 0 lies outside the locked range and can show
        // what happened to the rest.
        ASSERT_EQ(buffer->Lock(16, 16, &data, c.flags), D3D_OK);
        EXPECT_EQ(buffer->Store().Data()[0] == 0x77, c.kept);
        // The first byte of the locked range is byte 16 of the buffer; it must agree with byte 0
        // on whether the fill survived.
        EXPECT_EQ(static_cast<uint8_t*>(data)[0] == 0x77, c.kept);
        buffer->Unlock();
        buffer->Release();
    }
}

// Unlike a texture level, a buffer may be locked again while it is locked. The hook runs when the
// last lock closes, with one span that encloses the writing locks.
TEST(D3D9Memory, NestedBufferLocksReportTheWrittenSpanOnce)
{
    std::vector<std::string> log;
    auto* buffer = new RecordingVertexBuffer(nullptr, nullptr, 100, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT);
    buffer->log = &log;
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    ASSERT_EQ(buffer->Lock(40, 10, &a, 0), D3D_OK);
    ASSERT_EQ(buffer->Lock(10, 5, &b, D3DLOCK_NOOVERWRITE), D3D_OK);
    // A read-only lock counts towards the open locks but adds nothing to the written span.
    ASSERT_EQ(buffer->Lock(80, 20, &c, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(buffer->Store().LockCount(), 3u);
    buffer->Unlock();
    buffer->Unlock();
    EXPECT_TRUE(log.empty());
    buffer->Unlock();
    // The writing locks cover bytes 40 to 50 and 10 to 15, so the span runs from 10 to 50: offset
    // 10, size 40. Bytes 80 to 100 were only read.
    EXPECT_EQ(log, std::vector<std::string>{"unlock 10 40"});
    log.clear();
    // With only a read-only lock there is no written span, so the hook is not called at all. The
    // span of the earlier locks has not been carried over either.
    buffer->Lock(0, 0, &a, D3DLOCK_READONLY);
    buffer->Unlock();
    EXPECT_TRUE(log.empty());
    buffer->Release();
}

// One check serves vertex and index buffers, told apart by the format. It refuses a zero size,
// dynamic usage in the managed pool, usages that belong to textures and formats that are neither
// vertex data nor an index.
TEST(D3D9Memory, BufferCreationIsChecked)
{
    EXPECT_EQ(CheckBufferCreation(96, D3DUSAGE_WRITEONLY, D3DFMT_VERTEXDATA, D3DPOOL_DEFAULT), D3D_OK);
    EXPECT_EQ(CheckBufferCreation(0, 0, D3DFMT_VERTEXDATA, D3DPOOL_DEFAULT), D3DERR_INVALIDCALL);
    EXPECT_EQ(CheckBufferCreation(64, D3DUSAGE_DYNAMIC, D3DFMT_VERTEXDATA, D3DPOOL_MANAGED), D3DERR_INVALIDCALL);
    EXPECT_EQ(CheckBufferCreation(64, D3DUSAGE_RENDERTARGET, D3DFMT_VERTEXDATA, D3DPOOL_DEFAULT),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(CheckBufferCreation(64, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED), D3D_OK);
    // Six bytes would hold one and a half 32-bit indexes.
    EXPECT_EQ(CheckBufferCreation(6, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED), D3DERR_INVALIDCALL);
    EXPECT_EQ(CheckBufferCreation(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3DERR_INVALIDCALL);
    auto* buffer = new MemoryIndexBuffer(nullptr, nullptr, 24, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED);
    D3DINDEXBUFFER_DESC desc;
    ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    EXPECT_EQ(desc.Type, D3DRTYPE_INDEXBUFFER);
    EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.Size, 24u);
    buffer->Release();
}

// An accepted declaration is copied out with its end marker, and the object gives back the same
// list. The refused ones below each break a single rule.
TEST(D3D9Memory, DeclarationsAreCheckedAndGivenBack)
{
    const D3DVERTEXELEMENT9 good[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    std::vector<D3DVERTEXELEMENT9> elements;
    ASSERT_EQ(CheckVertexDeclaration(good, elements), D3D_OK);
    EXPECT_EQ(elements.size(), 4u);
    // FLOAT3 takes 12 bytes and D3DCOLOR 4, so stream 0 is 16 bytes long; stream 1 holds a FLOAT2
    // of 8.
    EXPECT_EQ(DeclarationStreamSize(elements, 0), 16u);
    EXPECT_EQ(DeclarationStreamSize(elements, 1), 8u);

    auto* declaration = new MemoryVertexDeclaration(nullptr, elements);
    UINT count = 0;
    // A null array asks only for the count, which includes the end marker, so the caller can size
    // its array to match.
    ASSERT_EQ(declaration->GetDeclaration(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 4u);
    D3DVERTEXELEMENT9 back[4];
    ASSERT_EQ(declaration->GetDeclaration(back, &count), D3D_OK);
    EXPECT_EQ(back[1].Offset, 12);
    // D3DDECL_END carries stream 0xFF, so the marker is seen to come back as the last element.
    EXPECT_EQ(back[3].Stream, 0xFF);
    declaration->Release();

    // The offsets differ, but usage and usage index are the same, and a shader input could not
    // tell the two elements apart.
    const D3DVERTEXELEMENT9 twice[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END(),
    };
    EXPECT_EQ(CheckVertexDeclaration(twice, elements), D3DERR_INVALIDCALL);
    const D3DVERTEXELEMENT9 badType[] = {{0, 0, 40, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    EXPECT_EQ(CheckVertexDeclaration(badType, elements), D3DERR_INVALIDCALL);
    // Streams are numbered 0 to 15, so 16 is one too many.
    const D3DVERTEXELEMENT9 badStream[] = {{16, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    EXPECT_EQ(CheckVertexDeclaration(badStream, elements), D3DERR_INVALIDCALL);
    // Offsets have to be multiples of 4.
    const D3DVERTEXELEMENT9 unaligned[] = {{0, 2, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    EXPECT_EQ(CheckVertexDeclaration(unaligned, elements), D3DERR_INVALIDCALL);
    // No end within the longest declaration.
    std::vector<D3DVERTEXELEMENT9> endless(MAXD3DDECLLENGTH + 1,
                                           D3DVERTEXELEMENT9{0, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0});
    // Gives each element its own pair of usage and usage index, such as 1 and 4 for element 20, so
    // the rule against repeated pairs is not what refuses the list.
    for (size_t i = 0; i < endless.size(); ++i)
    {
        endless[i].Usage = BYTE(i / 16);
        endless[i].UsageIndex = BYTE(i % 16);
    }
    EXPECT_EQ(CheckVertexDeclaration(endless.data(), elements), D3DERR_INVALIDCALL);
    EXPECT_EQ(CheckVertexDeclaration(nullptr, elements), D3DERR_INVALIDCALL);
}

// Only the default method draws, and programs name usage indexes 0 to 15:
// anything else is refused when the declaration is made, not drawn as
// something it is not.
TEST(D3D9Memory, DeclarationsKeepToWhatTheBackEndsDraw)
{
    struct Case
    {
        BYTE method;
        BYTE usageIndex;
        HRESULT expected;
    };
    // Each refused row is wrong in one field. Index 15 is the last one allowed and 16 the first
    // one refused; method 7 lies just past the last defined method.
    const Case cases[] = {
        {D3DDECLMETHOD_DEFAULT, 0, D3D_OK},
        {D3DDECLMETHOD_DEFAULT, 15, D3D_OK},
        {D3DDECLMETHOD_DEFAULT, 16, D3DERR_INVALIDCALL},
        {D3DDECLMETHOD_DEFAULT, 255, D3DERR_INVALIDCALL},
        {D3DDECLMETHOD_PARTIALU, 0, D3DERR_INVALIDCALL},
        {D3DDECLMETHOD_PARTIALV, 0, D3DERR_INVALIDCALL},
        {D3DDECLMETHOD_CROSSUV, 0, D3DERR_INVALIDCALL},
        {D3DDECLMETHOD_UV, 0, D3DERR_INVALIDCALL},
        {D3DDECLMETHOD_LOOKUP, 0, D3DERR_INVALIDCALL},
        {D3DDECLMETHOD_LOOKUPPRESAMPLED, 0, D3DERR_INVALIDCALL},
        {7, 0, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        // The element in question follows a good one.
        const D3DVERTEXELEMENT9 declaration[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, c.method, D3DDECLUSAGE_TEXCOORD, c.usageIndex},
            D3DDECL_END(),
        };
        std::vector<D3DVERTEXELEMENT9> elements;
        // BYTE is a character type, so the message casts to int to print numbers.
        EXPECT_EQ(CheckVertexDeclaration(declaration, elements), c.expected)
            << "method " << int(c.method) << ", usage index " << int(c.usageIndex);
    }
}

// The size is the sum of the parts that the format names, and 0 stands for a format that is
// refused.
TEST(D3D9Memory, FlexibleVertexFormatSizes)
{
    struct Case
    {
        DWORD fvf;
        UINT size;
    };
    // XYZRHW 16 + DIFFUSE 4 + one texture pair 8 = 28. TEXCOORDSIZE3(1) widens only the second
    // set: 12 + 8 + 12 = 32. A last beta kept as UBYTE4 still takes 4 bytes: 12 + 3 * 4 + 12 = 36.
    // The zero rows lack a position, set a reserved bit, name a last beta without any betas, or
    // ask for nine texture sets where eight is the limit.
    const Case cases[] = {
        {D3DFVF_XYZ, 12},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2, 36},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 24},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, 32},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), 32},
        {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 16},
        {D3DFVF_XYZB2 | D3DFVF_NORMAL, 32},
        {D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL, 36},
        {D3DFVF_XYZW | D3DFVF_PSIZE, 20},
        {D3DFVF_NORMAL, 0},
        {D3DFVF_XYZ | D3DFVF_RESERVED0, 0},
        {D3DFVF_XYZ | D3DFVF_LASTBETA_UBYTE4, 0},
        {D3DFVF_XYZ | 0x900, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fvf " << std::hex << c.fvf);
        EXPECT_EQ(FVFVertexSize(c.fvf), c.size);
    }
    std::vector<D3DVERTEXELEMENT9> elements;
    // The same format as the 28-byte row. XYZRHW becomes a transformed position of 16 bytes, so
    // the colour starts at 16 and the texture pair at 20; the fourth element is the end marker.
    ASSERT_TRUE(DeclarationFromFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, elements));
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].Usage, D3DDECLUSAGE_POSITIONT);
    EXPECT_EQ(elements[1].Usage, D3DDECLUSAGE_COLOR);
    EXPECT_EQ(elements[1].Offset, 16);
    EXPECT_EQ(elements[2].Usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(elements[2].Offset, 20);
}

// The end has to be found by stepping over comments and instructions by their lengths, because a
// comment may hold any value, the end token's included.
TEST(D3D9Memory, ShaderProgramsEndAtTheirEndToken)
{
    // vs_2_0: a comment of two tokens that holds an end-token value, one
    // instruction of two parameters whose length covers them, then the end.
    const DWORD program[] = {0xFFFE0200, 0x0002FFFE, 0x0000FFFF, 0x12345678, 0x02000001,
                             0x800F0000, 0x90E40000, 0x0000FFFF, 0xDEADBEEF};
    // The walk goes from the version at 0 to the comment at 1, skips its two tokens to the
    // instruction at 4, then steps over two parameters to the end at 7. That makes 8 tokens, and
    // the ninth is not counted.
    EXPECT_EQ(ShaderFunctionTokens(program, 9), 8u);
    // The limit of 7 stops just short of the end token, and a program without an end has length 0.
    EXPECT_EQ(ShaderFunctionTokens(program, 7), 0u);
    // The upper half of the first token marks neither a vertex nor a pixel shader, so the end
    // token after it does not help.
    const DWORD notAProgram[] = {0x00000200, 0x0000FFFF};
    EXPECT_EQ(ShaderFunctionTokens(notAProgram, 2), 0u);
    EXPECT_EQ(ShaderFunctionTokens(nullptr, 2), 0u);

    std::vector<DWORD> tokens(program, program + 8);
    UINT size = 0;
    // A null buffer asks for the size, which is in bytes and not in tokens: 8 * 4 = 32.
    ASSERT_EQ(CopyShaderTokens(tokens, nullptr, &size), D3D_OK);
    EXPECT_EQ(size, 32u);
    DWORD copy[8] = {};
    // Sixteen bytes hold only half of the program, so the copy is refused.
    size = 16;
    EXPECT_EQ(CopyShaderTokens(tokens, copy, &size), D3DERR_MOREDATA);
    size = sizeof(copy);
    ASSERT_EQ(CopyShaderTokens(tokens, copy, &size), D3D_OK);
    EXPECT_EQ(copy[4], 0x02000001u);
}

// For a surface made on its own, the constructor's last argument decides whether it locks; these
// two share one description and differ only there.
TEST(D3D9Memory, PlainSurfacesLockWhenMadeLockable)
{
    D3DSURFACE_DESC desc;
    desc.Format = D3DFMT_X8R8G8B8;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Width = 8;
    desc.Height = 2;
    auto* lockable = new MemorySurface(nullptr, nullptr, desc, true);
    auto* fixed = new MemorySurface(nullptr, nullptr, desc, false);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(lockable->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 32);
    EXPECT_EQ(lockable->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(lockable->UnlockRect(), D3D_OK);
    // The surface is unlocked by now, so it is the DISCARD flag that is refused, as the surface is
    // not dynamic.
    EXPECT_EQ(lockable->LockRect(&locked, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    EXPECT_EQ(fixed->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    void* container = reinterpret_cast<void*>(1);
    // A surface that belongs to no texture has no container to give, so the query fails and the
    // output is cleared.
    EXPECT_EQ(lockable->GetContainer(IID_IDirect3DTexture9, &container), E_NOINTERFACE);
    EXPECT_EQ(container, nullptr);
    EXPECT_EQ(lockable->GetType(), D3DRTYPE_SURFACE);
    lockable->Release();
    fixed->Release();
}

}  // namespace
