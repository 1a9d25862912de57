// Texture sets and their cache: the names a part asks for, completed by the
// load mode and the reader's texture prefix, shared between parts that ask
// for the same names.

#include "shaders/zp_texture_set.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <cstring>
#include <string>

namespace {

// The kind tag a set registers its id under.
constexpr uint32_t TEXTURE_SET_KIND = 0xFFFFFFFFu;
constexpr uint32_t EXTENSION_STAGE = 8;

// The first cache built holds this pointer until it is destroyed; a cache built meanwhile leaves
// it alone.
ZPTextureSetCache* s_instance = nullptr;

// Null comes back without a graphics service or when both names fail, so a set can hold null
// entries.
GENERAL_TEXTURE* LoadOrFallback(ZP_GRAPHICS* graphics, const char* name, const char* fallback)
{
    if (!graphics)
        return nullptr;
    GENERAL_TEXTURE* texture = graphics->LoadTexture(name, nullptr, false, false);
    return texture ? texture : graphics->LoadTexture(fallback, nullptr, false, false);
}

} // namespace

ZPTextureSet::ZPTextureSet(ZP_GRAPHICS* graphics) : m_graphics(graphics)
{
    if (g_kernel)
        g_kernel->RegisterObjectTo(this, TEXTURE_SET_KIND, m_id);
}

ZPTextureSet::~ZPTextureSet()
{
    // The set gives back one reference for each texture it holds; AddTexture takes none of its
    // own.
    for (GENERAL_TEXTURE* texture : m_textures)
        if (texture)
            texture->Release();
    if (m_extension)
        m_extension->Release();
    if (g_kernel && !m_id.IsNull())
        g_kernel->UnregisterObject(m_id);
}

void ZPTextureSet::Release()
{
    // A set already at zero ignores further calls, so repeated releases do not push the count
    // below zero.
    if (!m_loaded)
        return;
    if (--m_refCount <= 0)
        m_loaded = false;
}

void ZPTextureSet::ReleaseAgain() { Release(); }

void ZPTextureSet::AddRef() { ++m_refCount; }

int32_t ZPTextureSet::GetTextureCount() { return int32_t(m_textures.GetCount()); }

GENERAL_TEXTURE* ZPTextureSet::GetTexture(int32_t index)
{
    if (index < 0 || uint32_t(index) >= m_textures.GetCount())
        return nullptr;
    return m_textures[uint32_t(index)];
}

uint32_t ZPTextureSet::GetIdKind() { return m_id.kind; }

GENERAL_TEXTURE* ZPTextureSet::GetExtensionTexture()
{
    if (m_extension)
        return m_extension;
    GENERAL_TEXTURE* first = GetTexture(0);
    if (!first)
        return nullptr;
    // Only the last dot splits the name: "body.skin.dds" gives the base "body.skin" and asks for
    // "body.skin_ext.dds".
    std::string name = first->GetName();
    size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty())
        return nullptr;
    std::string extension = base + "_ext." + ext;
    m_extension = LoadOrFallback(m_graphics, extension.c_str(), "system\\resources\\default_ext.t");
    return m_extension;
}

void ZPTextureSet::Apply()
{
    if (!m_graphics)
        return;
    // A null entry leaves its stage as it was, and the textures after it keep the stage of their
    // list position.
    for (uint32_t i = 0; i < m_textures.GetCount(); ++i)
        if (m_textures[i])
            m_graphics->SetTexture(m_textures[i], i);
    if (m_extension)
        m_graphics->SetTexture(m_extension, EXTENSION_STAGE);
}

void ZPTextureSet::EnsureLoaded()
{
    for (GENERAL_TEXTURE* texture : m_textures)
        if (texture)
            texture->EnsureLoaded();
    if (m_extension)
        m_extension->EnsureLoaded();
}

ZPTextureSetCache::ZPTextureSetCache(ZP_GRAPHICS* graphics) : m_graphics(graphics)
{
    m_loadMode = g_kernel && g_kernel->GetIntVar("gLoadMode", nullptr) != 0;
    if (!s_instance)
        s_instance = this;
}

ZPTextureSetCache::~ZPTextureSetCache()
{
    // Reference counts are not consulted here, so a set pointer kept elsewhere must not be used
    // once the cache is gone.
    for (ZPTextureSet* set : m_sets)
        delete set;
    m_sets.RemoveAll();
    if (s_instance == this)
        s_instance = nullptr;
}

ZPTextureSetCache* ZPTextureSetCache::GetInstance() { return s_instance; }

CString ZPTextureSetCache::FullName(const CString& name, bool raw) const
{
    if (raw)
        return name;
    // Outside load mode "skin.dds" becomes "Resources\skin.dds"; in load mode the prefix last
    // remembered by Get goes in front.
    return (m_loadMode ? m_prefix : CString("Resources\\")) + name;
}

ZPTextureSet* ZPTextureSetCache::Get(CString* names, int32_t count, bool raw)
{
    if (count < 0 || (count > 0 && !names))
        return nullptr;
    const char* prefix = GetCurrentTexturePrefix();
    // A null or empty prefix keeps the one remembered from an earlier call.
    if (m_loadMode && prefix && *prefix)
        m_prefix = prefix;
    for (ZPTextureSet* set : m_sets)
    {
        if (set->GetTextureCount() != count)
            continue;
        bool same = true;
        // Names must match position by position, letter case aside, because the position decides
        // the stage a texture is bound to.
        for (int32_t i = 0; i < count && same; ++i)
        {
            GENERAL_TEXTURE* texture = set->GetTexture(i);
            same = TextEqualNoCase(FullName(names[i], raw).GetText(), texture ? texture->GetName() : "");
        }
        if (same)
        {
            // A set released to zero but not yet purged is revived here: it is loaded again and
            // its count goes from 0 to 1.
            set->SetLoaded();
            set->AddRef();
            return set;
        }
    }
    auto* set = new ZPTextureSet(m_graphics);
    for (int32_t i = 0; i < count; ++i)
    {
        CString full = FullName(names[i], raw);
        if (!raw)
            names[i] = full;
        set->AddTexture(LoadOrFallback(m_graphics, full.GetText(), "checker"));
    }
    // The new set starts with a count of 1, which is the caller's reference, so AddRef is not
    // called.
    m_sets.Add(set);
    return set;
}

void ZPTextureSetCache::Purge()
{
    // Kept sets move forward in order over deleted ones: of A, B, C with B released, C moves to
    // index 1 and the size becomes 2. An index from IndexOf therefore holds only until the next
    // purge.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_sets.GetCount(); ++i)
    {
        ZPTextureSet* set = m_sets[i];
        if (set->IsLoaded())
            m_sets[kept++] = set;
        else
            delete set;
    }
    m_sets.SetSize(kept);
}

int32_t ZPTextureSetCache::IndexOf(const ZPTextureSet* set) const
{
    for (uint32_t i = 0; i < m_sets.GetCount(); ++i)
        if (m_sets[i] == set)
            return int32_t(i);
    return -1;
}
