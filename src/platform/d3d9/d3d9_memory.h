#pragma once
// Resources held in memory with Direct3D 9's rules: private data by GUID,
// descriptions, level chains, cube faces, volume slices, vertex and index
// buffers, declarations and shader programs, and every lock rule (what may be
// locked, which flags go with which resource, rectangles inside the level,
// DISCARD giving fresh contents, dirty regions). The null back end's resources
// are these classes, reacting through the virtual hooks (OnLock, OnUnlock,
// OnRelease) with nothing but its trace. The gl back end's buffers and its
// volume, 2D and cube textures are these classes too, filling their GL objects
// on unlock, and so are its lone surfaces (render targets, depth-stencil and
// plain surfaces), which read a render target back when it is locked. The
// vertex declarations of every device are the front's MemoryVertexDeclaration.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_unknown.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------------------
// Rules shared by resource creation

// Live resources of one device by pool (and other device objects:
// declarations, programs, queries); Reset refuses while a default-pool
// resource lives. A device that counts its objects here lives on after its
// last Release until the last of them is gone: the hook then frees it, so
// objects bound to the device never keep it (and themselves) alive in a cycle.
struct ResourceTally
{
    std::atomic<unsigned> live[4]{};
    std::atomic<unsigned> others{0};
    // Called when the last counted object goes away.
    void (*lastGone)(void* owner) = nullptr;
    void* lastGoneOwner = nullptr;

    unsigned Live(D3DPOOL pool) const;
    unsigned Total() const;
    void Add(D3DPOOL pool);
    void Remove(D3DPOOL pool);
    void AddOther();
    void RemoveOther();
};

// Levels of a full chain down to 1 x 1 (x 1).
UINT FullLevelCount(UINT width, UINT height, UINT depth = 1);
// The side of a level: size >> level, at least 1.
UINT LevelExtent(UINT size, UINT level);

// A texture of type D3DRTYPE_TEXTURE, _CUBETEXTURE (width is the edge) or
// _VOLUMETEXTURE checked as Direct3D 9 checks it; D3D_OK gives the number of
// levels it will have (1 for D3DUSAGE_AUTOGENMIPMAP).
HRESULT CheckTextureCreation(D3DRESOURCETYPE type, UINT width, UINT height, UINT depth, UINT levels,
                             DWORD usage, D3DFORMAT format, D3DPOOL pool, UINT& levelCount);
// A vertex or index buffer (format D3DFMT_VERTEXDATA for a vertex buffer).
HRESULT CheckBufferCreation(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
// CreateVertexBuffer's and CreateIndexBuffer's checks: the above, and a
// vertex buffer with a flexible vertex format holds at least one vertex of
// it; an index buffer has an index format.
HRESULT CheckVertexBufferCreation(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
HRESULT CheckIndexBufferCreation(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
// Whether a texture of this pool and usage can be locked: any pool but the
// default one, or a default-pool texture made with D3DUSAGE_DYNAMIC.
bool IsTextureLockable(D3DPOOL pool, DWORD usage);
bool IsDepthFormat(D3DFORMAT format);
// SetAutoGenFilterType's rule: any filter the device can minify with (the
// MINF bits of its TextureFilterCaps) but D3DTEXF_NONE; without a device,
// point or linear.
HRESULT CheckAutoGenFilterType(IDirect3DDevice9* device, D3DTEXTUREFILTERTYPE type);
// SetPriority's rule: only a managed resource takes a priority (the old one
// is returned); any other answers 0 and keeps none.
DWORD SetResourcePriority(D3DPOOL pool, DWORD& current, DWORD priority);

class TextureState;
// UpdateTexture's rule: a system-memory texture into a default-pool one of
// its format with no more levels; the source's last levels match the
// destination's (its first level alone when the destination makes its own
// mipmaps). D3D_OK gives how many of the source's first levels are skipped.
HRESULT CheckTextureUpdate(const TextureState& from, const TextureState& to, UINT& skip);

// ---------------------------------------------------------------------------
// Private data by GUID

class PrivateDataStore
{
public:
    PrivateDataStore() = default;
    PrivateDataStore(const PrivateDataStore&) = delete;
    PrivateDataStore& operator=(const PrivateDataStore&) = delete;
    ~PrivateDataStore();

    // With D3DSPD_IUNKNOWN, data points at one IUnknown pointer, which is
    // referenced until the entry is replaced or freed.
    HRESULT Set(REFGUID guid, const void* data, DWORD sizeOfData, DWORD flags);
    // With data null, *sizeOfData receives the size. A stored interface is
    // handed out with a new reference.
    HRESULT Get(REFGUID guid, void* data, DWORD* sizeOfData) const;
    HRESULT Free(REFGUID guid);
    void Clear();

private:
    struct Entry
    {
        GUID guid;
        std::vector<uint8_t> bytes;
        IUnknown* object = nullptr;
    };
    std::vector<Entry> entries_;
};

// ---------------------------------------------------------------------------
// The parts every resource shares

// The device, pool, private data and priority of one resource. A stand-alone
// resource is counted in the device's tally for as long as it lives (without a
// tally it keeps a reference on the device instead); a part of another
// resource (a texture level) or of the device itself (its back buffer) does
// neither.
class ResourceCore
{
public:
    enum class Kind
    {
        StandAlone,
        Part,
    };
    ResourceCore(IDirect3DDevice9* device, ResourceTally* tally, D3DPOOL pool, Kind kind);
    ResourceCore(const ResourceCore&) = delete;
    ResourceCore& operator=(const ResourceCore&) = delete;
    ~ResourceCore();

    IDirect3DDevice9* Device() const { return device_; }
    D3DPOOL Pool() const { return pool_; }
    HRESULT GetDevice(IDirect3DDevice9** device) const;
    PrivateDataStore& PrivateData() { return privateData_; }
    DWORD SetPriority(DWORD priority);
    DWORD GetPriority() const { return priority_; }

private:
    IDirect3DDevice9* device_;
    ResourceTally* tally_;
    D3DPOOL pool_;
    Kind kind_;
    DWORD priority_ = 0;
    PrivateDataStore privateData_;
};

// IDirect3DResource9's calls over a ResourceCore.
template <class Interface>
class MemoryResource : public D3DUnknown<Interface>
{
public:
    MemoryResource(IDirect3DDevice9* device, ResourceTally* tally, D3DPOOL pool, ResourceCore::Kind kind)
        : core_(device, tally, pool, kind)
    {
    }

    HRESULT GetDevice(IDirect3DDevice9** device) override { return core_.GetDevice(device); }
    HRESULT SetPrivateData(REFGUID guid, const void* data, DWORD sizeOfData, DWORD flags) override
    {
        return core_.PrivateData().Set(guid, data, sizeOfData, flags);
    }
    HRESULT GetPrivateData(REFGUID guid, void* data, DWORD* sizeOfData) override
    {
        return core_.PrivateData().Get(guid, data, sizeOfData);
    }
    HRESULT FreePrivateData(REFGUID guid) override { return core_.PrivateData().Free(guid); }
    DWORD SetPriority(DWORD priority) override { return core_.SetPriority(priority); }
    DWORD GetPriority() override { return core_.GetPriority(); }
    void PreLoad() override {}

    D3DPOOL Pool() const { return core_.Pool(); }
    IDirect3DDevice9* Device() const { return core_.Device(); }

protected:
    ResourceCore core_;
};

// ---------------------------------------------------------------------------
// The bytes of one surface or volume and its lock

class MemoryImage
{
public:
    // Describes the image; its bytes are made (zeroed) on first use.
    bool Define(D3DFORMAT format, UINT width, UINT height, UINT depth);

    D3DFORMAT Format() const { return format_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    UINT Depth() const { return depth_; }
    // Bytes from one row (block row when compressed) to the next, rows per
    // slice, bytes from one slice to the next, and all bytes.
    UINT Pitch() const { return pitch_; }
    UINT Rows() const { return rows_; }
    UINT SlicePitch() const { return slicePitch_; }
    size_t ByteSize() const { return size_t(slicePitch_) * depth_; }
    // Side of one block in pixels (4 when compressed, else 1) and its bytes
    // (one pixel's bytes when not compressed).
    UINT BlockSide() const { return blockSide_; }
    UINT BlockBytes() const { return blockBytes_; }

    // The bytes, made on first use; null only when memory runs out.
    uint8_t* Bits();
    const uint8_t* Bits() const { return const_cast<MemoryImage*>(this)->Bits(); }
    // Where pixel (x, y) of slice z starts; (x, y) on a block corner when compressed.
    uint8_t* At(UINT x, UINT y, UINT z = 0);
    // Fresh (zeroed) contents.
    void Discard();

    D3DBOX WholeBox() const;
    // The rectangle or box of a lock: null means the whole image. False when
    // it is empty, inverted, outside the image, or cuts a compressed block
    // other than at the image's edge.
    bool ToBox(const RECT* rect, D3DBOX& box) const;
    bool CheckBox(const D3DBOX& box) const;

    bool IsLocked() const { return locked_; }
    DWORD LockFlags() const { return lockFlags_; }
    const D3DBOX& LockedBox() const { return lockedBox_; }
    // Locks an already checked box; D3DERR_INVALIDCALL while locked,
    // E_OUTOFMEMORY when the bytes cannot be made.
    HRESULT Lock(const D3DBOX& box, DWORD flags, D3DLOCKED_BOX& out);
    // D3DERR_INVALIDCALL when not locked.
    HRESULT Unlock();

private:
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    UINT width_ = 0;
    UINT height_ = 0;
    UINT depth_ = 0;
    UINT pitch_ = 0;
    UINT rows_ = 0;
    UINT slicePitch_ = 0;
    UINT blockSide_ = 1;
    UINT blockBytes_ = 0;
    std::vector<uint8_t> bytes_;
    bool allocated_ = false;
    bool locked_ = false;
    DWORD lockFlags_ = 0;
    D3DBOX lockedBox_;
};

// The flags a lock of a texture level or surface may carry: DISCARD only on a
// D3DUSAGE_DYNAMIC texture, never with READONLY; NOOVERWRITE never.
HRESULT CheckImageLockFlags(DWORD flags, DWORD usage);

// ---------------------------------------------------------------------------
// Surfaces and volumes

// What a texture does for its level surfaces and volumes: they share its
// reference count, and their locks mark it dirty and reach its hooks.
class MemoryLevelOwner
{
public:
    virtual IUnknown* ContainerUnknown() = 0;
    virtual void LevelLocked(UINT level, UINT face, const D3DBOX& box, DWORD flags) = 0;
    virtual void LevelUnlocked(UINT level, UINT face, const D3DBOX& box, DWORD flags) = 0;

protected:
    ~MemoryLevelOwner() = default;
};

class MemorySurface : public MemoryResource<IDirect3DSurface9>
{
public:
    // A stand-alone surface: render target, depth-stencil or offscreen plain
    // (kind Part for one the device owns, such as its back buffer).
    MemorySurface(IDirect3DDevice9* device, ResourceTally* tally, const D3DSURFACE_DESC& desc, bool lockable,
                  ResourceCore::Kind kind = ResourceCore::Kind::StandAlone);
    // One level (and cube face) of a texture.
    MemorySurface(IDirect3DDevice9* device, MemoryLevelOwner* owner, const D3DSURFACE_DESC& desc, bool lockable,
                  UINT level, UINT face);

    ULONG AddRef() override;
    ULONG Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const D3DSURFACE_DESC& Desc() const { return desc_; }
    bool IsLockable() const { return lockable_; }
    MemoryImage& Image() { return image_; }
    const MemoryImage& Image() const { return image_; }
    // The texture this surface is a level of (null for a stand-alone one).
    MemoryLevelOwner* Owner() const { return owner_; }
    UINT Level() const { return level_; }
    UINT Face() const { return face_; }

protected:
    // A stand-alone surface a back end describes after making it (in the pool
    // it was made with): its format, size, usage and multisampling.
    void Describe(const D3DSURFACE_DESC& desc, bool lockable);

    // A stand-alone surface's lock and unlock (a level reports to its texture).
    virtual void OnLock(const RECT& /*rect*/, DWORD /*flags*/) {}
    virtual void OnUnlock(const RECT& /*rect*/) {}

private:
    D3DSURFACE_DESC desc_;
    bool lockable_;
    MemoryLevelOwner* owner_ = nullptr;
    UINT level_ = 0;
    UINT face_ = 0;
    MemoryImage image_;
};

class MemoryVolume : public D3DUnknown<IDirect3DVolume9>
{
public:
    MemoryVolume(IDirect3DDevice9* device, MemoryLevelOwner* owner, const D3DVOLUME_DESC& desc, bool lockable,
                 UINT level);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox() override;

    const D3DVOLUME_DESC& Desc() const { return desc_; }
    MemoryImage& Image() { return image_; }
    const MemoryImage& Image() const { return image_; }
    UINT Level() const { return level_; }

private:
    IDirect3DDevice9* device_;
    MemoryLevelOwner* owner_;
    D3DVOLUME_DESC desc_;
    bool lockable_;
    UINT level_;
    MemoryImage image_;
};

// ---------------------------------------------------------------------------
// Textures

// The description, LOD, auto-generation filter and dirty regions (in level-0
// pixels, per face) every texture kind shares.
class TextureState
{
public:
    void Define(D3DFORMAT format, DWORD usage, D3DPOOL pool, UINT width, UINT height, UINT depth, UINT levels,
                UINT faces);

    D3DFORMAT Format() const { return format_; }
    DWORD Usage() const { return usage_; }
    D3DPOOL Pool() const { return pool_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    UINT Depth() const { return depth_; }
    UINT Levels() const { return levels_; }
    UINT Faces() const { return faces_; }

    // Only a managed texture takes a LOD; it is kept below the level count.
    DWORD SetLOD(DWORD lod);
    DWORD GetLOD() const { return lod_; }
    D3DTEXTUREFILTERTYPE autoGenFilter = D3DTEXF_LINEAR;

    // A box of `level` (null: the whole texture) added to the face's dirty region.
    void AddDirty(UINT face, UINT level, const D3DBOX* box);
    // The dirty region of a face in level-0 pixels; false when clean.
    bool Dirty(UINT face, D3DBOX& box) const;
    void ClearDirty();

private:
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    DWORD usage_ = 0;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;
    UINT width_ = 0;
    UINT height_ = 0;
    UINT depth_ = 1;
    UINT levels_ = 0;
    UINT faces_ = 1;
    DWORD lod_ = 0;
    struct DirtyRegion
    {
        bool dirty = false;
        D3DBOX box;
    };
    DirtyRegion dirty_[6];
};

// Shared by the three texture kinds: the level count, LOD and auto-generation.
template <class Interface>
class MemoryBaseTexture : public MemoryResource<Interface>, public MemoryLevelOwner
{
public:
    MemoryBaseTexture(IDirect3DDevice9* device, ResourceTally* tally, D3DPOOL pool)
        : MemoryResource<Interface>(device, tally, pool, ResourceCore::Kind::StandAlone)
    {
    }

    DWORD SetLOD(DWORD lodNew) override { return state_.SetLOD(lodNew); }
    DWORD GetLOD() override { return state_.GetLOD(); }
    DWORD GetLevelCount() override { return state_.Levels(); }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filterType) override
    {
        const HRESULT hr = CheckAutoGenFilterType(this->Device(), filterType);
        if (FAILED(hr))
            return hr;
        state_.autoGenFilter = filterType;
        return D3D_OK;
    }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return state_.autoGenFilter; }
    void GenerateMipSubLevels() override { OnGenerateMipSubLevels(); }

    TextureState& State() { return state_; }
    const TextureState& State() const { return state_; }
    IUnknown* ContainerUnknown() override { return static_cast<Interface*>(this); }

protected:
    // A texture made with D3DUSAGE_AUTOGENMIPMAP asks for its sublevels.
    virtual void OnGenerateMipSubLevels() {}

    TextureState state_;
};

// The level surfaces of a 2D or cube texture (face-major) and the calls both
// kinds answer through them.
template <class Interface>
class MemorySurfaceTexture : public MemoryBaseTexture<Interface>
{
public:
    ~MemorySurfaceTexture() override;

    void LevelLocked(UINT level, UINT face, const D3DBOX& box, DWORD flags) override;
    void LevelUnlocked(UINT level, UINT face, const D3DBOX& box, DWORD flags) override;

protected:
    // Arguments checked by CheckTextureCreation; levels is the count it gave.
    MemorySurfaceTexture(IDirect3DDevice9* device, ResourceTally* tally, UINT width, UINT height, UINT levels,
                         UINT faces, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    // The surface of a face and level without a new reference; null past the
    // last of either.
    MemorySurface* Surface(UINT face, UINT level) const;
    HRESULT SurfaceDesc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT GetSurface(UINT face, UINT level, IDirect3DSurface9** surface) const;
    HRESULT LockSurface(UINT face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) const;
    HRESULT UnlockSurface(UINT face, UINT level) const;
    HRESULT AddDirtyFace(UINT face, const RECT* dirtyRect);

    // A level is locked (after the checks) and unlocked; READONLY locks end
    // without OnUnlock. rect is the locked part of the level.
    virtual void OnLock(UINT /*level*/, UINT /*face*/, DWORD /*flags*/) {}
    virtual void OnUnlock(UINT /*level*/, UINT /*face*/, const RECT& /*rect*/) {}

private:
    std::vector<std::unique_ptr<MemorySurface>> surfaces_;
};

extern template class MemorySurfaceTexture<IDirect3DTexture9>;
extern template class MemorySurfaceTexture<IDirect3DCubeTexture9>;

class MemoryTexture : public MemorySurfaceTexture<IDirect3DTexture9>
{
public:
    // Arguments checked by CheckTextureCreation; levels is the count it gave.
    MemoryTexture(IDirect3DDevice9* device, ResourceTally* tally, UINT width, UINT height, UINT levels,
                  DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : MemorySurfaceTexture(device, tally, width, height, levels, 1, usage, format, pool)
    {
    }

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return SurfaceDesc(level, desc); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override
    {
        return GetSurface(0, level, surface);
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override
    {
        return LockSurface(0, level, lockedRect, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return UnlockSurface(0, level); }
    HRESULT AddDirtyRect(const RECT* dirtyRect) override { return AddDirtyFace(0, dirtyRect); }

    // The level's surface without a new reference; null past the last level.
    MemorySurface* Level(UINT level) const { return Surface(0, level); }
};

class MemoryCubeTexture : public MemorySurfaceTexture<IDirect3DCubeTexture9>
{
public:
    MemoryCubeTexture(IDirect3DDevice9* device, ResourceTally* tally, UINT edgeLength, UINT levels, DWORD usage,
                      D3DFORMAT format, D3DPOOL pool)
        : MemorySurfaceTexture(device, tally, edgeLength, edgeLength, levels, 6, usage, format, pool)
    {
    }

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return SurfaceDesc(level, desc); }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override
    {
        return GetSurface(face, level, surface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                     DWORD flags) override
    {
        return LockSurface(face, level, lockedRect, rect, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override { return UnlockSurface(face, level); }
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* dirtyRect) override
    {
        return AddDirtyFace(face, dirtyRect);
    }

    MemorySurface* Level(UINT face, UINT level) const { return Surface(face, level); }
};

class MemoryVolumeTexture : public MemoryBaseTexture<IDirect3DVolumeTexture9>
{
public:
    MemoryVolumeTexture(IDirect3DDevice9* device, ResourceTally* tally, UINT width, UINT height, UINT depth,
                        UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~MemoryVolumeTexture() override;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
    HRESULT AddDirtyBox(const D3DBOX* dirtyBox) override;

    MemoryVolume* Level(UINT level) const;

    void LevelLocked(UINT level, UINT face, const D3DBOX& box, DWORD flags) override;
    void LevelUnlocked(UINT level, UINT face, const D3DBOX& box, DWORD flags) override;

protected:
    virtual void OnLock(UINT /*level*/, DWORD /*flags*/) {}
    virtual void OnUnlock(UINT /*level*/, const D3DBOX& /*box*/) {}

private:
    std::vector<std::unique_ptr<MemoryVolume>> levels_;
};

// ---------------------------------------------------------------------------
// Buffers

// The bytes of a vertex or index buffer and its locks. Buffers take nested
// locks; the write ranges of the locks are joined until the last unlock.
class BufferStore
{
public:
    // Describes the buffer; its bytes are made (zeroed) on first use.
    void Define(UINT length) { length_ = length; }
    UINT Length() const { return length_; }
    // The bytes, made on first use; null only when memory runs out.
    uint8_t* Data();
    const uint8_t* Data() const { return const_cast<BufferStore*>(this)->Data(); }

    // offset 0 and size 0 lock everything; a size 0 from an offset locks the
    // rest. DISCARD on a dynamic buffer gives fresh (zeroed) contents (on any
    // other buffer it is ignored, as Direct3D 9 does); NOOVERWRITE keeps them;
    // READONLY never goes with DISCARD. E_OUTOFMEMORY when the bytes cannot
    // be made.
    HRESULT Lock(UINT offset, UINT size, DWORD flags, DWORD usage, void** data, UINT& lockedOffset,
                 UINT& lockedSize);
    // When the last lock ends, `written` tells whether any lock could write and
    // offset/size give the span the writing locks covered.
    HRESULT Unlock(bool& lastUnlock, bool& written, UINT& offset, UINT& size);
    UINT LockCount() const { return lockCount_; }

private:
    UINT length_ = 0;
    std::vector<uint8_t> bytes_;
    UINT lockCount_ = 0;
    bool written_ = false;
    UINT writeBegin_ = 0;
    UINT writeEnd_ = 0;
};

// A vertex or an index buffer: its description, and its bytes locked through
// the store.
template <class Interface, class DescType, D3DRESOURCETYPE kType>
class MemoryBuffer : public MemoryResource<Interface>
{
public:
    D3DRESOURCETYPE GetType() override { return kType; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(DescType* desc) override;

    const DescType& Desc() const { return desc_; }
    BufferStore& Store() { return store_; }
    const BufferStore& Store() const { return store_; }

protected:
    // desc: the buffer's description, its Size the length in bytes.
    MemoryBuffer(IDirect3DDevice9* device, ResourceTally* tally, const DescType& desc);

    virtual void OnLock(UINT /*offset*/, UINT /*size*/, DWORD /*flags*/) {}
    // After the last unlock, the span the writing locks covered.
    virtual void OnUnlock(UINT /*offset*/, UINT /*size*/) {}

private:
    DescType desc_;
    BufferStore store_;
};

extern template class MemoryBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER>;
extern template class MemoryBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER>;

class MemoryVertexBuffer : public MemoryBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER>
{
public:
    // Arguments checked by CheckBufferCreation.
    MemoryVertexBuffer(IDirect3DDevice9* device, ResourceTally* tally, UINT length, DWORD usage, DWORD fvf,
                       D3DPOOL pool);
};

class MemoryIndexBuffer : public MemoryBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER>
{
public:
    MemoryIndexBuffer(IDirect3DDevice9* device, ResourceTally* tally, UINT length, DWORD usage, D3DFORMAT format,
                      D3DPOOL pool);
};

// ---------------------------------------------------------------------------
// Vertex declarations and formats

// Bytes of one element type; 0 for D3DDECLTYPE_UNUSED or an unknown type.
UINT DeclTypeSize(BYTE type);
// Elements up to D3DDECL_END checked as Direct3D 9 checks them (at most
// MAXD3DDECLLENGTH with the end, known types and usages, streams below 16, no
// usage and index twice), and kept to what every back end draws: the default
// method only, usage indexes below 16. `elements` receives them with the end.
HRESULT CheckVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements, std::vector<D3DVERTEXELEMENT9>& elements);
// The elements of a flexible vertex format (with D3DDECL_END); false for a
// format with no position or unknown bits.
bool DeclarationFromFVF(DWORD fvf, std::vector<D3DVERTEXELEMENT9>& elements);
// Bytes of one vertex of a flexible vertex format; 0 when it is not valid.
UINT FVFVertexSize(DWORD fvf);
// Bytes of one vertex of stream `stream` of a declaration (the furthest
// element end).
UINT DeclarationStreamSize(const std::vector<D3DVERTEXELEMENT9>& elements, UINT stream);

// Counts a device object in a tally, or without one holds a device reference.
class DeviceObjectHold
{
public:
    DeviceObjectHold(IDirect3DDevice9* device, ResourceTally* tally);
    DeviceObjectHold(const DeviceObjectHold&) = delete;
    DeviceObjectHold& operator=(const DeviceObjectHold&) = delete;
    ~DeviceObjectHold();
    IDirect3DDevice9* Device() const { return device_; }
    HRESULT GetDevice(IDirect3DDevice9** device) const;

private:
    IDirect3DDevice9* device_;
    ResourceTally* tally_;
};

class MemoryVertexDeclaration : public D3DUnknown<IDirect3DVertexDeclaration9>
{
public:
    // Elements checked by CheckVertexDeclaration (with the end). Counted in
    // the tally, or without one keeps a reference on the device.
    MemoryVertexDeclaration(IDirect3DDevice9* device, std::vector<D3DVERTEXELEMENT9> elements,
                            ResourceTally* tally = nullptr);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) override;

    // With the end element.
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }

private:
    DeviceObjectHold hold_;
    std::vector<D3DVERTEXELEMENT9> elements_;
};


// ---------------------------------------------------------------------------
// Shader programs

// Tokens of a compiled program up to and with its end token (0x0000FFFF),
// comments skipped by their length; 0 when the version token is wrong or no
// end comes within maxTokens.
size_t ShaderFunctionTokens(const DWORD* function, size_t maxTokens);

// The tokens copied out as GetFunction gives them: with data null,
// *sizeOfData receives their size in bytes.
HRESULT CopyShaderTokens(const std::vector<DWORD>& tokens, void* data, UINT* sizeOfData);

// A vertex or pixel program kept as the tokens it was made from (counted by
// ShaderFunctionTokens). Counted in the tally, or without one keeps a
// reference on the device.
template <class Interface>
class MemoryShader : public D3DUnknown<Interface>
{
public:
    MemoryShader(IDirect3DDevice9* device, const DWORD* function, size_t tokens, ResourceTally* tally = nullptr)
        : hold_(device, tally), tokens_(function, function + tokens)
    {
    }

    HRESULT GetDevice(IDirect3DDevice9** device) override { return hold_.GetDevice(device); }
    HRESULT GetFunction(void* data, UINT* sizeOfData) override { return CopyShaderTokens(tokens_, data, sizeOfData); }

    const std::vector<DWORD>& Tokens() const { return tokens_; }

private:
    DeviceObjectHold hold_;
    std::vector<DWORD> tokens_;
};

using MemoryVertexShader = MemoryShader<IDirect3DVertexShader9>;
using MemoryPixelShader = MemoryShader<IDirect3DPixelShader9>;
