// The font list of the graphics service.

#include "graphics/zp_font_list.h"

#include "files/zp_io_service.h"
#include "graphics/zp_font.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const CString& Blanks()
{
    static const CString s_blanks(" \t\r\n");
    return s_blanks;
}

bool ReadResourceText(const char* name, std::string& text)
{
    CDynamicArray<unsigned char> bytes;
    CString reported;
    if (GetResourceReader()->ReadWholeResource(name, bytes, reported) != ResourceReadResult::Ok)
        return false;
    text.assign(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount());
    return true;
}

// On disk: through the file service, or the loose files before it exists.
bool ExistsOnDisk(const CString& path)
{
    if (path.IsEmpty())
        return false;
    if (g_ioService)
        return g_ioService->FileExists(path.GetText());
    CDynamicArray<unsigned char> bytes;
    CString reported;
    return GetResourceReader()->ReadWholeResource(path.GetText(), bytes, reported) == ResourceReadResult::Ok;
}

} // namespace

FontList::FontList() = default;
FontList::~FontList() { Clear(); }

void FontList::Clear()
{
    // The slots only point into m_fonts, so they are emptied before the fonts are destroyed.
    // Pointers handed out by CreateFont end here too, whatever their reference count.
    for (ZP_FONTX*& font : m_std)
        font = nullptr;
    m_fonts.clear();
    m_current = 0;
}

namespace {

// Must give the same order as the sort in ReadEntries, or the binary searches in FindByName and
// Insert miss fonts that are there.
bool NameBefore(const std::unique_ptr<ZP_FONTX>& font, const char* name)
{
    return std::strcmp(font->GetName(), name) < 0;
}

} // namespace

ZP_FONTX* FontList::FindByName(const char* name) const
{
    auto at = std::lower_bound(m_fonts.begin(), m_fonts.end(), name, NameBefore);
    return at != m_fonts.end() && std::strcmp((*at)->GetName(), name) == 0 ? at->get() : nullptr;
}

bool FontList::Insert(std::unique_ptr<ZP_FONTX> font)
{
    auto at = std::lower_bound(m_fonts.begin(), m_fonts.end(), font->GetName(), NameBefore);
    // A font whose name is taken is refused and destroyed together with the parameter.
    if (at != m_fonts.end() && std::strcmp((*at)->GetName(), font->GetName()) == 0)
        return false;
    m_fonts.insert(at, std::move(font));
    return true;
}

// Adds the entries of a list text to m_fonts. An entry is an id, a path and, optionally, a comma
// followed by the unload order.
void FontList::ReadEntries(const char* text, const char* listPath)
{
    ZP_PARSER parser(false);
    parser.SetLineMode(true);
    parser.SetText(text, -1, CString(listPath));
    // The entries are gathered, then sorted into the list once; the names
    // seen so far are kept in a hashed set for the duplicate check.
    std::unordered_set<std::string> names;
    for (const auto& font : m_fonts)
        names.insert(font->GetName());
    std::vector<std::unique_ptr<ZP_FONTX>> read;
    int32_t token = parser.GetToken();
    while (token != TOKEN_END && token != END_OF_DATA)
    {
        if (token != UNKNOWN)
        {
            token = parser.GetToken();
            continue;
        }
        CString id(parser.GetTokenText());
        id.Trim(Blanks());
        // CreateFont lowers its argument as well, so ids can be matched by strcmp. The path keeps
        // its case, since it is compared without regard to case.
        id.MakeLower();
        token = parser.GetToken();
        // An id at the very end with no path after it is dropped.
        if (token == TOKEN_END || token == END_OF_DATA)
            break;
        CString path(parser.GetTokenText());
        path.Trim(Blanks());
        path.CollapseSlashes();
        int32_t order = 0;
        token = parser.GetToken();
        if (token == COMMA)
        {
            order = parser.GetInt();
            token = parser.GetToken();
        }
        // The first entry of a name wins, also against fonts listed before this call. The token
        // after the entry has already been read, so `continue` goes on with the next entry.
        if (!names.insert(id.GetText()).second)
        {
            LogError("ZP_GRAPHICS::LoadFontsList - dublicate font name '%s' in '%s'.", id.GetText(), listPath);
            continue;
        }
        auto font = std::make_unique<ZP_FONTX>(id.GetText(), path.GetText(), false);
        font->unloadOrder = order;
        read.push_back(std::move(font));
    }
    for (auto& font : read)
        m_fonts.push_back(std::move(font));
    // Restores the order the binary searches need, which the appending above has broken.
    std::sort(m_fonts.begin(), m_fonts.end(), [](const std::unique_ptr<ZP_FONTX>& a, const std::unique_ptr<ZP_FONTX>& b) {
        return std::strcmp(a->GetName(), b->GetName()) < 0;
    });
}

// Tries fonts.list under $(Fonts), then the path as SelectLanguage leaves it, then the one under
// system. The old list is cleared first, so after a false result it is empty, a case
// CreateStandardFonts handles.
bool FontList::LoadFontsList()
{
    Clear();
    CString path;
    if (g_kernel)
        g_kernel->ExpandVariables(path, "$(Fonts)");
    else
        path = "$(Fonts)";
    path.AddTrailingBackslash();
    path += "fonts.list";
    if (!ExistsOnDisk(path))
    {
        if (g_kernel)
            g_kernel->SelectLanguage(path, nullptr);
        if (!ExistsOnDisk(path))
            path = "system\\fonts.list";
    }
    std::string text;
    if (!ReadResourceText(path.GetText(), text))
        return false;
    ReadEntries(text.c_str(), path.GetText());
    return true;
}

void FontList::CreateStandardFonts()
{
    // With an empty list one built-in font fills every slot. Each successful CreateFont takes its
    // own reference, so ReleaseStandardFonts can give back one per slot.
    if (m_fonts.empty())
    {
        auto font = std::make_unique<ZP_FONTX>("stdfont", "system\\resources\\fonts\\Times New Roman_18_bold.tga", false);
        m_fonts.push_back(std::move(font));
        for (ZP_FONTX*& slot : m_std)
            slot = CreateFont("stdfont");
    }
    else
        for (uint32_t i = 0; i < 4; ++i)
            SetStdFont(i);
    if (m_std[0])
        m_std[0]->SetCacheEnabled(false);
}

void FontList::ReleaseStandardFonts()
{
    for (ZP_FONTX*& font : m_std)
    {
        ReleaseFont(font);
        font = nullptr;
    }
}

void FontList::ReleaseDeviceObjects()
{
    // List entries, slots and reference counts stay as they are, so font pointers remain usable.
    for (const auto& font : m_fonts)
    {
        font->ClearCache(true);
        if (FONT_IMPL* impl = font->GetImpl())
            impl->ReleaseTexture();
    }
}

// Looks for an id first, then compares paths one by one. A font returned here carries one more
// reference, to be given back with ReleaseFont; a null result adds none.
ZP_FONTX* FontList::CreateFont(const char* idOrPath)
{
    CString text(idOrPath ? idOrPath : "");
    text.Trim(Blanks());
    text.CollapseSlashes();
    text.MakeLower();
    // Ids are kept in lower case, so the sorted list answers the id.
    ZP_FONTX* found = FindByName(text.GetText());
    if (!found)
    {
        for (const auto& font : m_fonts)
            if (TextEqualNoCase(font->GetPath(), text.GetText()))
            {
                found = font.get();
                break;
            }
        if (found)
            LogWarning("ZP_GRAPHICS::CreateFont - font '%s' is specified by pathname, should use id.", text.GetText());
    }
    if (!found)
    {
        LogError("ZP_GRAPHICS::CreateFont - font '%s' was not found in font list.", text.GetText());
        return nullptr;
    }
    FONT_IMPL* impl = found->GetImpl();
    if (!impl)
        return nullptr;
    if (impl->GetTextureMemory() == 0)
    {
        if (!impl->PrepareTexture())
            return nullptr;
        CheckBudget();
    }
    ++found->referenceCount;
    return found;
}

void FontList::ReleaseFont(ZP_FONTX* font)
{
    if (!font || font->referenceCount == 0)
        return;
    bool listed = false;
    for (const auto& held : m_fonts)
        listed = listed || held.get() == font;
    if (!listed)
        return;
    // The last release does not free the texture by itself: an unused font keeps it while the
    // total fits the budget, and a later CreateFont need not load it again.
    if (--font->referenceCount == 0)
        CheckBudget();
}

// Unloads unreferenced fonts until the texture memory fits the budget. Fonts in use count towards
// the total but are not unloaded, so the total may stay above it.
void FontList::CheckBudget()
{
    static std::vector<ZP_FONTX*> s_candidates;
    // The vector is static only to reuse its storage; pointers left from an earlier call may
    // belong to destroyed fonts and must not be read.
    s_candidates.clear();
    uint64_t total = 0;
    for (const auto& font : m_fonts)
    {
        FONT_IMPL* impl = font->GetImpl();
        if (!impl)
            continue;
        uint32_t memory = impl->GetTextureMemory();
        total += memory;
        if (font->referenceCount == 0 && memory != 0)
            s_candidates.push_back(font.get());
    }
    bool present = false;
    int32_t megabytes = g_kernel ? g_kernel->GetIntVar("MemoryForFonts", &present) : 0;
    // Megabytes to bytes, with 16 (16777216 bytes) when the variable is absent. A negative setting
    // counts as 0, which unloads every unreferenced texture.
    uint64_t budget = uint64_t(present ? std::max(megabytes, 0) : 16) << 20;
    if (total <= budget)
        return;
    // Candidates are taken from the back, so the highest unloadOrder goes first, and among equals
    // the later name. With 20 MB in use, a budget of 16 and two fonts of 3 MB with orders 1 and 5,
    // order 5 goes first (17 MB left), then order 1 (14 MB).
    std::stable_sort(s_candidates.begin(), s_candidates.end(),
                     [](const ZP_FONTX* a, const ZP_FONTX* b) { return a->unloadOrder < b->unloadOrder; });
    while (!s_candidates.empty() && total > budget)
    {
        ZP_FONTX* font = s_candidates.back();
        s_candidates.pop_back();
        // Must be read before the release, after which the size is 0.
        total -= font->GetImpl()->GetTextureMemory();
        font->ClearCache(true);
        font->GetImpl()->ReleaseTexture();
    }
}

ZP_FONTX* FontList::SetStdFont(uint32_t number)
{
    if (number > 3)
        return nullptr;
    char name[32];
    // Slots 0 to 3 take their font from gStdFontName0 to gStdFontName3; a name CreateFont cannot
    // resolve leaves the slot null.
    std::snprintf(name, sizeof name, "gStdFontName%d", int(number));
    const char* value = g_kernel ? g_kernel->GetStringVar(name, nullptr) : nullptr;
    m_std[number] = CreateFont(value);
    return m_std[number];
}

bool FontList::SelectStdFont(uint32_t number)
{
    // False covers a number above 3, a font that is already current and, through SetCurrentFont, a
    // slot without a listed font.
    if (number > 3 || m_std[number] == GetCurrentFont())
        return false;
    return SetCurrentFont(m_std[number]);
}

bool FontList::SetCurrentFont(ZP_FONTX* font)
{
    // The current font is kept as an index. A font that is not listed, null included, selects
    // entry 0 and gives false.
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].get() == font)
        {
            m_current = uint32_t(i);
            return true;
        }
    m_current = 0;
    return false;
}

ZP_FONTX* FontList::GetCurrentFont()
{
    // In an empty list even index 0 is out of range, so the result is null.
    return m_current < m_fonts.size() ? m_fonts[m_current].get() : nullptr;
}

float FontList::GetCurrentFontHeight()
{
    ZP_FONTX* font = GetCurrentFont();
    return font ? font->GetLineHeight() : 0.0f;
}
