/*
 * Keeps the table of texture objects, finds them by name, binds them to stages and lends them
 * Direct3D textures from a pool of records. A request goes through the name index first; only when
 * nothing can be shared does it take a slot, build the object and register it, and the last
 * release undoes this. Binding compares the request with what the stage is known to hold, and
 * remakes a missing Direct3D texture on the way. Holders keep ids rather than pointers, so
 * emptying the pool turns their handles dead and the next bind notices. Between Process_DeviceLost
 * and the end of Process_DeviceRestored no Direct3D texture is handed out.
 */
#include "graphics/zp_texture_manager.h"

#include "files/zp_io_service.h"
#include "graphics/zp_general_texture.h"
#include "graphics/texture_formats/zp_texture_formats.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "platform/d3d9/d3d9.h"
#include "script/zp_parser.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

const GUID kTexturePoolRecordGuid = {0xEADC4C99, 0x441B, 0x42DD, {0xA9, 0xEF, 0x9B, 0x90, 0xA0, 0xF1, 0xD6, 0x8B}};

namespace {

// A stage entry that holds neither null nor a texture: what the stage binds
// is not known (after construction and at the start of every frame).
GENERAL_TEXTURE* const kUnknownStage = reinterpret_cast<GENERAL_TEXTURE*>(uintptr_t(1));
// The table grows by this many null entries whenever no free slot is left.
constexpr uint32_t kTableStep = 256;
// Lies above TEXTURE_POOL_RECORDS, so the one range check in ReleaseD3DTexture also catches
// textures that have no record.
constexpr uint32_t kNoRecord = 0xFFFFFFFFu;

// A handle can be non-null and still dead: once its id is unregistered it no longer resolves,
// which is how holders learn that their texture was freed.
bool IsLiveManagedHandle(const ZPUID& id) { return !id.IsNull() && id.GetObject() != nullptr; }

void RegisterId(void* address, uint32_t kind, ZPUID& id)
{
    if (g_kernel)
        g_kernel->RegisterObjectTo(address, kind, id);
}

// Skipped without a kernel, so textures can still be freed after the kernel is gone.
void UnregisterId(const ZPUID& id)
{
    if (g_kernel)
        g_kernel->UnregisterObject(id);
}

// Matches anywhere in the name and in any case, so "Menu\Interface_01" counts. LoadTexture passes
// the name as its caller gave it, so a word found only in the folder or the alias has no effect.
bool NameHasCategoryZeroWord(const char* name)
{
    std::string lower(name);
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 may
    // be.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("interface") != std::string::npos || lower.find("fonts") != std::string::npos;
}

} // namespace

ZP_TEXTURE_MANAGER::ZP_TEXTURE_MANAGER(std::unique_ptr<TextureGraphicsContext> graphics)
    : m_graphics(std::move(graphics)), m_pool(TEXTURE_POOL_RECORDS)
{
    // Unknown rather than null: SetTexture returns early when null is asked of a stage recorded as
    // null, so the device would never be told to clear it.
    for (StageEntry& stage : m_stages)
        stage = {kUnknownStage, nullptr};
    // The index is fixed for the life of the manager and is what MakePooled writes onto the
    // Direct3D texture, so the pool must not be reordered or resized.
    for (uint32_t i = 0; i < TEXTURE_POOL_RECORDS; ++i)
        m_pool[i].index = i;
}

// After an explicit Shutdown this second run finds an empty table, null stages and free records,
// and so has nothing left to free.
ZP_TEXTURE_MANAGER::~ZP_TEXTURE_MANAGER() { Shutdown(); }

int32_t ZP_TEXTURE_MANAGER::CurrentStartMip() { return m_graphics ? m_graphics->GetCurrentStartMip() : 0; }

int32_t ZP_TEXTURE_MANAGER::CurrentCategory() { return m_graphics ? m_graphics->GetTextureCategory() : 0; }

// Read in Init and on device loss only, so a change of the variable between those moments has no
// effect yet.
void ZP_TEXTURE_MANAGER::ReadOnDemandFlag()
{
    m_onDemand = g_kernel && g_kernel->GetIntVar("gVideoMemoryOptimization", nullptr) != 0;
}

void ZP_TEXTURE_MANAGER::SuppressRedraw(bool suppress)
{
    if (g_ioService)
        g_ioService->SetRedrawSuppressed(suppress);
}

// The old checker must be given up before the new request, or LoadTexture would share it and add a
// reference that nobody gives back.
void ZP_TEXTURE_MANAGER::Init()
{
    LoadAliasList();
    if (m_checker)
        ReleaseTexture(m_checker);
    m_checker = LoadTexture("checker", nullptr, false, false);
    ReadOnDemandFlag();
}

// Reads pairs of the form "path" = "replacement". The old list is dropped first, so a missing,
// unreadable or empty file leaves no aliases at all.
void ZP_TEXTURE_MANAGER::LoadAliasList()
{
    m_aliases.clear();
    if (!g_ioService)
        return;
    const char* fileName = "Resources\\textures.alias";
    CDynamicArray<unsigned char> bytes;
    CString reported;
    if (GetResourceReader()->ReadWholeResource(fileName, bytes, reported) != ResourceReadResult::Ok ||
        bytes.IsEmpty())
        return;
    // The parser is given no length: it reads up to the first zero byte.
    bytes.Add(0);

    ZP_PARSER parser(true);
    parser.SetLineMode(true);
    parser.SetText(reinterpret_cast<const char*>(bytes.GetData()), -1, CString(fileName));
    int32_t token = parser.GetToken();
    while (token != TOKEN_END && token != END_OF_DATA)
    {
        // Anything that is not a string cannot start a pair and is passed over without a message.
        if (token != STRING)
        {
            token = parser.GetToken();
            continue;
        }
        CString key(parser.GetTokenText());
        if (parser.GetToken() != EQUAL)
        {
            // The token that broke the pair is consumed and scanning goes on with the one after
            // it. For "a" "b" = "c" this drops b, skips the equal sign and then takes c as the
            // next key.
            parser.Error("expect '=' after file name");
            token = parser.GetToken();
            continue;
        }
        if (parser.GetToken() != STRING)
        {
            parser.Error("expect string after '='");
            token = parser.GetToken();
            continue;
        }
        // emplace does not overwrite, and keys compare without case: of two entries for "Sky" and
        // "sky" the first one stands.
        m_aliases.emplace(key, CString(parser.GetTokenText()));
        token = parser.GetToken();
    }
}

// The pointer leads into the map's own string and is good only until LoadAliasList clears the
// list.
const char* ZP_TEXTURE_MANAGER::FindAlias(const char* path) const
{
    auto found = m_aliases.find(CString(path));
    return found == m_aliases.end() ? nullptr : found->second.GetText();
}

// Gives the lowest free slot but does not mark it: until the caller stores a texture there, a
// second call returns the same slot. m_used is one past the highest slot ever handed out, and the
// loops over live textures stop at it.
uint32_t ZP_TEXTURE_MANAGER::TakeSlot()
{
    for (uint32_t slot = 0; slot < m_table.size(); ++slot)
        if (!m_table[slot])
        {
            if (slot >= m_used)
                m_used = slot + 1;
            return slot;
        }
    // No null entry means the table is full, so m_used equals its size. With 256 textures the
    // table grows to 512, slot 256 is returned and m_used becomes 257.
    uint32_t slot = m_used;
    m_table.resize(m_table.size() + kTableStep, nullptr);
    m_used = slot + 1;
    return slot;
}

// Called only once a texture is complete. One that failed earlier has added nothing to the byte
// total or the name index, which is why the failure paths can go straight to DestroyTexture.
void ZP_TEXTURE_MANAGER::Register(GENERAL_TEXTURE* texture)
{
    g_totalTextureBytes += texture->m_memorySize;
    m_table[texture->m_slot] = texture;
    m_names.emplace(texture->m_name, texture->m_slot);
}

// Several textures may share a name, for instance with different start mips, so the slot decides
// which entry goes.
void ZP_TEXTURE_MANAGER::RemoveName(GENERAL_TEXTURE* texture)
{
    auto range = m_names.equal_range(texture->m_name);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == texture->m_slot)
        {
            m_names.erase(it);
            return;
        }
    // A texture renamed after it was registered.
    for (auto it = m_names.begin(); it != m_names.end(); ++it)
        if (it->second == texture->m_slot)
        {
            m_names.erase(it);
            return;
        }
}

// Deletes regardless of the reference count and leaves the byte total and the names alone; those
// are the caller's work. The slot is cleared only if it holds this very texture, since a creation
// may fail before it was entered.
void ZP_TEXTURE_MANAGER::DestroyTexture(GENERAL_TEXTURE* texture)
{
    uint32_t slot = texture->m_slot;
    if (slot < m_table.size() && m_table[slot] == texture)
        m_table[slot] = nullptr;
    delete texture;
}

// Each successful call gives the caller one reference, to be returned through ReleaseTexture,
// whether the texture is shared or new. Aliases are followed one step: the replacement path is not
// looked up again.
GENERAL_TEXTURE* ZP_TEXTURE_MANAGER::LoadTexture(const char* name, const char* folder, bool noMipMaps, bool shareCheck)
{
    if (!name)
        return nullptr;
    CString path;
    if (folder)
        path.Format("%s\\%s", folder, name);
    else
        path = name;
    path.CollapseSlashes();
    // Judged by the bare name, so "checker" gives the built-in pattern whatever the folder, and
    // the alias list cannot redirect it.
    bool checker = strcasecmp(name, "checker") == 0;
    if (checker)
        path = "checker";
    else if (const char* alias = FindAlias(path.GetText()))
        path = CString(alias);

    // Counted before the search, so a request answered by a shared texture counts as well.
    if (g_ioService)
        g_ioService->AddLoadCounter(1);
    uint32_t startMip = uint32_t(CurrentStartMip());

    auto range = m_names.equal_range(path);
    for (auto it = range.first; it != range.second; ++it)
    {
        GENERAL_TEXTURE* shared = m_table[it->second];
        // A texture loaded at start mip 0 does not serve a request at start mip 1; both then live
        // side by side under the same name.
        if (!shared || shared->m_startMip != startMip)
            continue;
        // Only a caller that asked for the share check can be refused; others get the texture
        // whatever it says.
        if (shareCheck && shared->RefusesSharing())
            continue;
        shared->AddRef();
        return shared;
    }

    uint32_t slot = TakeSlot();
    auto* texture = new GENERAL_TEXTURE(this);
    texture->m_category = NameHasCategoryZeroWord(name) ? 0 : CurrentCategory();
    texture->m_device = m_device;
    texture->SetName(path.GetText());
    texture->AddRef();
    texture->m_slot = slot;
    texture->m_shareCheck = shareCheck;

    if (checker)
    {
        texture->ReleaseResources();
        // Made here and filled by code, so the checker needs no file. The on-demand flag plays no
        // part in this branch.
        ZPUID handle = MakeD3DTexture(256, 256, 5, 0, 4, D3DPOOL_MANAGED, path.GetText());
        if (handle.IsNull())
        {
            LogError("cant create texture: %d x %d", 256, 256);
            DestroyTexture(texture);
            return nullptr;
        }
        texture->TakeD3DTexture(handle, false, 256, 256, 5, 0, D3DPOOL_MANAGED, 4);
        texture->FillChecker();
        texture->m_startMip = startMip;
    }
    else
    {
        // Entered before the file is read, because TakeSlot would otherwise give the same slot to
        // a texture made in the meantime. Register stores it again, harmlessly, after success.
        m_table[slot] = texture;
        texture->m_startMip = startMip;
        // Kept on the object together with the start mip, because BringBack repeats the load with
        // the same values when the Direct3D texture has been lost.
        texture->m_noMipMapsArg = noMipMaps;
        if (!texture->ProcessResource(path.GetText(), noMipMaps, false, startMip, !m_onDemand))
        {
            DestroyTexture(texture);
            return nullptr;
        }
    }
    texture->m_loadedFromName = true;
    Register(texture);
    return texture;
}

GENERAL_TEXTURE* ZP_TEXTURE_MANAGER::CreateTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t levels,
                                                   bool renderTarget, bool cube, bool systemMemory, bool dynamic)
{
    CString name;
    // The counter is shared with CreateCubeTexture and never reset, so generated names do not
    // repeat until it wraps: procedure_0, then perhaps procedure_cube_1, then procedure_2.
    name.Format("procedure_%u", m_procedureCounter++);
    uint32_t slot = TakeSlot();
    auto* texture = new GENERAL_TEXTURE(this);
    texture->m_category = 2;
    texture->m_device = m_device;
    texture->SetName(name.GetText());
    texture->AddRef();
    texture->m_slot = slot;
    texture->m_loadedFromName = false;

    uint32_t usage = 0;
    uint32_t pool = D3DPOOL_MANAGED;
    // The first flag that is set wins: renderTarget before systemMemory before dynamic. With all
    // three set the texture is a render target in the default pool, with none it is a managed one.
    if (renderTarget)
    {
        usage = D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
    }
    else if (systemMemory)
        pool = D3DPOOL_SYSTEMMEM;
    else if (dynamic)
    {
        usage = D3DUSAGE_DYNAMIC;
        pool = D3DPOOL_DEFAULT;
    }
    // A cube takes its edge length from width; height is not part of the request to the device.
    ZPUID handle = cube ? MakeD3DCubeTexture(format, width, levels, usage, pool, name.GetText())
                        : MakeD3DTexture(width, height, levels, usage, format, pool, name.GetText());
    if (handle.IsNull())
    {
        // Only a flat texture's failure has a line of its own.
        if (!cube)
            LogError("cant create texture: %d x %d", int(width), int(height));
        DestroyTexture(texture);
        return nullptr;
    }
    texture->TakeD3DTexture(handle, cube, width, height, levels, usage, pool, format);
    Register(texture);
    return texture;
}

// Here the texture object makes its own Direct3D texture while reading the files, instead of being
// handed one as in CreateTexture.
GENERAL_TEXTURE* ZP_TEXTURE_MANAGER::CreateCubeTexture(const char* const* files, uint32_t levels, bool renderTarget,
                                                       uint32_t format)
{
    CString name;
    name.Format("procedure_cube_%u", m_procedureCounter++);
    uint32_t slot = TakeSlot();
    auto* texture = new GENERAL_TEXTURE(this);
    texture->m_category = CurrentCategory();
    texture->m_device = m_device;
    texture->SetName(name.GetText());
    texture->AddRef();
    texture->m_slot = slot;
    // Set beforehand, since CreateCubeFromTga takes no format argument.
    texture->m_format = format;
    texture->m_loadedFromName = false;
    uint32_t usage = renderTarget ? uint32_t(D3DUSAGE_RENDERTARGET) : 0u;
    uint32_t pool = renderTarget ? uint32_t(D3DPOOL_DEFAULT) : uint32_t(D3DPOOL_MANAGED);
    if (!texture->CreateCubeFromTga(files, levels, usage, pool, true))
    {
        DestroyTexture(texture);
        return nullptr;
    }
    Register(texture);
    return texture;
}

void ZP_TEXTURE_MANAGER::ReleaseTexture(GENERAL_TEXTURE* texture)
{
    // Turns away null and a texture whose slot holds something else. The slot is read from the
    // object itself, so the pointer must still lead to an existing texture.
    if (!texture || texture->m_slot >= m_used || !m_table[texture->m_slot] || m_table[texture->m_slot] != texture)
        return;
    // True while other references remain; everything below is for the last one.
    if (texture->ReleaseRef())
        return;
    g_totalTextureBytes -= texture->m_memorySize;
    // Must come before the destruction, since the search needs the texture's name and slot.
    RemoveName(texture);
    if (texture == m_checker)
        m_checker = nullptr;
    DestroyTexture(texture);
}

// Brings the texture's Direct3D texture back if needed, then updates the stage record and the
// device together. A repeated bind of a texture that still has its Direct3D texture returns early
// and does not raise its use count.
void ZP_TEXTURE_MANAGER::SetTexture(GENERAL_TEXTURE* texture, uint32_t stage)
{
    if (stage >= TEXTURE_STAGES)
        return;
    StageEntry& entry = m_stages[stage];
    if (entry.texture == texture)
    {
        if (!texture)
            return;
        // The same texture without a Direct3D texture goes on below, so that it can be reloaded
        // and bound anew.
        if (texture->GetD3DTexture())
            return;
    }
    IDirect3DBaseTexture9* bound = nullptr;
    if (texture)
    {
        if (texture->m_reloadRequested || texture->m_unloaded)
        {
            // Loading in the middle of a frame must not set off a redraw, so redraws are held back
            // around both reloads.
            SuppressRedraw(true);
            if (texture->m_reloadRequested)
                texture->ReloadIfRequested();
            if (texture->m_unloaded)
                texture->ReloadAfterUnload();
            SuppressRedraw(false);
        }
        // If the texture is still unloaded, null is bound, while the stage record keeps the
        // texture itself.
        if (!texture->m_unloaded)
        {
            // Comes before ActiveD3DTexture is asked, because it may replace the Direct3D texture.
            // On failure nothing stops here; the stage gets whatever the texture then reports.
            BringBack(texture);
            bound = texture->ActiveD3DTexture();
            ++texture->m_useCount;
            texture->m_usedThisFrame = true;
        }
        // One bit per stage: binding to stage 3 sets 0x8.
        texture->m_stageMask |= 1u << stage;
    }
    // The unknown marker is not a real pointer and must not be followed. The same texture is left
    // out as well, or the bit just set would be cleared again.
    if (entry.texture && entry.texture != kUnknownStage && entry.texture != texture)
        entry.texture->m_stageMask &= ~(1u << stage);
    entry = {texture, bound};
    if (m_device)
        m_device->SetTexture(stage, bound);
}

// Null has three meanings here: no such stage, nothing bound, or not known.
GENERAL_TEXTURE* ZP_TEXTURE_MANAGER::GetStageTexture(uint32_t stage)
{
    if (stage >= TEXTURE_STAGES || m_stages[stage].texture == kUnknownStage)
        return nullptr;
    return m_stages[stage].texture;
}

void ZP_TEXTURE_MANAGER::ForgetStage(uint32_t stage)
{
    if (stage < TEXTURE_STAGES)
        m_stages[stage] = {kUnknownStage, nullptr};
}

IDirect3DBaseTexture9* ZP_TEXTURE_MANAGER::GetStageD3DTexture(uint32_t stage) const
{
    if (stage >= TEXTURE_STAGES || m_stages[stage].texture == kUnknownStage)
        return nullptr;
    return m_stages[stage].bound;
}

// Counts as a use just as a bind does, but touches neither a stage nor the device.
bool ZP_TEXTURE_MANAGER::EnsureLoaded(GENERAL_TEXTURE* texture)
{
    if (!texture)
        return false;
    ++texture->m_useCount;
    texture->m_usedThisFrame = true;
    return BringBack(texture);
}

// Costs only a handle check while the texture is alive; otherwise the file is read again with the
// arguments of the first load.
bool ZP_TEXTURE_MANAGER::BringBack(GENERAL_TEXTURE* texture)
{
    if (IsLiveManagedHandle(texture->ActiveHandle()))
        return true;
    // A file that could not be read is not read again on every bind, many
    // times a frame: its failure holds until the device is restored or every
    // texture is reloaded.
    if (texture->m_bindLoadFailed)
        return false;
    SuppressRedraw(true);
    texture->ProcessResource(texture->m_name.GetText(), texture->m_noMipMapsArg, true, texture->m_startMip, true);
    SuppressRedraw(false);
    // Success is judged by the handle, not by what ProcessResource returns. While the device is
    // lost MakePooled gives null, so an attempt then is marked as failed too, until the restore
    // clears the mark.
    const bool live = IsLiveManagedHandle(texture->ActiveHandle());
    texture->m_bindLoadFailed = !live;
    return live;
}

void ZP_TEXTURE_MANAGER::BeginFrame()
{
    if (m_deviceLost)
        return;
    for (uint32_t stage = 0; stage < TEXTURE_STAGES; ++stage)
    {
        // Without this a stage already recorded as null would make SetTexture return early, and
        // the device would not be told.
        m_stages[stage].texture = kUnknownStage;
        SetTexture(nullptr, stage);
    }
    for (uint32_t slot = 0; slot < m_used; ++slot)
        if (GENERAL_TEXTURE* texture = m_table[slot])
        {
            texture->Update();
            // Cleared after Update, so that during Update the flag still speaks of the frame just
            // ended.
            texture->m_usedThisFrame = false;
        }
}

ZPUID ZP_TEXTURE_MANAGER::MakeD3DTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                         uint32_t format, uint32_t pool, const char* name)
{
    return MakePooled(TEXTURE_KIND_2D, width, height, levels, usage, format, pool, name);
}

ZPUID ZP_TEXTURE_MANAGER::MakeD3DCubeTexture(uint32_t format, uint32_t size, uint32_t levels, uint32_t usage,
                                             uint32_t pool, const char* name)
{
    return MakePooled(TEXTURE_KIND_CUBE, size, size, levels, usage, format, pool, name);
}

bool ZP_TEXTURE_MANAGER::CreateD3DTexture(ZPUID& handle, uint32_t width, uint32_t height, uint32_t levels,
                                          uint32_t usage, uint32_t format, uint32_t pool, const char* name)
{
    return ReplaceD3DTexture(handle, TEXTURE_KIND_2D, width, height, levels, usage, format, pool, name);
}

bool ZP_TEXTURE_MANAGER::CreateD3DCubeTexture(ZPUID& handle, uint32_t format, uint32_t size, uint32_t levels,
                                              uint32_t usage, uint32_t pool, const char* name)
{
    return ReplaceD3DTexture(handle, TEXTURE_KIND_CUBE, size, size, levels, usage, format, pool, name);
}

bool ZP_TEXTURE_MANAGER::ReplaceD3DTexture(ZPUID& handle, uint32_t kind, uint32_t width, uint32_t height,
                                           uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                           const char* name)
{
    if (m_deviceLost)
        return false;
    // Given back first, so that a texture of the same shape is taken again
    // from the pool.
    ReleaseD3DTexture(handle);
    ZPUID made = MakePooled(kind, width, height, levels, usage, format, pool, name);
    if (made.IsNull())
        return false;
    handle = made;
    return true;
}

// Looks first for a kept texture with the same shape, then asks the device. The name is not
// compared, only recorded for the new holder.
ZPUID ZP_TEXTURE_MANAGER::MakePooled(uint32_t kind, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                     uint32_t format, uint32_t pool, const char* name)
{
    if (m_deviceLost)
        return ZPUID();
    for (TexturePoolRecord& record : m_pool)
        if (record.state == 1 && record.width == width && record.height == height && record.format == format &&
            record.levels == levels && record.usage == usage && record.pool == pool && record.kind == kind)
        {
            // Only the kept totals go down: a kept texture never left the live ones. For 1000
            // bytes, live and kept read 1000 and 0 when made, 1000 and 1000 when released, and
            // 1000 and 0 again on reuse. The pixels are not cleared, so the new holder must fill
            // them.
            record.state = 2;
            record.name = name;
            m_stats.keptBytes -= record.size;
            m_stats.keptCount -= 1;
            m_stats.reuses += 1;
            // The id stayed registered and the record index is still attached to the texture, so
            // neither has to be set again.
            return record.handle;
        }
    if (!m_device)
        return ZPUID();
    D3DFORMAT d3dFormat = ToD3DFormat(format);
    IDirect3DBaseTexture9* made = nullptr;
    HRESULT result;
    uint32_t size;
    if (kind == TEXTURE_KIND_CUBE)
    {
        IDirect3DCubeTexture9* cube = nullptr;
        result = m_device->CreateCubeTexture(width, levels, usage, d3dFormat, D3DPOOL(pool), &cube, nullptr);
        // Success with a null pointer is treated as a failure, so that no null texture is
        // registered.
        if (SUCCEEDED(result) && !cube)
            result = D3DERR_INVALIDCALL;
        if (FAILED(result))
        {
            LogWarning("Can't create cube texture (size: %u , levels: %u, usage: %u, format: %u, pool: %u ) - %s",
                       width, levels, usage, format, pool, DXGetErrorString(result));
            return ZPUID();
        }
        made = cube;
        // TextureFormatBytes is asked for one face with its levels, and a cube has six of them.
        size = 6 * TextureFormatBytes(d3dFormat, width, width, int32_t(levels));
    }
    else
    {
        IDirect3DTexture9* texture = nullptr;
        result = m_device->CreateTexture(width, height, levels, usage, d3dFormat, D3DPOOL(pool), &texture, nullptr);
        if (SUCCEEDED(result) && !texture)
            result = D3DERR_INVALIDCALL;
        if (FAILED(result))
        {
            LogWarning("Can't create texture (%u x %u, levels: %u, usage: %u, format: %u, pool: %u ) - %s", width,
                       height, levels, usage, format, pool, DXGetErrorString(result));
            return ZPUID();
        }
        made = texture;
        size = TextureFormatBytes(d3dFormat, width, height, int32_t(levels));
    }
    m_stats.liveBytes += size;
    m_stats.liveCount += 1;
    ZPUID handle;
    RegisterId(made, kind, handle);

    // With all 2048 records taken the index stays kNoRecord. The texture still works, but it is
    // freed on release instead of being kept.
    uint32_t index = kNoRecord;
    for (TexturePoolRecord& record : m_pool)
        if (record.state == 0)
        {
            record.handle = handle;
            record.width = width;
            record.height = height;
            record.levels = levels;
            record.usage = usage;
            record.format = format;
            record.pool = pool;
            record.state = 2;
            record.size = size;
            record.kind = kind;
            record.name = name;
            record.texture = made;
            index = record.index;
            break;
        }
    // With flags 0 Direct3D copies the bytes, so the address of a local variable will do.
    made->SetPrivateData(kTexturePoolRecordGuid, &index, sizeof index, 0);
    return handle;
}

// Finds the record through the index attached to the texture, then either marks it as kept or
// frees the texture. A handle that is already dead is left as it is.
void ZP_TEXTURE_MANAGER::ReleaseD3DTexture(ZPUID& handle)
{
    bool keep = m_keepReleased && !m_releasingAll;
    if (!IsLiveManagedHandle(handle))
        return;
    if (handle.kind != TEXTURE_KIND_2D && handle.kind != TEXTURE_KIND_CUBE && handle.kind != TEXTURE_KIND_VOLUME)
    {
        LogError("void ZP_TEXTURE_MANAGER::ReleaseD3DTexture: Unknown texture type");
        return;
    }
    auto* texture = static_cast<IDirect3DBaseTexture9*>(handle.GetObject());
    uint32_t index = kNoRecord;
    DWORD bytes = sizeof index;
    // A texture without the tag, or with one of another size, is treated as having no record and
    // is freed.
    if (FAILED(texture->GetPrivateData(kTexturePoolRecordGuid, &index, &bytes)) || bytes != sizeof index)
        index = kNoRecord;
    if (index >= TEXTURE_POOL_RECORDS)
        keep = false;
    // A kept texture stays registered, because its record's handle is handed out again on reuse.
    if (!keep)
        UnregisterId(handle);
    handle = ZPUID();

    if (index >= TEXTURE_POOL_RECORDS)
    {
        texture->Release();
        m_stats.liveCount -= 1;
        return;
    }
    TexturePoolRecord& record = m_pool[index];
    if (keep)
    {
        record.state = 1;
        m_stats.keptBytes += record.size;
        m_stats.keptCount += 1;
        return;
    }
    // While everything is let go, records already kept arrive here too and must leave the kept
    // totals. One still in use was never counted there.
    if (record.state == 1 && m_releasingAll)
    {
        m_stats.keptBytes -= record.size;
        m_stats.keptCount -= 1;
    }
    m_stats.liveBytes -= record.size;
    record.state = 0;
    record.handle = ZPUID();
    record.texture = nullptr;
    texture->Release();
    m_stats.liveCount -= 1;
}

// Works from the record's own pointer, so it can free a texture whose id no longer resolves. A
// free record is ignored, which lets Shutdown call it for the whole pool.
void ZP_TEXTURE_MANAGER::DropRecord(TexturePoolRecord& record)
{
    if (record.state == 0)
        return;
    if (IsLiveManagedHandle(record.handle))
        UnregisterId(record.handle);
    if (record.state == 1)
    {
        m_stats.keptBytes -= record.size;
        m_stats.keptCount -= 1;
    }
    m_stats.liveBytes -= record.size;
    m_stats.liveCount -= 1;
    if (record.texture)
        record.texture->Release();
    record.texture = nullptr;
    record.handle = ZPUID();
    record.state = 0;
}

// Frees textures in use as well as kept ones. Holders are not told: their handles stop resolving,
// and BringBack makes a new texture at the next bind.
void ZP_TEXTURE_MANAGER::ReleaseAllPooledTextures()
{
    m_releasingAll = true;
    for (TexturePoolRecord& record : m_pool)
        if (record.state != 0)
        {
            // A copy, because ReleaseD3DTexture clears the handle it is given.
            ZPUID handle = record.handle;
            if (IsLiveManagedHandle(handle))
                ReleaseD3DTexture(handle);
            else
                DropRecord(record);
        }
    m_releasingAll = false;
    m_stats.flushes += 1;
}

void ZP_TEXTURE_MANAGER::ReloadAllTextures()
{
    // Emptied first, so that the reloads do not pick up textures made before.
    ReleaseAllPooledTextures();
    for (uint32_t slot = 0; slot < m_used; ++slot)
        if (GENERAL_TEXTURE* texture = m_table[slot])
        {
            texture->m_bindLoadFailed = false;
            texture->Reload();
        }
}

void ZP_TEXTURE_MANAGER::Process_DeviceLost()
{
    LogWarning("ZP_TEXTURE_MANAGER::Process_DeviceLost");
    // Set before the textures are told, so that nothing they do in response can make a new
    // Direct3D texture through the manager.
    m_deviceLost = true;
    for (uint32_t slot = 0; slot < m_used; ++slot)
        if (GENERAL_TEXTURE* texture = m_table[slot])
            texture->OnDeviceLost();
    // Direct3D 9 refuses to reset a device while default-pool textures exist, so textures still in
    // use must go as well.
    ReleaseAllPooledTextures();
    ReadOnDemandFlag();
}

void ZP_TEXTURE_MANAGER::Process_DeviceRestored()
{
    LogWarning("ZP_TEXTURE_MANAGER::Process_DeviceRestored");
    for (uint32_t slot = 0; slot < m_used; ++slot)
        if (GENERAL_TEXTURE* texture = m_table[slot])
        {
            texture->m_bindLoadFailed = false;
            texture->OnDeviceRestored();
        }
    // Cleared last, so requests made by the textures during the restore still get null; their
    // Direct3D textures come back when they are next bound.
    m_deviceLost = false;
}

// Texture objects go first, then the stages, then the pool. Reference counts are ignored, so
// texture pointers held elsewhere are dead afterwards.
void ZP_TEXTURE_MANAGER::Shutdown()
{
    if (m_checker)
        ReleaseTexture(m_checker);
    m_checker = nullptr;
    for (uint32_t slot = 0; slot < m_table.size(); ++slot)
        if (GENERAL_TEXTURE* texture = m_table[slot])
        {
            // Emptied before the delete, so that a lookup made during the destruction no longer
            // finds the texture.
            m_table[slot] = nullptr;
            g_totalTextureBytes -= texture->m_memorySize;
            texture->m_manager = this;
            delete texture;
        }
    m_table.clear();
    m_used = 0;
    m_names.clear();
    // Set only now: Direct3D textures given back by the deletions above were still kept in the
    // pool, and are freed by the loops below.
    m_releasingAll = true;
    for (uint32_t stage = 0; stage < TEXTURE_STAGES; ++stage)
    {
        // The device holds a reference to a bound texture, so stages are cleared before the pool
        // lets go. A stage marked unknown is not null and is therefore cleared too.
        if (m_device && m_stages[stage].texture != nullptr)
            m_device->SetTexture(stage, nullptr);
        m_stages[stage] = {nullptr, nullptr};
    }
    // Kept textures go the usual way while their ids resolve, so that they are unregistered and
    // leave the totals.
    for (TexturePoolRecord& record : m_pool)
        if (record.state == 1)
        {
            ZPUID handle = record.handle;
            if (IsLiveManagedHandle(handle))
                ReleaseD3DTexture(handle);
            else
                DropRecord(record);
        }
    // The pool is emptied: what no texture object gave back goes too.
    for (TexturePoolRecord& record : m_pool)
    {
        DropRecord(record);
        record.name = CString();
    }
    m_releasingAll = false;
}
