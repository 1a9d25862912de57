/*
 * Keeps Direct3D 9 resources in system memory and applies the API's rules to creating, locking and
 * describing them. A lock goes from the surface, volume or buffer to a MemoryImage or BufferStore,
 * which checks the range, allocates zeroed bytes on first use and remembers the lock; the object
 * then tells its texture or its own hook, and the unlock reports the remembered region the same
 * way. Texture levels forward their reference counts to the texture that owns them. The creation
 * checks stand apart: the constructors do not repeat them and take the level count as final.
 */
#include "platform/d3d9/d3d9_memory.h"

#include "platform/d3d9/d3d9_formats.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr UINT kCubeFaces = 6;
constexpr UINT kMaxStreams = 16;
constexpr UINT kMaxUsageIndex = 16;
constexpr DWORD kShaderEndToken = 0x0000FFFF;
constexpr DWORD kShaderCommentOpcode = 0xFFFE;

// Doubles as the bounds check for ResourceTally, which indexes its live counts by pool after this
// test has passed.
bool IsKnownPool(D3DPOOL pool)
{
    return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM ||
           pool == D3DPOOL_SCRATCH;
}

bool IsBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_VERTEXDATA || format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32;
}

// Makes `bytes` hold `size` zeroed bytes; false when memory runs out.
bool MakeBytes(std::vector<uint8_t>& bytes, size_t size)
{
    // A failed allocation becomes a plain false here, which callers pass on as a null pointer or
    // E_OUTOFMEMORY instead of letting the exception leave a Direct3D call.
    try
    {
        bytes.assign(size, 0);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// Front and Back are dropped, so this fits boxes of surfaces, whose depth range is 0 to 1.
RECT BoxToRect(const D3DBOX& box)
{
    RECT rect;
    rect.left = static_cast<LONG>(box.Left);
    rect.top = static_cast<LONG>(box.Top);
    rect.right = static_cast<LONG>(box.Right);
    rect.bottom = static_cast<LONG>(box.Bottom);
    return rect;
}

// A dirty rectangle of level 0 as a box; false when it is empty or reaches
// outside the level (a dirty rectangle need not follow block corners).
bool DirtyRectToBox(const RECT* rect, UINT width, UINT height, D3DBOX& box)
{
    if (rect == nullptr)
    {
        box = D3DBOX{0, 0, width, height, 0, 1};
        return true;
    }
    // The order makes the casts sound: once left is not negative and right is greater than left,
    // right is positive and cannot turn into a huge unsigned number.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        UINT(rect->right) > width || UINT(rect->bottom) > height)
        return false;
    box = D3DBOX{UINT(rect->left), UINT(rect->top), UINT(rect->right), UINT(rect->bottom), 0, 1};
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation rules

unsigned ResourceTally::Live(D3DPOOL pool) const
{
    return IsKnownPool(pool) ? live[pool].load() : 0;
}

// The counts are loaded one after another, so the sum is not a single snapshot while other threads
// add or remove.
unsigned ResourceTally::Total() const
{
    unsigned total = others.load();
    for (const std::atomic<unsigned>& count : live)
        total += count.load();
    return total;
}

// A pool value outside the known four is counted under others. Remove picks its counter by the
// same test, so it must be given the pool that Add was given, or one count stays up and another
// drops too far.
void ResourceTally::Add(D3DPOOL pool)
{
    if (IsKnownPool(pool))
        live[pool].fetch_add(1);
    else
        others.fetch_add(1);
}

void ResourceTally::Remove(D3DPOOL pool)
{
    if (IsKnownPool(pool))
        live[pool].fetch_sub(1);
    else
        others.fetch_sub(1);
    // Last: the hook may free the device that owns this tally.
    if (Total() == 0 && lastGone != nullptr)
        lastGone(lastGoneOwner);
}

void ResourceTally::AddOther()
{
    others.fetch_add(1);
}

void ResourceTally::RemoveOther()
{
    // All bits set is no known pool, so Remove takes its others branch and also runs the
    // last-object hook, which therefore has one place of its own.
    Remove(static_cast<D3DPOOL>(~0u));
}

// Halves the largest side down to 1 and counts the steps. 256 x 64 gives 9 levels, and 5 x 5 gives
// 3 (5, 2, 1). A size of 0 still counts as one level.
UINT FullLevelCount(UINT width, UINT height, UINT depth)
{
    UINT largest = std::max({width, height, depth});
    UINT levels = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

UINT LevelExtent(UINT size, UINT level)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, and by then every size has shrunk
    // to 1 anyway. Below that the size is halved rounding down, with 1 as the floor: 5 is 2 at
    // level 1 and 1 at level 3.
    if (level >= 32)
        return 1;
    return std::max(1u, size >> level);
}

bool IsDepthFormat(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D16;
}

// Outside the default pool every texture can be locked; in the default pool it takes the dynamic
// usage. The texture constructors ask this once and hand the answer to each of their levels.
bool IsTextureLockable(D3DPOOL pool, DWORD usage)
{
    return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
}

// Writes levelCount on success alone; after a refusal the caller's value is untouched. The result
// is the number of levels to build, which the texture constructors need, as opposed to the
// requested number, where 0 has a meaning of its own.
HRESULT CheckTextureCreation(D3DRESOURCETYPE type, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool, UINT& levelCount)
{
    if (type != D3DRTYPE_TEXTURE && type != D3DRTYPE_CUBETEXTURE && type != D3DRTYPE_VOLUMETEXTURE)
        return D3DERR_INVALIDCALL;
    // Sides a type does not have are overwritten before the zero test, so a flat texture passes
    // with any depth and a cube with any height.
    if (type != D3DRTYPE_VOLUMETEXTURE)
        depth = 1;
    if (type == D3DRTYPE_CUBETEXTURE)
        height = width;
    if (width == 0 || height == 0 || depth == 0 || !IsKnownPool(pool))
        return D3DERR_INVALIDCALL;
    // The format table also lists the two index formats, so finding an entry is not enough to make
    // a format usable for a texture.
    if (FindD3DFormat(format) == nullptr || IsBufferFormat(format))
        return D3DERR_INVALIDCALL;
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    const bool depthStencil = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    if (renderTarget && depthStencil)
        return D3DERR_INVALIDCALL;
    // Targets live on the card; so do dynamic textures, or in system memory.
    if ((renderTarget || depthStencil) && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) != 0 && (pool == D3DPOOL_MANAGED || pool == D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    // One comparison refuses both mismatches: depth-stencil usage on a colour format, and a depth
    // format without depth-stencil usage.
    if (depthStencil != IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    if (renderTarget && IsCompressedFormat(format))
        return D3DERR_INVALIDCALL;
    if (type == D3DRTYPE_VOLUMETEXTURE && (renderTarget || depthStencil))
        return D3DERR_INVALIDCALL;
    if (type == D3DRTYPE_CUBETEXTURE && depthStencil)
        return D3DERR_INVALIDCALL;
    // The size itself is not used here; the call refuses a top level whose pitch does not fit in
    // 32 bits. Lower levels are no wider, so testing the top one is enough.
    D3DLevelSize size;
    if (!D3DLockedLevelSize(format, width, height, size))
        return D3DERR_INVALIDCALL;
    const UINT full = FullLevelCount(width, height, depth);
    // With automatic mipmaps the application may ask for 0 or 1 levels and sees one, the top
    // level. CheckTextureUpdate relies on this when it matches level counts.
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) != 0)
    {
        if (levels > 1 || pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH)
            return D3DERR_INVALIDCALL;
        levelCount = 1;
        return D3D_OK;
    }
    if (levels > full)
        return D3DERR_INVALIDCALL;
    // A request of 0 means the full chain: 8 x 4 becomes 4 levels (8 x 4, 4 x 2, 2 x 1, 1 x 1).
    levelCount = levels == 0 ? full : levels;
    return D3D_OK;
}

// Shared by both buffer kinds, so it accepts the vertex and the index formats alike; the two
// wrappers below add what is particular to each. An index buffer must hold a whole number of
// indices, so 6 bytes suit INDEX16 but not INDEX32.
HRESULT CheckBufferCreation(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    if (length == 0 || !IsKnownPool(pool) || !IsBufferFormat(format))
        return D3DERR_INVALIDCALL;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_AUTOGENMIPMAP)) != 0)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) != 0 && (pool == D3DPOOL_MANAGED || pool == D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    if (format == D3DFMT_INDEX32 && length % 4 != 0)
        return D3DERR_INVALIDCALL;
    if (format == D3DFMT_INDEX16 && length % 2 != 0)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT CheckVertexBufferCreation(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
{
    const HRESULT hr = CheckBufferCreation(length, usage, D3DFMT_VERTEXDATA, pool);
    // A format code of 0 means no declared layout and skips the test. Otherwise the code must
    // describe a vertex and the buffer must hold at least one: position and diffuse colour take 12
    // + 4 bytes, so a length of 15 is refused.
    if (SUCCEEDED(hr) && fvf != 0 && (FVFVertexSize(fvf) == 0 || length < FVFVertexSize(fvf)))
        return D3DERR_INVALIDCALL;
    return hr;
}

HRESULT CheckIndexBufferCreation(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    // The shared check would let the vertex format through, so it has to be turned away first.
    if (format == D3DFMT_VERTEXDATA)
        return D3DERR_INVALIDCALL;
    return CheckBufferCreation(length, usage, format, pool);
}

// ---------------------------------------------------------------------------
// Private data

PrivateDataStore::~PrivateDataStore()
{
    Clear();
}

// The new entry is completed before the old one under the same GUID is freed, so bad arguments or
// a failed allocation leave the stored data as it was. No data with size 0 is valid and stores an
// empty entry.
HRESULT PrivateDataStore::Set(REFGUID guid, const void* data, DWORD sizeOfData, DWORD flags)
{
    if (data == nullptr && sizeOfData != 0)
        return D3DERR_INVALIDCALL;
    Entry entry;
    entry.guid = guid;
    if ((flags & D3DSPD_IUNKNOWN) != 0)
    {
        if (sizeOfData != sizeof(IUnknown*) || data == nullptr)
            return D3DERR_INVALIDCALL;
        // With the interface flag, data points at an interface pointer, not at the object, so the
        // pointer's own bytes are copied out.
        std::memcpy(&entry.object, data, sizeof(IUnknown*));
        if (entry.object == nullptr)
            return D3DERR_INVALIDCALL;
    }
    else if (sizeOfData != 0)
    {
        if (!MakeBytes(entry.bytes, sizeOfData))
            return E_OUTOFMEMORY;
        std::memcpy(entry.bytes.data(), data, sizeOfData);
    }
    // The reference is taken before Free runs: when the same object is already stored under this
    // GUID, releasing it first could destroy it.
    if (entry.object != nullptr)
        entry.object->AddRef();
    Free(guid);
    entries_.push_back(std::move(entry));
    return D3D_OK;
}

// The size argument works both ways: room on entry, bytes needed or copied on return. Null data
// asks for the size alone, and too little room returns D3DERR_MOREDATA with the needed size and
// copies nothing.
HRESULT PrivateDataStore::Get(REFGUID guid, void* data, DWORD* sizeOfData) const
{
    if (sizeOfData == nullptr)
        return D3DERR_INVALIDCALL;
    for (const Entry& entry : entries_)
    {
        if (!(entry.guid == guid))
            continue;
        const DWORD needed = entry.object != nullptr ? DWORD(sizeof(IUnknown*)) : DWORD(entry.bytes.size());
        if (data == nullptr)
        {
            *sizeOfData = needed;
            return D3D_OK;
        }
        if (*sizeOfData < needed)
        {
            *sizeOfData = needed;
            return D3DERR_MOREDATA;
        }
        if (entry.object != nullptr)
        {
            // The caller receives a reference of its own and must release it; the store keeps the
            // one it holds.
            entry.object->AddRef();
            std::memcpy(data, &entry.object, sizeof(IUnknown*));
        }
        else if (needed != 0)
            std::memcpy(data, entry.bytes.data(), needed);
        *sizeOfData = needed;
        return D3D_OK;
    }
    return D3DERR_NOTFOUND;
}

// Set frees a GUID before storing it again, so there is at most one entry for each and the search
// can stop at the first match.
HRESULT PrivateDataStore::Free(REFGUID guid)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
    {
        if (!(it->guid == guid))
            continue;
        IUnknown* object = it->object;
        entries_.erase(it);
        // Released last: the object may hold the resource this store belongs to.
        if (object != nullptr)
            object->Release();
        return D3D_OK;
    }
    return D3DERR_NOTFOUND;
}

void PrivateDataStore::Clear()
{
    // The list is emptied by the swap before any object is released. A release that comes back
    // into this store then finds it empty and cannot disturb the loop.
    std::vector<Entry> entries;
    entries.swap(entries_);
    for (Entry& entry : entries)
        if (entry.object != nullptr)
            entry.object->Release();
}

// ---------------------------------------------------------------------------
// Resources

ResourceCore::ResourceCore(IDirect3DDevice9* device, ResourceTally* tally, D3DPOOL pool, Kind kind)
    : device_(device), tally_(kind == Kind::StandAlone ? tally : nullptr), pool_(pool), kind_(kind)
{
    // A stand-alone resource is counted in the tally when there is one and otherwise holds a
    // reference to the device. Any other kind does neither: the initialiser drops its tally, and a
    // part depends on its owner. The destructor must undo exactly the branch taken here.
    if (tally_ != nullptr)
        tally_->Add(pool_);
    else if (kind_ == Kind::StandAlone && device_ != nullptr)
        device_->AddRef();
}

ResourceCore::~ResourceCore()
{
    // Attached objects are released first, while the device is still held by this resource,
    // because the step below may be what frees the device.
    privateData_.Clear();
    if (tally_ != nullptr)
        tally_->Remove(pool_);
    else if (kind_ == Kind::StandAlone && device_ != nullptr)
        device_->Release();
}

HRESULT ResourceCore::GetDevice(IDirect3DDevice9** device) const
{
    if (device == nullptr || device_ == nullptr)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

DWORD ResourceCore::SetPriority(DWORD priority)
{
    return SetResourcePriority(pool_, priority_, priority);
}

// Finds how many of the source's top levels to skip so that its remaining levels match the
// destination. A 256-wide source with 9 levels updating a 64-wide texture with 7 skips 2, and 256
// >> 2 is 64, so the sizes agree. The source must be in system memory and the destination in the
// default pool.
HRESULT CheckTextureUpdate(const TextureState& from, const TextureState& to, UINT& skip)
{
    skip = 0;
    if (from.Pool() != D3DPOOL_SYSTEMMEM || to.Pool() != D3DPOOL_DEFAULT || from.Format() != to.Format() ||
        from.Faces() != to.Faces() || from.Levels() < to.Levels())
        return D3DERR_INVALIDCALL;
    // An automatic-mipmap destination counts one level, so the subtraction would skip nearly the
    // whole source chain; its top level is matched with the source's top level instead.
    skip = (to.Usage() & D3DUSAGE_AUTOGENMIPMAP) != 0 ? 0 : from.Levels() - to.Levels();
    if (LevelExtent(from.Width(), skip) != to.Width() || LevelExtent(from.Height(), skip) != to.Height() ||
        LevelExtent(from.Depth(), skip) != to.Depth())
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Priorities have meaning for managed resources alone: for other pools the stored value is left
// unchanged and 0 is returned, whatever was asked.
DWORD SetResourcePriority(D3DPOOL pool, DWORD& current, DWORD priority)
{
    if (pool != D3DPOOL_MANAGED)
        return 0;
    const DWORD previous = current;
    current = priority;
    return previous;
}

HRESULT CheckAutoGenFilterType(IDirect3DDevice9* device, D3DTEXTUREFILTERTYPE type)
{
    DWORD needed = 0;
    switch (type)
    {
    case D3DTEXF_POINT: needed = D3DPTFILTERCAPS_MINFPOINT; break;
    case D3DTEXF_LINEAR: needed = D3DPTFILTERCAPS_MINFLINEAR; break;
    case D3DTEXF_ANISOTROPIC: needed = D3DPTFILTERCAPS_MINFANISOTROPIC; break;
    default: return D3DERR_INVALIDCALL;
    }
    D3DCAPS9 caps;
    // Without a device, or when its capabilities cannot be read, point and linear filtering are
    // accepted and anisotropic filtering is refused.
    if (device == nullptr || FAILED(device->GetDeviceCaps(&caps)))
        return type == D3DTEXF_ANISOTROPIC ? D3DERR_INVALIDCALL : D3D_OK;
    return (caps.TextureFilterCaps & needed) != 0 ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---------------------------------------------------------------------------
// Images

bool MemoryImage::Define(D3DFORMAT format, UINT width, UINT height, UINT depth)
{
    // Works out the layout without allocating; the bytes come with the first call of Bits. All
    // tests run before the first field is written, so a refused definition leaves the image as it
    // was. One slice must fit in 32 bits because slicePitch_ is a UINT.
    const D3DFormatInfo* info = FindD3DFormat(format);
    D3DLevelSize size;
    if (info == nullptr || depth == 0 || !D3DLockedLevelSize(format, width, height, size) || size.bytes > UINT32_MAX)
        return false;
    format_ = format;
    width_ = width;
    height_ = height;
    depth_ = depth;
    pitch_ = size.pitch;
    rows_ = size.rows;
    slicePitch_ = static_cast<UINT>(size.bytes);
    blockSide_ = info->blockBytes != 0 ? 4 : 1;
    // The size of the unit At steps by: a whole 4 x 4 block for compressed formats, one pixel
    // otherwise.
    blockBytes_ = info->blockBytes != 0 ? info->blockBytes : info->bitsPerPixel / 8;
    // Dropping the old contents ends the life of pointers handed out before; the next use
    // allocates zeroed bytes for the new layout.
    bytes_.clear();
    allocated_ = false;
    return true;
}

// Allocates on first use, so an image that is never touched costs no pixel memory. Null means the
// image has no format yet or memory ran out, and a later call tries again.
uint8_t* MemoryImage::Bits()
{
    if (!allocated_)
    {
        if (format_ == D3DFMT_UNKNOWN || !MakeBytes(bytes_, ByteSize()))
            return nullptr;
        allocated_ = true;
    }
    return bytes_.data();
}

// The divisions round down, so any pixel of a block yields the block's first byte. In an 8 x 8
// DXT1 image (pitch 16, 8 bytes a block), pixel (5, 6) lies at 1 * 16 + 1 * 8 = 24. The
// coordinates are not checked here; Lock checks its box before calling.
uint8_t* MemoryImage::At(UINT x, UINT y, UINT z)
{
    uint8_t* bits = Bits();
    if (bits == nullptr)
        return nullptr;
    return bits + size_t(z) * slicePitch_ + size_t(y / blockSide_) * pitch_ + size_t(x / blockSide_) * blockBytes_;
}

// An image without memory needs no work, as its bytes will be zero when they are allocated.
void MemoryImage::Discard()
{
    if (allocated_)
        std::fill(bytes_.begin(), bytes_.end(), uint8_t(0));
}

D3DBOX MemoryImage::WholeBox() const
{
    return D3DBOX{0, 0, width_, height_, 0, depth_};
}

// A rectangle has no depth, so a null one stands for the whole image only when the image is one
// slice deep. Negative edges are refused before the casts, which would turn them into large
// unsigned values.
bool MemoryImage::ToBox(const RECT* rect, D3DBOX& box) const
{
    if (rect == nullptr)
    {
        box = D3DBOX{0, 0, width_, height_, 0, 1};
        return depth_ == 1;
    }
    if (rect->left < 0 || rect->top < 0 || rect->right < 0 || rect->bottom < 0)
        return false;
    box = D3DBOX{UINT(rect->left), UINT(rect->top), UINT(rect->right), UINT(rect->bottom), 0, 1};
    return CheckBox(box);
}

bool MemoryImage::CheckBox(const D3DBOX& box) const
{
    if (box.Left >= box.Right || box.Top >= box.Bottom || box.Front >= box.Back)
        return false;
    if (box.Right > width_ || box.Bottom > height_ || box.Back > depth_)
        return false;
    // Compressed images are addressed by whole blocks, so a box starts on a block corner and ends
    // on one or at the image's edge. In a DXT1 image 10 pixels wide, Right may be 4, 8 or 10, but
    // not 6.
    if (blockSide_ > 1)
    {
        if (box.Left % blockSide_ != 0 || box.Top % blockSide_ != 0)
            return false;
        if (box.Right % blockSide_ != 0 && box.Right != width_)
            return false;
        if (box.Bottom % blockSide_ != 0 && box.Bottom != height_)
            return false;
    }
    return true;
}

// One lock at a time. The box is checked before memory is allocated, and out is written after the
// last possible failure. Both pitches describe the whole image, while pBits points at the corner
// of the locked box. The box and flags are stored because the caller of Unlock needs them to
// report what was locked.
HRESULT MemoryImage::Lock(const D3DBOX& box, DWORD flags, D3DLOCKED_BOX& out)
{
    if (locked_ || !CheckBox(box))
        return D3DERR_INVALIDCALL;
    if (Bits() == nullptr)
        return E_OUTOFMEMORY;
    // A discard clears the whole image, not just the locked box.
    if ((flags & D3DLOCK_DISCARD) != 0)
        Discard();
    out.RowPitch = static_cast<INT>(pitch_);
    out.SlicePitch = static_cast<INT>(slicePitch_);
    out.pBits = At(box.Left, box.Top, box.Front);
    locked_ = true;
    lockFlags_ = flags;
    lockedBox_ = box;
    return D3D_OK;
}

HRESULT MemoryImage::Unlock()
{
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

// Discarding needs dynamic usage and contradicts a read-only lock; NOOVERWRITE is refused for
// images altogether. MemoryImage::Lock does not test these rules, so LockRect and LockBox call
// this first.
HRESULT CheckImageLockFlags(DWORD flags, DWORD usage)
{
    if ((flags & D3DLOCK_NOOVERWRITE) != 0)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) != 0)
    {
        if ((usage & D3DUSAGE_DYNAMIC) == 0 || (flags & D3DLOCK_READONLY) != 0)
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Surfaces and volumes

MemorySurface::MemorySurface(IDirect3DDevice9* device, ResourceTally* tally, const D3DSURFACE_DESC& desc,
                             bool lockable, ResourceCore::Kind kind)
    : MemoryResource<IDirect3DSurface9>(device, tally, desc.Pool, kind), desc_(desc), lockable_(lockable)
{
    desc_.Type = D3DRTYPE_SURFACE;
    image_.Define(desc.Format, desc.Width, desc.Height, 1);
}

// Builds a texture's level. It is a part, so it is not counted in a tally and takes no reference
// to the device; the owner is a plain pointer, which holds because the texture keeps its surfaces
// for its own lifetime.
MemorySurface::MemorySurface(IDirect3DDevice9* device, MemoryLevelOwner* owner, const D3DSURFACE_DESC& desc,
                             bool lockable, UINT level, UINT face)
    : MemoryResource<IDirect3DSurface9>(device, nullptr, desc.Pool, ResourceCore::Kind::Part),
      desc_(desc),
      lockable_(lockable),
      owner_(owner),
      level_(level),
      face_(face)
{
    desc_.Type = D3DRTYPE_SURFACE;
    image_.Define(desc.Format, desc.Width, desc.Height, 1);
}

void MemorySurface::Describe(const D3DSURFACE_DESC& desc, bool lockable)
{
    desc_ = desc;
    desc_.Type = D3DRTYPE_SURFACE;
    // The pool stays the one given at construction, whatever desc says, because the tally counted
    // the surface under that pool and will remove it from there.
    desc_.Pool = Pool();
    lockable_ = lockable;
    image_.Define(desc.Format, desc.Width, desc.Height, 1);
}

// A level shares its texture's reference count, so holding any one surface keeps the texture and
// all its other levels alive.
ULONG MemorySurface::AddRef()
{
    if (owner_ != nullptr)
        return owner_->ContainerUnknown()->AddRef();
    return MemoryResource<IDirect3DSurface9>::AddRef();
}

ULONG MemorySurface::Release()
{
    // This may be the last reference to the texture, whose destruction takes this surface with it,
    // so no member may be used after the call.
    if (owner_ != nullptr)
        return owner_->ContainerUnknown()->Release();
    return MemoryResource<IDirect3DSurface9>::Release();
}

// A level answers with its texture, through whichever interface of it is asked for. The caller's
// pointer is cleared first, so it is null after a failure here. QueryInterface supplies the
// reference the caller must release.
HRESULT MemorySurface::GetContainer(REFIID riid, void** container)
{
    if (container == nullptr)
        return D3DERR_INVALIDCALL;
    *container = nullptr;
    if (owner_ != nullptr)
        return owner_->ContainerUnknown()->QueryInterface(riid, container);
    // A surface of its own belongs to the device.
    if (riid == IID_IDirect3DDevice9 && Device() != nullptr)
        return Device()->QueryInterface(riid, container);
    return E_NOINTERFACE;
}

HRESULT MemorySurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

// The result is cleared before any test, so a refused lock leaves a null pointer and not a stale
// one. The owner or the hook hears of the lock after it has succeeded, with a null rectangle
// already turned into the full box.
HRESULT MemorySurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (lockedRect == nullptr)
        return D3DERR_INVALIDCALL;
    lockedRect->pBits = nullptr;
    lockedRect->Pitch = 0;
    if (!lockable_ || image_.IsLocked())
        return D3DERR_INVALIDCALL;
    HRESULT hr = CheckImageLockFlags(flags, desc_.Usage);
    if (FAILED(hr))
        return hr;
    D3DBOX box;
    if (!image_.ToBox(rect, box))
        return D3DERR_INVALIDCALL;
    D3DLOCKED_BOX locked;
    hr = image_.Lock(box, flags, locked);
    if (FAILED(hr))
        return hr;
    lockedRect->Pitch = locked.RowPitch;
    lockedRect->pBits = locked.pBits;
    // A level reports to its texture, which keeps the dirty region and runs its own hook; a
    // surface standing alone runs its own.
    if (owner_ != nullptr)
        owner_->LevelLocked(level_, face_, box, flags);
    else
        OnLock(BoxToRect(box), flags);
    return D3D_OK;
}

HRESULT MemorySurface::UnlockRect()
{
    if (!image_.IsLocked())
        return D3DERR_INVALIDCALL;
    // The box and flags are copied and the image unlocked before anyone is told, so a hook that
    // locks this surface again is not refused and does not change what is being reported.
    const D3DBOX box = image_.LockedBox();
    const DWORD flags = image_.LockFlags();
    image_.Unlock();
    // The owner is told of read-only unlocks too and filters them itself; for a surface standing
    // alone the filter is here.
    if (owner_ != nullptr)
        owner_->LevelUnlocked(level_, face_, box, flags);
    else if ((flags & D3DLOCK_READONLY) == 0)
        OnUnlock(BoxToRect(box));
    return D3D_OK;
}

MemoryVolume::MemoryVolume(IDirect3DDevice9* device, MemoryLevelOwner* owner, const D3DVOLUME_DESC& desc,
                           bool lockable, UINT level)
    : device_(device), owner_(owner), desc_(desc), lockable_(lockable), level_(level)
{
    desc_.Type = D3DRTYPE_VOLUME;
    image_.Define(desc.Format, desc.Width, desc.Height, desc.Depth);
}

ULONG MemoryVolume::AddRef()
{
    // A volume exists solely as a level of a texture, so the owner is used without a null test,
    // here and in the methods below.
    return owner_->ContainerUnknown()->AddRef();
}

ULONG MemoryVolume::Release()
{
    return owner_->ContainerUnknown()->Release();
}

HRESULT MemoryVolume::GetDevice(IDirect3DDevice9** device)
{
    if (device == nullptr || device_ == nullptr)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT MemoryVolume::GetContainer(REFIID riid, void** container)
{
    if (container == nullptr)
        return D3DERR_INVALIDCALL;
    *container = nullptr;
    return owner_->ContainerUnknown()->QueryInterface(riid, container);
}

HRESULT MemoryVolume::GetDesc(D3DVOLUME_DESC* desc)
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

HRESULT MemoryVolume::LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags)
{
    if (lockedVolume == nullptr)
        return D3DERR_INVALIDCALL;
    *lockedVolume = D3DLOCKED_BOX{};
    if (!lockable_ || image_.IsLocked())
        return D3DERR_INVALIDCALL;
    HRESULT hr = CheckImageLockFlags(flags, desc_.Usage);
    if (FAILED(hr))
        return hr;
    // The caller's box is passed on as it is; MemoryImage::Lock refuses one that is empty, out of
    // range or off the block grid.
    const D3DBOX region = box != nullptr ? *box : image_.WholeBox();
    hr = image_.Lock(region, flags, *lockedVolume);
    if (FAILED(hr))
        return hr;
    // A volume texture has a single face, hence the 0.
    owner_->LevelLocked(level_, 0, region, flags);
    return D3D_OK;
}

HRESULT MemoryVolume::UnlockBox()
{
    if (!image_.IsLocked())
        return D3DERR_INVALIDCALL;
    const D3DBOX box = image_.LockedBox();
    const DWORD flags = image_.LockFlags();
    image_.Unlock();
    owner_->LevelUnlocked(level_, 0, box, flags);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Textures

void TextureState::Define(D3DFORMAT format, DWORD usage, D3DPOOL pool, UINT width, UINT height, UINT depth,
                          UINT levels, UINT faces)
{
    format_ = format;
    usage_ = usage;
    pool_ = pool;
    width_ = width;
    height_ = height;
    depth_ = depth;
    levels_ = levels;
    // The sizes and the face count must be in place before the loop: AddDirty ignores faces from
    // faces_ upwards and takes the whole box from the size fields.
    faces_ = std::min(faces, kCubeFaces);
    // A new texture is dirty all over.
    for (UINT face = 0; face < faces_; ++face)
        AddDirty(face, 0, nullptr);
}

// Returns the previous value, and clamps the new one to the smallest level: with 4 levels, a
// request of 9 stores 3. Outside the managed pool nothing is stored and 0 is returned.
DWORD TextureState::SetLOD(DWORD lod)
{
    if (pool_ != D3DPOOL_MANAGED)
        return 0;
    const DWORD previous = lod_;
    lod_ = levels_ == 0 ? 0 : std::min<DWORD>(lod, levels_ - 1);
    return previous;
}

// Each face keeps one box in level 0 coordinates, grown to enclose everything marked since the
// last ClearDirty. It can cover clean pixels: marking two opposite 4 x 4 corners of a 64 x 64 face
// makes the whole face dirty. A null box marks the whole face.
void TextureState::AddDirty(UINT face, UINT level, const D3DBOX* box)
{
    if (face >= faces_)
        return;
    D3DBOX scaled{0, 0, width_, height_, 0, depth_};
    if (box != nullptr && level < 32)
    {
        // Scales an edge of a lower level up to level 0. The shift is done in 64 bits so that it
        // cannot overflow, then capped at the real size: level 3 of a 5-wide texture is 1 wide,
        // its right edge scales to 8 and is cut to 5.
        const auto up = [level](UINT value, UINT limit) {
            return UINT(std::min<uint64_t>(uint64_t(value) << level, limit));
        };
        scaled = D3DBOX{up(box->Left, width_),  up(box->Top, height_),  up(box->Right, width_),
                        up(box->Bottom, height_), up(box->Front, depth_), up(box->Back, depth_)};
    }
    DirtyRegion& region = dirty_[face];
    // The box of a clean region is left over from earlier, so the first mark replaces it rather
    // than joining it.
    if (!region.dirty)
    {
        region.dirty = true;
        region.box = scaled;
        return;
    }
    region.box.Left = std::min(region.box.Left, scaled.Left);
    region.box.Top = std::min(region.box.Top, scaled.Top);
    region.box.Front = std::min(region.box.Front, scaled.Front);
    region.box.Right = std::max(region.box.Right, scaled.Right);
    region.box.Bottom = std::max(region.box.Bottom, scaled.Bottom);
    region.box.Back = std::max(region.box.Back, scaled.Back);
}

// Leaves box untouched when it returns false, so the caller must test the result before reading
// it.
bool TextureState::Dirty(UINT face, D3DBOX& box) const
{
    if (face >= faces_ || !dirty_[face].dirty)
        return false;
    box = dirty_[face].box;
    return true;
}

void TextureState::ClearDirty()
{
    // Just the flags are reset; AddDirty overwrites the old box at the next mark.
    for (DirtyRegion& region : dirty_)
        region.dirty = false;
}

namespace {

D3DSURFACE_DESC LevelDesc(const TextureState& state, UINT level)
{
    D3DSURFACE_DESC desc;
    desc.Format = state.Format();
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = state.Usage();
    desc.Pool = state.Pool();
    desc.Width = LevelExtent(state.Width(), level);
    desc.Height = LevelExtent(state.Height(), level);
    return desc;
}

// Locks that write mark the texture dirty unless the caller asked not to.
bool LockMarksDirty(DWORD flags)
{
    return (flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE)) == 0;
}

}  // namespace

// Creates every surface up front, face by face with the levels of a face next to each other;
// Surface depends on that order. Levels must already be the final count, since 0 would create no
// surfaces instead of a full chain. No pixel memory is taken until a surface is first used.
template <class Interface>
MemorySurfaceTexture<Interface>::MemorySurfaceTexture(IDirect3DDevice9* device, ResourceTally* tally, UINT width,
                                                      UINT height, UINT levels, UINT faces, DWORD usage,
                                                      D3DFORMAT format, D3DPOOL pool)
    : MemoryBaseTexture<Interface>(device, tally, pool)
{
    this->state_.Define(format, usage, pool, width, height, 1, levels, faces);
    const bool lockable = IsTextureLockable(pool, usage);
    for (UINT face = 0; face < faces; ++face)
        for (UINT level = 0; level < levels; ++level)
            surfaces_.push_back(
                std::make_unique<MemorySurface>(device, this, LevelDesc(this->state_, level), lockable, level, face));
}

template <class Interface>
MemorySurfaceTexture<Interface>::~MemorySurfaceTexture() = default;

template <class Interface>
MemorySurface* MemorySurfaceTexture<Interface>::Surface(UINT face, UINT level) const
{
    if (face >= this->state_.Faces() || level >= this->state_.Levels())
        return nullptr;
    // With 3 levels, level 1 of face 2 is entry 2 * 3 + 1 = 7. The range test above serves the
    // methods below, which treat a null surface as an invalid call.
    return surfaces_[size_t(face) * this->state_.Levels() + level].get();
}

template <class Interface>
HRESULT MemorySurfaceTexture<Interface>::SurfaceDesc(UINT level, D3DSURFACE_DESC* desc) const
{
    // Face 0 answers for all, as the faces of a cube have the same level sizes.
    MemorySurface* surface = Surface(0, level);
    return surface != nullptr ? surface->GetDesc(desc) : D3DERR_INVALIDCALL;
}

template <class Interface>
HRESULT MemorySurfaceTexture<Interface>::GetSurface(UINT face, UINT level, IDirect3DSurface9** surface) const
{
    MemorySurface* found = Surface(face, level);
    if (surface == nullptr || found == nullptr)
        return D3DERR_INVALIDCALL;
    // The surface passes this reference on to the texture, so the caller's Release of the surface
    // balances the texture's count.
    found->AddRef();
    *surface = found;
    return D3D_OK;
}

template <class Interface>
HRESULT MemorySurfaceTexture<Interface>::LockSurface(UINT face, UINT level, D3DLOCKED_RECT* lockedRect,
                                                     const RECT* rect, DWORD flags) const
{
    MemorySurface* surface = Surface(face, level);
    if (surface == nullptr)
    {
        // No surface exists to clear the result for a bad level, so it is done here, and the
        // caller sees the same cleared result as after a lock that LockRect refuses.
        if (lockedRect != nullptr)
            *lockedRect = D3DLOCKED_RECT{};
        return D3DERR_INVALIDCALL;
    }
    return surface->LockRect(lockedRect, rect, flags);
}

template <class Interface>
HRESULT MemorySurfaceTexture<Interface>::UnlockSurface(UINT face, UINT level) const
{
    MemorySurface* surface = Surface(face, level);
    return surface != nullptr ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

// The rectangle is in level 0 pixels. Unlike a lock, it may cut through compressed blocks, and an
// empty or outlying one is refused rather than trimmed.
template <class Interface>
HRESULT MemorySurfaceTexture<Interface>::AddDirtyFace(UINT face, const RECT* dirtyRect)
{
    D3DBOX box;
    if (face >= this->state_.Faces() ||
        !DirtyRectToBox(dirtyRect, this->state_.Width(), this->state_.Height(), box))
        return D3DERR_INVALIDCALL;
    this->state_.AddDirty(face, 0, &box);
    return D3D_OK;
}

// Called by a surface once its lock has succeeded. The dirty region grows at the lock, before
// anything is written, so it already covers the box while the lock is open. The hook is called for
// read-only locks too.
template <class Interface>
void MemorySurfaceTexture<Interface>::LevelLocked(UINT level, UINT face, const D3DBOX& box, DWORD flags)
{
    if (LockMarksDirty(flags))
        this->state_.AddDirty(face, level, &box);
    OnLock(level, face, flags);
}

template <class Interface>
void MemorySurfaceTexture<Interface>::LevelUnlocked(UINT level, UINT face, const D3DBOX& box, DWORD flags)
{
    // The dirty flag plays no part here: a lock made with D3DLOCK_NO_DIRTY_UPDATE leaves the dirty
    // region alone but still reaches OnUnlock, because it may have written.
    if ((flags & D3DLOCK_READONLY) == 0)
        OnUnlock(level, face, BoxToRect(box));
}

// The member definitions are in this source file, so other files can link against these two
// instantiations and no others.
template class MemorySurfaceTexture<IDirect3DTexture9>;
template class MemorySurfaceTexture<IDirect3DCubeTexture9>;

MemoryVolumeTexture::MemoryVolumeTexture(IDirect3DDevice9* device, ResourceTally* tally, UINT width, UINT height,
                                         UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : MemoryBaseTexture<IDirect3DVolumeTexture9>(device, tally, pool)
{
    state_.Define(format, usage, pool, width, height, depth, levels, 1);
    const bool lockable = IsTextureLockable(pool, usage);
    for (UINT level = 0; level < levels; ++level)
    {
        // Type is left unset because the MemoryVolume constructor fills it in.
        D3DVOLUME_DESC desc;
        desc.Format = format;
        desc.Usage = usage;
        desc.Pool = pool;
        desc.Width = LevelExtent(width, level);
        desc.Height = LevelExtent(height, level);
        desc.Depth = LevelExtent(depth, level);
        levels_.push_back(std::make_unique<MemoryVolume>(device, this, desc, lockable, level));
    }
}

MemoryVolumeTexture::~MemoryVolumeTexture() = default;

MemoryVolume* MemoryVolumeTexture::Level(UINT level) const
{
    return level < levels_.size() ? levels_[level].get() : nullptr;
}

HRESULT MemoryVolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc)
{
    MemoryVolume* volume = Level(level);
    return volume != nullptr ? volume->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT MemoryVolumeTexture::GetVolumeLevel(UINT level, IDirect3DVolume9** volume)
{
    MemoryVolume* found = Level(level);
    if (volume == nullptr || found == nullptr)
        return D3DERR_INVALIDCALL;
    // Counted on the texture, as the volume forwards its references there.
    found->AddRef();
    *volume = found;
    return D3D_OK;
}

HRESULT MemoryVolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags)
{
    MemoryVolume* volume = Level(level);
    if (volume == nullptr)
    {
        if (lockedVolume != nullptr)
            *lockedVolume = D3DLOCKED_BOX{};
        return D3DERR_INVALIDCALL;
    }
    return volume->LockBox(lockedVolume, box, flags);
}

HRESULT MemoryVolumeTexture::UnlockBox(UINT level)
{
    MemoryVolume* volume = Level(level);
    return volume != nullptr ? volume->UnlockBox() : D3DERR_INVALIDCALL;
}

// Takes level 0 coordinates and needs no block alignment. A null box marks the whole texture; an
// empty box or one reaching outside is refused and changes nothing.
HRESULT MemoryVolumeTexture::AddDirtyBox(const D3DBOX* dirtyBox)
{
    if (dirtyBox == nullptr)
    {
        state_.AddDirty(0, 0, nullptr);
        return D3D_OK;
    }
    const D3DBOX& box = *dirtyBox;
    if (box.Left >= box.Right || box.Top >= box.Bottom || box.Front >= box.Back || box.Right > state_.Width() ||
        box.Bottom > state_.Height() || box.Back > state_.Depth())
        return D3DERR_INVALIDCALL;
    state_.AddDirty(0, 0, &box);
    return D3D_OK;
}

void MemoryVolumeTexture::LevelLocked(UINT level, UINT /*face*/, const D3DBOX& box, DWORD flags)
{
    if (LockMarksDirty(flags))
        state_.AddDirty(0, level, &box);
    OnLock(level, flags);
}

void MemoryVolumeTexture::LevelUnlocked(UINT level, UINT /*face*/, const D3DBOX& box, DWORD flags)
{
    if ((flags & D3DLOCK_READONLY) == 0)
        OnUnlock(level, box);
}

// ---------------------------------------------------------------------------
// Buffers

uint8_t* BufferStore::Data()
{
    // A size that differs from the defined length is the sign that the bytes are not allocated
    // yet, so the first lock pays for the memory and later calls return the same storage.
    if (bytes_.size() != length_ && !MakeBytes(bytes_, length_))
        return nullptr;
    return bytes_.data();
}

// Locks may be nested; each adds to a count, and the ranges of writing locks are merged until the
// last unlock reports them. The resolved offset and size are returned because a requested size of
// 0 means everything from the offset to the end.
HRESULT BufferStore::Lock(UINT offset, UINT size, DWORD flags, DWORD usage, void** data, UINT& lockedOffset,
                          UINT& lockedSize)
{
    if (data == nullptr)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    const bool readOnly = (flags & D3DLOCK_READONLY) != 0;
    // A discard on a buffer without dynamic usage is accepted but has no effect, whereas discard
    // together with read-only is refused below for any usage.
    const bool discard = (flags & D3DLOCK_DISCARD) != 0 && (usage & D3DUSAGE_DYNAMIC) != 0;
    if (readOnly && (flags & D3DLOCK_DISCARD) != 0)
        return D3DERR_INVALIDCALL;
    // Must come before the subtraction that resolves a size of 0, which would wrap for an offset
    // beyond the end. The sum after it is made in 64 bits so that a large size cannot wrap back
    // into range.
    if (offset >= length_)
        return D3DERR_INVALIDCALL;
    if (size == 0)
        size = length_ - offset;
    if (uint64_t(offset) + size > length_)
        return D3DERR_INVALIDCALL;
    uint8_t* bytes = Data();
    if (bytes == nullptr)
        return E_OUTOFMEMORY;
    if (discard)
        std::fill(bytes_.begin(), bytes_.end(), uint8_t(0));
    if (!readOnly)
    {
        // The first writing lock starts the range and later ones stretch it, gaps included: locks
        // of bytes 0 to 16 and 32 to 48 are reported as 0 to 48.
        if (!written_)
        {
            written_ = true;
            writeBegin_ = offset;
            writeEnd_ = offset + size;
        }
        else
        {
            writeBegin_ = std::min(writeBegin_, offset);
            writeEnd_ = std::max(writeEnd_, offset + size);
        }
    }
    ++lockCount_;
    lockedOffset = offset;
    lockedSize = size;
    *data = bytes + offset;
    return D3D_OK;
}

// Earlier unlocks of a nested set succeed but report nothing; the final one hands over the merged
// range. If no lock of the set could write, written stays false and the range is 0, 0.
HRESULT BufferStore::Unlock(bool& lastUnlock, bool& written, UINT& offset, UINT& size)
{
    lastUnlock = false;
    written = false;
    offset = 0;
    size = 0;
    if (lockCount_ == 0)
        return D3DERR_INVALIDCALL;
    --lockCount_;
    if (lockCount_ != 0)
        return D3D_OK;
    lastUnlock = true;
    written = written_;
    if (written_)
    {
        offset = writeBegin_;
        size = writeEnd_ - writeBegin_;
    }
    // Makes the next writing lock start a fresh range instead of widening this one.
    written_ = false;
    return D3D_OK;
}

template <class Interface, class DescType, D3DRESOURCETYPE kType>
MemoryBuffer<Interface, DescType, kType>::MemoryBuffer(IDirect3DDevice9* device, ResourceTally* tally,
                                                       const DescType& desc)
    : MemoryResource<Interface>(device, tally, desc.Pool, ResourceCore::Kind::StandAlone), desc_(desc)
{
    store_.Define(desc.Size);
}

template <class Interface, class DescType, D3DRESOURCETYPE kType>
HRESULT MemoryBuffer<Interface, DescType, kType>::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags)
{
    UINT offset = 0;
    UINT size = 0;
    const HRESULT hr = store_.Lock(offsetToLock, sizeToLock, flags, desc_.Usage, data, offset, size);
    // The hook receives the resolved range, so it never sees the 0 that stands for the rest of the
    // buffer.
    if (SUCCEEDED(hr))
        OnLock(offset, size, flags);
    return hr;
}

template <class Interface, class DescType, D3DRESOURCETYPE kType>
HRESULT MemoryBuffer<Interface, DescType, kType>::Unlock()
{
    bool last = false;
    bool written = false;
    UINT offset = 0;
    UINT size = 0;
    const HRESULT hr = store_.Unlock(last, written, offset, size);
    // The hook runs once for a set of nested locks, after the last of them is undone, and not at
    // all when every one was read-only.
    if (SUCCEEDED(hr) && last && written)
        OnUnlock(offset, size);
    return hr;
}

template <class Interface, class DescType, D3DRESOURCETYPE kType>
HRESULT MemoryBuffer<Interface, DescType, kType>::GetDesc(DescType* desc)
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

// As with the textures, the template's members are defined here, so these two buffer kinds are the
// ones that link.
template class MemoryBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER>;
template class MemoryBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER>;

namespace {
// The base class takes a finished description in its initialiser, so it is put together in a
// function; the index buffer does the same below.
D3DVERTEXBUFFER_DESC VertexBufferDesc(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
{
    D3DVERTEXBUFFER_DESC desc;
    desc.Format = D3DFMT_VERTEXDATA;
    desc.Type = D3DRTYPE_VERTEXBUFFER;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Size = length;
    desc.FVF = fvf;
    return desc;
}

D3DINDEXBUFFER_DESC IndexBufferDesc(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    D3DINDEXBUFFER_DESC desc;
    desc.Format = format;
    desc.Type = D3DRTYPE_INDEXBUFFER;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Size = length;
    return desc;
}
} // namespace

MemoryVertexBuffer::MemoryVertexBuffer(IDirect3DDevice9* device, ResourceTally* tally, UINT length, DWORD usage,
                                       DWORD fvf, D3DPOOL pool)
    : MemoryBuffer(device, tally, VertexBufferDesc(length, usage, fvf, pool))
{
}

MemoryIndexBuffer::MemoryIndexBuffer(IDirect3DDevice9* device, ResourceTally* tally, UINT length, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool)
    : MemoryBuffer(device, tally, IndexBufferDesc(length, usage, format, pool))
{
}

// ---------------------------------------------------------------------------
// Vertex declarations

UINT DeclTypeSize(BYTE type)
{
    // A size of 0 marks a type that cannot be used, which CheckVertexDeclaration takes as its test
    // for validity. A new type has to be added here before a declaration may contain it.
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR: return 4;
    case D3DDECLTYPE_UBYTE4: return 4;
    case D3DDECLTYPE_SHORT2: return 4;
    case D3DDECLTYPE_SHORT4: return 8;
    case D3DDECLTYPE_UBYTE4N: return 4;
    case D3DDECLTYPE_SHORT2N: return 4;
    case D3DDECLTYPE_SHORT4N: return 8;
    case D3DDECLTYPE_USHORT2N: return 4;
    case D3DDECLTYPE_USHORT4N: return 8;
    case D3DDECLTYPE_UDEC3: return 4;
    case D3DDECLTYPE_DEC3N: return 4;
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_FLOAT16_4: return 8;
    default: return 0;
    }
}

// Copies the caller's array into elements while checking it. The list may hold the elements
// accepted so far when the call fails, so it is meaningful after success alone; it then finishes
// with the end element.
HRESULT CheckVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements, std::vector<D3DVERTEXELEMENT9>& elements)
{
    elements.clear();
    if (vertexElements == nullptr)
        return D3DERR_INVALIDCALL;
    for (UINT i = 0;; ++i)
    {
        // Tested before each read, so an array that lacks its end element is not read past
        // MAXD3DDECLLENGTH entries.
        if (i >= MAXD3DDECLLENGTH)
            return D3DERR_INVALIDCALL;
        const D3DVERTEXELEMENT9& element = vertexElements[i];
        if (element.Stream == 0xFF)
            break;
        // No back end tessellates or displaces (the other methods), and
        // programs name usage indexes 0 to 15 only.
        if (element.Stream >= kMaxStreams || DeclTypeSize(element.Type) == 0 ||
            element.Method != D3DDECLMETHOD_DEFAULT || element.Usage > D3DDECLUSAGE_SAMPLE ||
            element.UsageIndex >= kMaxUsageIndex || element.Offset % 4 != 0)
            return D3DERR_INVALIDCALL;
        // A usage and index pair may appear once in the whole declaration, even when the two
        // elements would read different streams.
        for (const D3DVERTEXELEMENT9& earlier : elements)
            if (earlier.Usage == element.Usage && earlier.UsageIndex == element.UsageIndex)
                return D3DERR_INVALIDCALL;
        elements.push_back(element);
    }
    elements.push_back(D3DDECL_END());
    return D3D_OK;
}

namespace {

// Position, two blend elements, normal, point size, two colours and eight
// coordinate sets.
constexpr UINT kMaxFvfElements = 15;

// The elements of a flexible vertex format without the end element, written
// into a fixed list so that asking for a vertex size allocates nothing; 0
// when the format has no position or unknown bits.
UINT FvfElementList(DWORD fvf, D3DVERTEXELEMENT9 (&list)[kMaxFvfElements])
{
    // The upper 16 bits hold a two-bit size code for each of up to eight coordinate sets, so none
    // of them counts as unknown.
    constexpr DWORD kKnownBits = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                                 D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 |
                                 D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;
    if ((fvf & ~kKnownBits) != 0)
        return 0;
    const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (texCount > 8)
        return 0;
    UINT count = 0;
    WORD offset = 0;
    // Appends an element at the running offset and moves the offset past it. The order of the
    // calls below is therefore the order of the fields in memory and must not change.
    const auto add = [&](BYTE type, BYTE usage, BYTE index) {
        list[count++] = D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
        offset = static_cast<WORD>(offset + DeclTypeSize(type));
    };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    const DWORD lastBeta = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
    if (lastBeta == (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR))
        return 0;
    switch (position)
    {
    case D3DFVF_XYZ: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZRHW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
    case D3DFVF_XYZW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
    {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // The blended position codes are 2 apart, so XYZB3 gives 3 betas. With a last-beta flag
        // the final one holds blend indices: XYZB3 then has a FLOAT2 of weights and 4 bytes of
        // indices after the position, 12 + 8 + 4 = 24 bytes. XYZB5 without the flag would need 5
        // weights, more than one element can hold, and is refused.
        const DWORD betas = (position - D3DFVF_XYZB1) / 2 + 1;
        const DWORD weights = lastBeta != 0 ? betas - 1 : betas;
        if (weights > 4)
            return 0;
        // Relies on FLOAT1 to FLOAT4 being consecutive type numbers. XYZB1 with a last-beta flag
        // has no weights left and gets the indices element alone.
        if (weights > 0)
            add(static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (lastBeta != 0)
            add(lastBeta == D3DFVF_LASTBETA_UBYTE4 ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                D3DDECLUSAGE_BLENDINDICES, 0);
        break;
    }
    default: return 0;
    }
    // A last-beta flag describes the final blend value, so it is refused on a position that has
    // none.
    if (lastBeta != 0 && (position < D3DFVF_XYZB1 || position > D3DFVF_XYZB5))
        return 0;
    if ((fvf & D3DFVF_NORMAL) != 0)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if ((fvf & D3DFVF_PSIZE) != 0)
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if ((fvf & D3DFVF_DIFFUSE) != 0)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if ((fvf & D3DFVF_SPECULAR) != 0)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    for (DWORD set = 0; set < texCount; ++set)
    {
        // Indexed by the two-bit size code, which does not run in order of size: 0 means two
        // floats, 1 three, 2 four and 3 one. The code of set 1, for example, is in bits 18 and 19.
        static const BYTE kCoordTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                            D3DDECLTYPE_FLOAT1};
        add(kCoordTypes[(fvf >> (16 + set * 2)) & 3], D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(set));
    }
    return count;
}

} // namespace

// Leaves elements empty when it returns false, which includes format 0, as that names no position.
bool DeclarationFromFVF(DWORD fvf, std::vector<D3DVERTEXELEMENT9>& elements)
{
    D3DVERTEXELEMENT9 list[kMaxFvfElements];
    const UINT count = FvfElementList(fvf, list);
    elements.assign(list, list + count);
    if (count == 0)
        return false;
    elements.push_back(D3DDECL_END());
    return true;
}

// Returns 0 for a format that cannot be read. Position, normal and one two-float coordinate set
// put the last element at offset 24 with 8 bytes, so the vertex is 32 bytes.
UINT FVFVertexSize(DWORD fvf)
{
    D3DVERTEXELEMENT9 list[kMaxFvfElements];
    const UINT count = FvfElementList(fvf, list);
    // Elements follow one another, so the last one ends the vertex.
    return count == 0 ? 0 : UINT(list[count - 1].Offset) + DeclTypeSize(list[count - 1].Type);
}

// Takes the furthest end of any element in the stream, because a declaration's elements may come
// in any order and leave gaps. This is the least a vertex must span, not the stride. A stream no
// element reads gives 0, and the end element's stream number 0xFF keeps it out of the real
// streams.
UINT DeclarationStreamSize(const std::vector<D3DVERTEXELEMENT9>& elements, UINT stream)
{
    UINT size = 0;
    for (const D3DVERTEXELEMENT9& element : elements)
        if (element.Stream == stream)
            size = std::max(size, UINT(element.Offset) + DeclTypeSize(element.Type));
    return size;
}

DeviceObjectHold::DeviceObjectHold(IDirect3DDevice9* device, ResourceTally* tally) : device_(device), tally_(tally)
{
    // The same choice as in ResourceCore: counted in the tally when there is one, else holding a
    // device reference. These objects have no pool, so they go under others.
    if (tally_ != nullptr)
        tally_->AddOther();
    else if (device_ != nullptr)
        device_->AddRef();
}

DeviceObjectHold::~DeviceObjectHold()
{
    // Must mirror the constructor's choice. Either call may free the device, so it comes last.
    if (tally_ != nullptr)
        tally_->RemoveOther();
    else if (device_ != nullptr)
        device_->Release();
}

HRESULT DeviceObjectHold::GetDevice(IDirect3DDevice9** device) const
{
    if (device == nullptr || device_ == nullptr)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

MemoryVertexDeclaration::MemoryVertexDeclaration(IDirect3DDevice9* device, std::vector<D3DVERTEXELEMENT9> elements,
                                                 ResourceTally* tally)
    : hold_(device, tally), elements_(std::move(elements))
{
}

HRESULT MemoryVertexDeclaration::GetDevice(IDirect3DDevice9** device)
{
    return hold_.GetDevice(device);
}

// The count covers the whole stored list, its end element included if it has one. The value passed
// in is not read as a limit, so the caller asks with null elements first and then supplies an
// array of that many entries.
HRESULT MemoryVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements)
{
    if (numElements == nullptr)
        return D3DERR_INVALIDCALL;
    if (elements != nullptr)
        std::copy(elements_.begin(), elements_.end(), elements);
    *numElements = static_cast<UINT>(elements_.size());
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Shader programs

size_t ShaderFunctionTokens(const DWORD* function, size_t maxTokens)
{
    // Returns the program's length in DWORDs with the end token included, or 0 when it does not
    // start with a version token or no end is found within maxTokens.
    if (function == nullptr || maxTokens == 0)
        return 0;
    // The upper half of the version token tells the program kind: 0xFFFE for vertex programs and
    // 0xFFFF for pixel programs.
    const DWORD kind = function[0] >> 16;
    if (kind != 0xFFFE && kind != 0xFFFF)
        return 0;
    // From model 2 on every instruction gives its own length.
    const bool sized = D3DSHADER_VERSION_MAJOR(function[0]) >= 2;
    size_t i = 1;
    while (i < maxTokens)
    {
        const DWORD token = function[i];
        if (token == kShaderEndToken)
            return i + 1;
        // Comments are stepped over whole, by the length in bits 16 to 30, because their data may
        // contain the value of the end token. From model 2 on an instruction is skipped by the
        // length in bits 24 to 27: 0x02000001 has 2 operand tokens, so the walk moves on by 3.
        // Older programs are read token by token. A length that leads past maxTokens ends the loop
        // and gives 0.
        if ((token & 0xFFFF) == kShaderCommentOpcode)
            i += 1 + ((token >> 16) & 0x7FFF);
        else if (sized && (token & 0x80000000u) == 0)
            i += 1 + ((token >> 24) & 0x0F);
        else
            ++i;
    }
    return 0;
}

// Follows the size protocol of PrivateDataStore::Get, in bytes and not tokens: null data asks for
// the size, too little room returns D3DERR_MOREDATA with the size needed and copies nothing, and
// success reports the bytes copied.
HRESULT CopyShaderTokens(const std::vector<DWORD>& tokens, void* data, UINT* sizeOfData)
{
    if (sizeOfData == nullptr)
        return D3DERR_INVALIDCALL;
    const UINT bytes = static_cast<UINT>(tokens.size() * sizeof(DWORD));
    if (data == nullptr)
    {
        *sizeOfData = bytes;
        return D3D_OK;
    }
    if (*sizeOfData < bytes)
    {
        *sizeOfData = bytes;
        return D3DERR_MOREDATA;
    }
    std::memcpy(data, tokens.data(), bytes);
    *sizeOfData = bytes;
    return D3D_OK;
}
