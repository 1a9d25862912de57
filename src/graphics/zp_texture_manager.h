#pragma once
// ZP_TEXTURE_MANAGER: owns every texture object and every Direct3D texture
// made for them; it alone makes and frees Direct3D textures. Textures are
// found by name (after the alias list of "Resources\textures.alias") and
// shared per start mip, bound to the 16 stages with a record of what each
// stage holds, and their Direct3D textures come from a pool of 2048 records
// that keeps released ones for a later request with the same seven
// parameters. On device loss every Direct3D texture goes; a texture is
// handed a new one when it is next bound (its file read again, or an empty
// one of its shape).

#include "kernel/zp_globals.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "platform/d3d9/d3d9_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class GENERAL_TEXTURE;
class IDirect3DDevice9;
class IDirect3DBaseTexture9;
struct GUID;
struct RECT;

constexpr uint32_t TEXTURE_KIND_2D = 0x61;
constexpr uint32_t TEXTURE_KIND_CUBE = 0x62;
constexpr uint32_t TEXTURE_KIND_VOLUME = 0x63;
constexpr uint32_t TEXTURE_POOL_RECORDS = 2048;
constexpr uint32_t TEXTURE_STAGES = 16;
// The tag under which a Direct3D texture carries its pool record index:
// {EADC4C99-441B-42DD-A9EF-9B90A0F1D68B}.
extern const GUID kTexturePoolRecordGuid;

struct TexturePoolRecord
{
    ZPUID handle;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    uint32_t usage = 0;
    uint32_t format = 0;
    uint32_t pool = 0;
    uint32_t state = 0; // 0 free, 1 released and kept, 2 in use
    uint32_t size = 0;
    uint32_t index = 0;
    uint32_t kind = 0;
    CString name;
    // The Direct3D texture itself, so that the pool can free it even when
    // its object id no longer resolves (the kernel that issued it is gone).
    IDirect3DBaseTexture9* texture = nullptr;
};

struct TexturePoolStatistics
{
    uint32_t liveBytes = 0;
    uint32_t liveCount = 0;
    uint32_t keptBytes = 0;
    uint32_t keptCount = 0;
    uint32_t reuses = 0;
    uint32_t flushes = 0;
};

struct CaseInsensitiveLess
{
    bool operator()(const CString& a, const CString& b) const { return TextCompareNoCase(a.GetText(), b.GetText()) < 0; }
};

// What the texture manager and its textures ask of the graphics service, and
// nothing more: the texture categories' start mips, and the steps of the
// cross-fade an animated texture draws into its own levels. The service's
// context passes each to its own operation, so that its records follow what
// the textures do.
class TextureGraphicsContext
{
public:
    virtual ~TextureGraphicsContext() = default;
    virtual int32_t GetCurrentStartMip() = 0;
    virtual int32_t GetTextureCategory() = 0;
    virtual int32_t GetCategoryStartMip(int32_t category) = 0;
    virtual bool SaveRenderTarget() = 0;
    virtual bool RestoreRenderTarget() = 0;
    virtual void SetViewport(const RECT& rect) = 0;
    // The id given back is handed in again next time.
    virtual int32_t BeginTechnique(const char* name, int32_t id) = 0;
    virtual int32_t EndTechnique(const char* name, int32_t id) = 0;
    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual void SetVertexDeclById(int32_t id) = 0;
};

class ZP_TEXTURE_MANAGER_INTERFACE
{
public:
    virtual ~ZP_TEXTURE_MANAGER_INTERFACE() = default;
    virtual void ReleaseTexture(GENERAL_TEXTURE* texture) = 0;
    virtual void SetTexture(GENERAL_TEXTURE* texture, uint32_t stage) = 0;
    virtual GENERAL_TEXTURE* GetStageTexture(uint32_t stage) = 0;
    virtual IDirect3DDevice9* GetDevice() = 0;
    virtual uint32_t GetPendingCount() { return 0; }
    virtual bool EnsureLoaded(GENERAL_TEXTURE*) { return false; }
    virtual void Idle() {}
};

class ZP_TEXTURE_MANAGER : public ZP_TEXTURE_MANAGER_INTERFACE
{
public:
    // Without a graphics context category and start mip are 0 and animated
    // textures show their frames without cross-fading.
    explicit ZP_TEXTURE_MANAGER(std::unique_ptr<TextureGraphicsContext> graphics = nullptr);
    ~ZP_TEXTURE_MANAGER() override;
    ZP_TEXTURE_MANAGER(const ZP_TEXTURE_MANAGER&) = delete;
    ZP_TEXTURE_MANAGER& operator=(const ZP_TEXTURE_MANAGER&) = delete;

    void SetDevice(IDirect3DDevice9* device) { m_device = device; }
    IDirect3DDevice9* GetDevice() override { return m_device; }
    TextureGraphicsContext* GetGraphics() const { return m_graphics.get(); }

    void Init();
    void LoadAliasList();
    GENERAL_TEXTURE* LoadTexture(const char* name, const char* folder, bool noMipMaps, bool shareCheck);
    GENERAL_TEXTURE* CreateTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t levels,
                                   bool renderTarget, bool cube, bool systemMemory, bool dynamic);
    GENERAL_TEXTURE* CreateCubeTexture(const char* const* files, uint32_t levels, bool renderTarget, uint32_t format);
    void ReleaseTexture(GENERAL_TEXTURE* texture) override;
    void SetTexture(GENERAL_TEXTURE* texture, uint32_t stage) override;
    GENERAL_TEXTURE* GetStageTexture(uint32_t stage) override;
    bool EnsureLoaded(GENERAL_TEXTURE* texture) override;
    void BeginFrame();

    // A Direct3D texture of the shape, a kept one of the pool or a new one,
    // handed to its holder until given back through ReleaseD3DTexture; null
    // while the device is lost or when none can be made.
    ZPUID MakeD3DTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                         uint32_t pool, const char* name);
    ZPUID MakeD3DCubeTexture(uint32_t format, uint32_t size, uint32_t levels, uint32_t usage, uint32_t pool,
                             const char* name);
    // In place: the handle's texture is given back, then the handle names a
    // new one. While the device is lost nothing happens; when none can be
    // made the handle is left as the release left it.
    bool CreateD3DTexture(ZPUID& handle, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          uint32_t format, uint32_t pool, const char* name);
    bool CreateD3DCubeTexture(ZPUID& handle, uint32_t format, uint32_t size, uint32_t levels, uint32_t usage,
                              uint32_t pool, const char* name);
    // Gives a live Direct3D texture back, kept in the pool for reuse (freed
    // while every texture is let go), and clears the handle.
    void ReleaseD3DTexture(ZPUID& handle);
    void ReleaseAllPooledTextures();
    void ReloadAllTextures();

    void Process_DeviceLost();
    void Process_DeviceRestored();
    void Shutdown();

    // Inspection.
    bool IsDeviceLost() const { return m_deviceLost; }
    bool IsOnDemand() const { return m_onDemand; }
    GENERAL_TEXTURE* GetChecker() const { return m_checker; }
    const TexturePoolStatistics& GetPoolStatistics() const { return m_stats; }
    const TexturePoolRecord& GetPoolRecord(uint32_t index) const { return m_pool[index]; }
    uint32_t GetTableCapacity() const { return uint32_t(m_table.size()); }
    uint32_t GetTableUsed() const { return m_used; }
    GENERAL_TEXTURE* GetTableTexture(uint32_t slot) const { return slot < m_table.size() ? m_table[slot] : nullptr; }
    // The alias of a path, null when it has none.
    const char* FindAlias(const char* path) const;
    uint32_t GetAliasCount() const { return uint32_t(m_aliases.size()); }
    uint32_t CountNamed(const char* name) const { return uint32_t(m_names.count(CString(name))); }
    // The Direct3D texture a stage was last given, null when none or unknown.
    IDirect3DBaseTexture9* GetStageD3DTexture(uint32_t stage) const;
    // Forgets what a stage holds after the device was given a texture behind
    // the manager's back, so that the next SetTexture reaches the device.
    void ForgetStage(uint32_t stage);

protected:
    // The start mip and category of the texture category now in force.
    virtual int32_t CurrentStartMip();
    virtual int32_t CurrentCategory();

private:
    struct StageEntry
    {
        GENERAL_TEXTURE* texture;
        IDirect3DBaseTexture9* bound;
    };

    // Makes the texture's Direct3D texture again when its handle is dead
    // (device loss, on-demand loading); whether the handle is live.
    bool BringBack(GENERAL_TEXTURE* texture);
    uint32_t TakeSlot();
    void Register(GENERAL_TEXTURE* texture);
    void DestroyTexture(GENERAL_TEXTURE* texture);
    void RemoveName(GENERAL_TEXTURE* texture);
    ZPUID MakePooled(uint32_t kind, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                     uint32_t format, uint32_t pool, const char* name);
    bool ReplaceD3DTexture(ZPUID& handle, uint32_t kind, uint32_t width, uint32_t height, uint32_t levels,
                           uint32_t usage, uint32_t format, uint32_t pool, const char* name);
    // Frees a record's Direct3D texture without the object id.
    void DropRecord(TexturePoolRecord& record);
    void ReadOnDemandFlag();
    void SuppressRedraw(bool suppress);

    std::unique_ptr<TextureGraphicsContext> m_graphics;
    IDirect3DDevice9* m_device = nullptr;
    bool m_onDemand = false;
    std::map<CString, CString, CaseInsensitiveLess> m_aliases;
    std::vector<GENERAL_TEXTURE*> m_table;
    uint32_t m_used = 0;
    std::multimap<CString, uint32_t, CaseInsensitiveLess> m_names;
    GENERAL_TEXTURE* m_checker = nullptr;
    StageEntry m_stages[TEXTURE_STAGES];
    bool m_deviceLost = false;
    uint32_t m_procedureCounter = 0;
    std::vector<TexturePoolRecord> m_pool;
    bool m_keepReleased = true;
    bool m_releasingAll = false;
    TexturePoolStatistics m_stats;
};
