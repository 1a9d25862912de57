#pragma once
// GENERAL_TEXTURE: one named texture (2D, cube, volume or animated) with its
// Direct3D textures, made and shared by the texture manager. Four handles
// name the Direct3D textures (main, mirror, cube, volume); each is a kernel
// object id. Only the manager makes and frees Direct3D textures: a texture
// is handed them (the manager's own textures at birth, a loader's or a
// copy's when it asks for one of a shape) and gives them back through it. A
// texture whose Direct3D texture the manager released finds the handle dead
// and is handed a new one at the next binding. The pixel operations
// (zp_texture_pixels.cpp) work on lockable levels on the CPU.

#include "kernel/zp_globals.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class IDirect3DBaseTexture9;
class IDirect3DDevice9;
class IDirect3DTexture9;
class TextureGraphicsContext;
class TextureResource;
class ZP_TEXTURE_MANAGER;

// The kind tag of a texture object's kernel id.
constexpr uint32_t GENERAL_TEXTURE_OBJECT_KIND = 57;

class GENERAL_TEXTURE;

// The texture resource at the root of the texture classes: the operation
// table with the answers every texture gives unless it knows better. The
// unnamed slots answer false.
class ZP_TEXTURE_RESOURCE
{
public:
    virtual ~ZP_TEXTURE_RESOURCE() = 0;
    virtual void AddRef() {}
    virtual void Release() {}
    virtual bool Lock(void** /*bits*/) { return false; }
    virtual void Unlock() {}
    virtual void Bind(uint32_t /*stage*/) {}
    virtual bool HasAlpha() { return false; }
    virtual bool Reload() { return false; }
    virtual bool ToGrayscale() { return false; }
    virtual bool ToGrayscaleWeighted() { return false; }
    virtual void Update() {}
    virtual void OnDeviceLost() {}
    virtual void OnDeviceRestored() {}
    virtual uint32_t GetUseCount() { return 0; }
    virtual bool RefusesSharing() { return false; }
    virtual void FillRGB(uint32_t /*colour*/) {}
    virtual void FillAlpha(uint8_t /*alpha*/) {}
    virtual void SetMirrorActive(bool /*active*/) {}
    virtual bool ConvertFormat(uint32_t /*format*/) { return false; }
    virtual bool SaveT(const char* /*fileName*/) { return false; }
    virtual bool SaveTga(const char* /*fileName*/) { return false; }
    virtual bool MakeMirror(uint32_t /*format*/) { return false; }
    virtual void SetLOD(uint32_t /*lod*/) {}
    virtual uint32_t GetWidth() { return 0; }
    virtual uint32_t GetHeight() { return 0; }
    virtual uint32_t GetFormat() { return 0; }
    virtual uint32_t GetLOD() { return 0; }
    virtual const char* GetFormatName() { return "ZPTF_UNKNOWN"; }
    virtual uint32_t GetLevelCount() { return 0; }
    virtual IDirect3DBaseTexture9* GetD3DTexture() { return nullptr; }
    virtual IDirect3DBaseTexture9* GetD3DTextureNoReload() { return nullptr; }
    virtual uint32_t GetFrameCount() { return 0; }
    virtual bool SetFrame(uint32_t /*frame*/) { return false; }
    virtual bool CreateMultiframedFromTga(const CDynamicArray<CString>& /*files*/) { return false; }
    virtual bool SaveAnimatedT(const char* /*fileName*/, uint32_t /*format*/, bool /*oneLevel*/, bool /*blend*/,
                               float /*frameRate*/)
    {
        return false;
    }
    virtual bool SaveVolumeT(const char* /*fileName*/, uint32_t /*format*/, bool /*oneLevel*/) { return false; }
    virtual void ExtractVolumeSlice() {}
    virtual uint32_t GetDepth() { return 0; }
    virtual const char* GetName() { return ""; }
    virtual bool SaveCubeT(const char* /*fileName*/) { return false; }
    virtual bool ExtractCubeFace(int32_t /*face*/) { return false; }
    virtual bool IsCube() { return false; }
    virtual bool IsVolume() { return false; }
    virtual void Filter(uint32_t /*size*/, uint32_t /*type*/) {}
    virtual bool CopyToTexture(GENERAL_TEXTURE* /*other*/) { return false; }
    virtual void SwapBlueGreen() {}
    virtual void SetName(const char* /*name*/) {}
    virtual void FillRandom() {}
    virtual void FillNoise(uint32_t /*colour*/, float /*amount*/) {}
    virtual void RadialAlpha(float /*centreX*/, float /*centreY*/, float /*innerRadius*/, float /*outerRadius*/,
                             uint8_t /*innerAlpha*/, uint8_t /*outerAlpha*/)
    {
    }
    virtual void SetAlphaFromBytes(const uint8_t* /*bytes*/) {}
    virtual bool CopyFrom(GENERAL_TEXTURE* /*other*/) { return false; }
    virtual bool IsReady() { return false; }
    virtual bool Unload() { return false; }
    virtual bool ReloadAfterUnload() { return false; }
    virtual bool IsUnloaded() { return false; }
    virtual bool SetPixels(const uint32_t* /*pixels*/, uint32_t /*width*/, uint32_t /*height*/, bool /*buildMips*/)
    {
        return false;
    }
    virtual bool WriteRect(const uint32_t* /*pixels*/, uint32_t /*imageWidth*/, uint32_t /*imageHeight*/,
                           int32_t /*dstLeft*/, int32_t /*dstTop*/, int32_t /*dstRight*/, int32_t /*dstBottom*/,
                           int32_t /*srcLeft*/, int32_t /*srcTop*/, int32_t /*srcRight*/, int32_t /*srcBottom*/,
                           bool /*buildMips*/)
    {
        return false;
    }
    virtual bool ReadPixels(uint32_t* /*out*/, uint32_t /*width*/, uint32_t /*height*/) { return false; }
    virtual bool ReloadIfRequested() { return false; }
    virtual bool IsReloadRequested() { return false; }
    virtual bool SaveFramesAsTga(const char* /*baseName*/) { return false; }
    virtual uint32_t GetSlotIndex() { return 0; }
    virtual uint32_t GetMemorySize() { return 0; }
    virtual bool ReleaseRef() { return false; }
    virtual uint32_t GetNameHash() { return 0; }
    virtual bool EnsureLoaded() { return false; }
    virtual void UnbindAll() {}
    virtual bool IsModified() { return false; }
    virtual void SetModified() {}
    virtual bool ProcessResource(const char* /*path*/, bool /*noMipMaps*/, bool /*recreate*/, uint32_t /*startMip*/,
                                 bool /*createNow*/)
    {
        return false;
    }
    virtual void FillRectWhite(int32_t /*x0*/, int32_t /*y0*/, int32_t /*x1*/, int32_t /*y1*/) {}
    virtual int32_t GetCubeFace() { return -1; }
    virtual bool IsMainHandleLive() { return false; }
    virtual bool ReservedTwoArguments(uint32_t /*a*/, uint32_t /*b*/) { return false; }
    virtual bool ReservedOneArgument(uint32_t /*a*/) { return false; }
    virtual bool ReservedThreeArguments(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/) { return false; }
    virtual bool ReservedLastArgument(uint32_t /*a*/) { return false; }
};
inline ZP_TEXTURE_RESOURCE::~ZP_TEXTURE_RESOURCE() = default;

// A texture object: the resource's answers, nothing of its own yet.
class ZP_TEXTURE_OBJECT : public ZP_TEXTURE_RESOURCE
{
public:
    ~ZP_TEXTURE_OBJECT() override = default;
};

class GENERAL_TEXTURE : public ZP_TEXTURE_OBJECT
{
public:
    GENERAL_TEXTURE(const GENERAL_TEXTURE&) = delete;
    GENERAL_TEXTURE& operator=(const GENERAL_TEXTURE&) = delete;

    void AddRef() override { ++m_refs; }
    // Gives the texture back to the manager.
    void Release() override;
    bool Lock(void** bits) override;
    void Unlock() override;
    void Bind(uint32_t stage) override;
    bool HasAlpha() override { return m_hasAlpha; }
    bool Reload() override;
    bool ToGrayscale() override;
    bool ToGrayscaleWeighted() override;
    void Update() override;
    void OnDeviceLost() override { m_deviceLostMark = true; }
    void OnDeviceRestored() override { m_deviceLostMark = false; }
    uint32_t GetUseCount() override { return m_useCount; }
    bool RefusesSharing() override { return false; }
    void FillRGB(uint32_t colour) override;
    void FillAlpha(uint8_t alpha) override;
    void SetMirrorActive(bool active) override { m_mirrorActive = active; }
    bool ConvertFormat(uint32_t format) override;
    bool SaveT(const char* fileName) override;
    bool SaveTga(const char* fileName) override;
    bool MakeMirror(uint32_t format) override;
    void SetLOD(uint32_t lod) override;
    uint32_t GetWidth() override { return m_width; }
    uint32_t GetHeight() override { return m_height; }
    uint32_t GetFormat() override { return m_mirrorActive ? m_mirrorFormat : m_format; }
    uint32_t GetLOD() override { return m_lod; }
    const char* GetFormatName() override;
    uint32_t GetLevelCount() override { return m_levels; }
    IDirect3DBaseTexture9* GetD3DTexture() override;
    IDirect3DBaseTexture9* GetD3DTextureNoReload() override;
    uint32_t GetFrameCount() override { return m_animated ? m_frames.GetCount() : 1; }
    bool SetFrame(uint32_t frame) override;
    bool CreateMultiframedFromTga(const CDynamicArray<CString>& files) override;
    bool SaveAnimatedT(const char* fileName, uint32_t format, bool oneLevel, bool blend, float frameRate) override;
    bool SaveVolumeT(const char* fileName, uint32_t format, bool oneLevel) override;
    void ExtractVolumeSlice() override;
    uint32_t GetDepth() override;
    const char* GetName() override { return m_name.GetText(); }
    bool SaveCubeT(const char* fileName) override;
    bool ExtractCubeFace(int32_t face) override;
    bool IsCube() override { return m_isCube; }
    bool IsVolume() override { return false; }
    void Filter(uint32_t size, uint32_t type) override;
    bool CopyToTexture(GENERAL_TEXTURE* other) override;
    void SwapBlueGreen() override;
    void SetName(const char* name) override;
    void FillRandom() override;
    void FillNoise(uint32_t colour, float amount) override;
    void RadialAlpha(float centreX, float centreY, float innerRadius, float outerRadius, uint8_t innerAlpha,
                             uint8_t outerAlpha) override;
    void SetAlphaFromBytes(const uint8_t* bytes) override;
    bool CopyFrom(GENERAL_TEXTURE* other) override;
    bool IsReady() override;
    bool Unload() override;
    bool ReloadAfterUnload() override;
    bool IsUnloaded() override { return m_unloaded; }
    bool SetPixels(const uint32_t* pixels, uint32_t width, uint32_t height, bool buildMips) override;
    bool WriteRect(const uint32_t* pixels, uint32_t imageWidth, uint32_t imageHeight, int32_t dstLeft,
                           int32_t dstTop, int32_t dstRight, int32_t dstBottom, int32_t srcLeft, int32_t srcTop,
                           int32_t srcRight, int32_t srcBottom, bool buildMips) override;
    bool ReadPixels(uint32_t* out, uint32_t width, uint32_t height) override;
    bool ReloadIfRequested() override;
    bool IsReloadRequested() override { return m_reloadRequested; }
    bool SaveFramesAsTga(const char* baseName) override;
    uint32_t GetSlotIndex() override { return m_slot; }
    uint32_t GetMemorySize() override { return m_memorySize; }
    // False at 0; else the count drops and the result says whether any remain.
    bool ReleaseRef() override;
    uint32_t GetNameHash() override { return m_nameHash; }
    bool EnsureLoaded() override;
    void UnbindAll() override;
    bool IsModified() override;
    void SetModified() override { m_modified = true; }
    bool ProcessResource(const char* path, bool noMipMaps, bool recreate, uint32_t startMip, bool createNow) override;
    void FillRectWhite(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    int32_t GetCubeFace() override { return m_isCube ? m_extractedFace : -1; }
    bool IsMainHandleLive() override;

    // Without a slot: used by the manager and the loaders.
    void ReleaseResources();
    // Takes a Direct3D texture the manager made of this shape (a cube when
    // cube) as its main or cube texture, to give back through the manager.
    void TakeD3DTexture(const ZPUID& handle, bool cube, uint32_t width, uint32_t height, uint32_t levels,
                        uint32_t usage, uint32_t pool, uint32_t format);
    bool CreateEmpty(uint32_t width, uint32_t height, uint32_t usage, uint32_t pool, bool cube, const char* name,
                     uint32_t levels, uint32_t format);
    bool GenerateMipmaps(const ZPUID& handle);
    void BuildMipLevel(const ZPUID& handle, uint32_t level);
    void FillChecker();
    void FillMipsWithColorDepth();
    bool CopyLevelsToNewTexture(const ZPUID& source, ZPUID& destination, uint32_t format, uint32_t width,
                                uint32_t height, uint32_t levels);
    bool CreateTextureFromTgaFile(ZPUID& handle, const char* path, bool noMipMaps, bool createNow);
    bool LoadTextureFile(const char* path, bool noMipMaps, uint32_t startMip, bool createNow);
    bool LoadT(TextureResource& file, const char* path, bool noMipMaps, uint32_t startMip, bool createNow);
    bool LoadCubeT(const char* path, uint32_t startMip, bool createNow);
    bool CreateCubeFromTga(const char* const* files, uint32_t levels, uint32_t usage, uint32_t pool, bool createNow);

    // State the manager and tests read and set.
    uint32_t GetRefCount() const { return m_refs; }
    const ZPUID& GetId() const { return m_id; }
    uint32_t GetStartMip() const { return m_startMip; }
    int32_t GetCategory() const { return m_category; }
    uint32_t GetStageMask() const { return m_stageMask; }
    uint32_t GetUsage() const { return m_usage; }
    uint32_t GetPool() const { return m_pool; }
    bool IsLoadedFromName() const { return m_loadedFromName; }
    bool IsUsedThisFrame() const { return m_usedThisFrame; }
    bool IsAnimated() const { return m_animated; }
    bool HasDeviceLostMark() const { return m_deviceLostMark; }
    uint32_t GetCurrentFrame() const { return m_currentFrame; }
    float GetFrameTime() const { return m_frameTime; }
    float GetBlendFactor() const { return m_blendFactor; }
    bool GetNoMipMaps() const { return m_noMipMapsArg; }
    bool IsLoaded() const { return m_loaded; }
    bool GetBlendFrames() const { return m_blendFrames; }
    float GetFramesPerSecond() const { return m_framesPerSecond; }
    void SetBlendFrames(bool blend) { m_blendFrames = blend; }
    void SetFramesPerSecond(float fps) { m_framesPerSecond = fps; }
    const ZPUID& CubeHandle() const { return m_cube; }
    const ZPUID& FrameHandle(uint32_t frame) const { return m_frames[frame]; }
    const ZPUID& MainHandle() const { return m_main; }
    const ZPUID& MirrorHandle() const { return m_mirror; }
    // Makes the texture animated over the given Direct3D frame handles (taken
    // over), shown without blending.
    void SetFrames(const CDynamicArray<ZPUID>& frames, float framesPerSecond, bool blend);
    // The live Direct3D texture of the active handle, null when none.
    IDirect3DBaseTexture9* ActiveD3DTexture();

protected:
    friend class ZP_TEXTURE_MANAGER;
    explicit GENERAL_TEXTURE(ZP_TEXTURE_MANAGER* manager);
    ~GENERAL_TEXTURE() override;

    const ZPUID& ActiveHandle();
    // The texture a handle names given back to the manager and a new one of
    // the shape taken from it in its place; false when the manager has none
    // to give (while the device is lost the handle is not touched).
    bool RenewD3DTexture(ZPUID& handle, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                         uint32_t format, uint32_t pool, const char* name);
    bool RenewD3DCubeTexture(ZPUID& handle, uint32_t format, uint32_t size, uint32_t levels, uint32_t usage,
                             uint32_t pool, const char* name);
    // The size, levels, format and placement of the main or cube texture,
    // and what follows from them (memory size, alpha, level of detail 0).
    void SetShape(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t pool, uint32_t format);
    IDirect3DTexture9* MainTexture();
    // Every level of a 32-bit main texture: fn(bits, pitch, width, height).
    template <class F>
    void ForEachLevel(const ZPUID& handle, F fn);
    bool Is32Bit();
    void LogCopyError(int line);
    // Releases every frame's texture and empties the frame list.
    void ReleaseFrames();
    // Writes the levels of a 2D texture as a ".t" file would hold them.
    bool AppendLevels(IDirect3DTexture9* texture, uint32_t format, uint32_t levels, std::vector<uint8_t>& out);

    bool m_loaded = false;
    ZPUID m_id;
    int32_t m_category = 0;
    CString m_name;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_levels = 0;
    uint32_t m_format = 0;
    uint32_t m_usage = 0;
    uint32_t m_pool = 0;
    uint32_t m_memorySize = 0;
    uint32_t m_startMip = 0;
    bool m_usedThisFrame = false;
    uint32_t m_useCount = 0;
    IDirect3DDevice9* m_device = nullptr;
    ZPUID m_main;
    ZPUID m_mirror;
    ZPUID m_cube;
    ZPUID m_volume;
    ZP_TEXTURE_MANAGER* m_manager;
    int32_t m_extractedFace = -1;
    bool m_deviceLostMark = false;
    bool m_mirrorActive = false;
    bool m_isCube = false;
    bool m_faceExtracted = false;
    bool m_sliceExtracted = false;
    bool m_noMipMaps = false;
    uint32_t m_stageMask = 0;
    uint32_t m_refs = 0;
    uint32_t m_nameHash = 0;
    uint32_t m_slot = 0;
    uint32_t m_savedMemorySize = 0;
    bool m_shareCheck = false;
    bool m_noMipMapsArg = false;
    bool m_reloadRequested = false;
    bool m_unloaded = false;
    bool m_ready = true;
    bool m_hasAlpha = false;
    // The manager's view of the graphics service (null: none).
    TextureGraphicsContext* m_graphics = nullptr;
    uint32_t m_mirrorFormat = 0;
    uint32_t m_lod = 0;
    uint32_t m_currentFrame = 0;
    bool m_loadedFromName = false;
    bool m_keepMainHandle = false;
    bool m_blendFrames = false;
    bool m_animated = false;
    bool m_modified = false;
    // Set when the manager's attempt to bring the texture back on a bind
    // failed: binds leave it without a Direct3D texture instead of reading
    // its file again, until the device is restored or every texture is
    // reloaded.
    bool m_bindLoadFailed = false;
    float m_frameTime = 0.0f;
    float m_framesPerSecond = 15.0f;
    float m_blendFactor = 0.0f;
    CDynamicArray<ZPUID> m_frames;
};
