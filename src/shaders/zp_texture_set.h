#pragma once
// ZPTextureSet: the textures one mesh part draws with, bound to stages 0, 1,
// 2, ... in list order, and an extension texture for stage 8 made from the
// first texture's name. ZPTextureSetCache shares sets between parts that
// ask for the same names and deletes released sets at the next frame.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GENERAL_TEXTURE;
class ZP_GRAPHICS;

class ZPTextureSet
{
public:
    explicit ZPTextureSet(ZP_GRAPHICS* graphics);
    virtual ~ZPTextureSet();
    ZPTextureSet(const ZPTextureSet&) = delete;
    ZPTextureSet& operator=(const ZPTextureSet&) = delete;

    // Drops one reference; at zero the set is no longer loaded and waits
    // for the cache's purge.
    virtual void Release();
    virtual int32_t GetTextureCount();
    virtual GENERAL_TEXTURE* GetTexture(int32_t index);
    // The first texture's "_ext" companion, else the default extension
    // texture; loaded at the first call.
    virtual GENERAL_TEXTURE* GetExtensionTexture();
    virtual uint32_t GetIdKind();
    virtual void Apply();
    virtual void AddRef();
    virtual void ReleaseAgain();
    virtual void EnsureLoaded();

    void AddTexture(GENERAL_TEXTURE* texture) { m_textures.Add(texture); }
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded() { m_loaded = true; }
    int32_t GetRefCount() const { return m_refCount; }

private:
    ZP_GRAPHICS* m_graphics;
    ZPUID m_id;
    bool m_loaded = true;
    int32_t m_refCount = 1;
    CDynamicArray<GENERAL_TEXTURE*> m_textures;
    GENERAL_TEXTURE* m_extension = nullptr;
};

class ZPTextureSetCache
{
public:
    // Reads gLoadMode once.
    explicit ZPTextureSetCache(ZP_GRAPHICS* graphics);
    ~ZPTextureSetCache();
    ZPTextureSetCache(const ZPTextureSetCache&) = delete;
    ZPTextureSetCache& operator=(const ZPTextureSetCache&) = delete;

    // A set with one more reference for the names; unless raw, the names
    // of a newly made set are rewritten in place to their full names.
    ZPTextureSet* Get(CString* names, int32_t count, bool raw);
    // Deletes the sets whose last reference went.
    void Purge();
    int32_t GetCount() const { return int32_t(m_sets.GetCount()); }
    int32_t IndexOf(const ZPTextureSet* set) const;
    bool GetLoadMode() const { return m_loadMode; }
    static ZPTextureSetCache* GetInstance();

private:
    CString FullName(const CString& name, bool raw) const;

    ZP_GRAPHICS* m_graphics;
    CDynamicArray<ZPTextureSet*> m_sets;
    bool m_loadMode = false;
    CString m_prefix;
};
