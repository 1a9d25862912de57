// The modifications page of the options screen.

#include "game/screens/gmMRVModsPage.h"

#include "files/zp_file_index.h"
#include "files/zp_modifications.h"
#include "files/zp_pack.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "platform/win32/win_files.h"
#include "platform/win32/win_shell.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Control ids of the page. OnGuiEvent compares the sender of an event with the list and the
// button.
constexpr int32_t kModsList = 5001;
constexpr int32_t kModsButton = 5002;
constexpr int32_t kModsButtonText = 5003;
constexpr int32_t kModsDescription = 5004;
constexpr uint32_t kModsListAdd = 1000;
constexpr uint32_t kModsListSelected = 1002;
constexpr uint32_t kModsListClear = 1008;
constexpr uint32_t kModsListSelect = 1011;
constexpr uint32_t kModsListIcons = 1016;
constexpr uint32_t kModsListIcon = 1017;
constexpr uint32_t kModsListChanged = 1023;
constexpr uint32_t kModsListDoubleClick = 2005;
constexpr uint32_t kModsTextParagraph = 10422;
constexpr uint32_t kModsTextDone = 1036;
// Largest language file read for a description.
constexpr uint32_t kModsDescriptionLimit = 64u << 10;

// The quarter of the icon picture per state.
constexpr float kStateIcons[3][4] = {{0.5f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.5f, 0.5f}};

// Removes spaces and tabs at both ends and keeps those inside: "  a b " has its first letter at 2
// and its last at 4, so 3 characters remain. Line breaks are not removed.
std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Case is ignored, as Windows does for file names, so a pack is found even if the setting spells
// it differently.
bool NameIn(const std::vector<CString>& names, const char* name)
{
    for (const CString& n : names)
        if (strcasecmp(n.GetText(), name) == 0)
            return true;
    return false;
}

// The pack files "*.zppack" of a folder, in listing order, without folder
// and extension.
std::vector<std::string> ListPackFiles(const std::string& folder)
{
    // The pattern is appended directly, so the folder has to end with a separator. A folder that
    // is missing or has no packs gives an empty list.
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA((folder + "*.zppack").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
    {
        std::string name = data.cFileName;
        // In a do loop, continue jumps to the condition, so the search still moves on to the next
        // file.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const size_t dot = name.rfind('.');
        // Only the last extension is cut: "big.map.zppack" becomes "big.map".
        names.push_back(dot == std::string::npos ? name : name.substr(0, dot));
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

std::string WithSeparator(std::string folder)
{
    // An empty folder stays empty, because ReadModPacks takes that as "no folder". With a
    // separator added it would name the root of the drive.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

} // namespace

// These are defined here, where ZP_FILE_INDEX is a complete type, as the owning pointer in the
// entry needs for its deletion. The noexcept move lets a vector move its entries when it grows.
ModListEntry::ModListEntry() = default;
ModListEntry::~ModListEntry() = default;
ModListEntry::ModListEntry(ModListEntry&&) noexcept = default;
ModListEntry& ModListEntry::operator=(ModListEntry&&) noexcept = default;

// Splits at commas and sorts the pieces by prefix: "mod: Alpha, map:Beta, other" gives the mod
// "Alpha" and the map "Beta" and drops the rest. The prefixes must be in lower case. Null gives
// two empty lists.
void ParseActiveModifications(const char* text, std::vector<CString>& mods, std::vector<CString>& maps)
{
    mods.clear();
    maps.clear();
    const std::string all = text ? text : "";
    size_t start = 0;
    // Equality is allowed so that an empty text or one ending in a comma still passes through
    // substr, which accepts a start at the very end. After the last piece, start is one past the
    // size and the loop ends.
    while (start <= all.size())
    {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos)
            comma = all.size();
        const std::string piece = TrimBlanks(all.substr(start, comma - start));
        start = comma + 1;
        if (piece.compare(0, 4, "map:") == 0 || piece.compare(0, 4, "mod:") == 0)
        {
            const std::string name = TrimBlanks(piece.substr(4));
            // The third letter tells the two accepted prefixes apart: 'p' in "map:", 'd' in
            // "mod:".
            if (!name.empty())
                (piece[2] == 'p' ? maps : mods).emplace_back(name.c_str());
        }
    }
}

CString ModDescriptionFromBytes(const char* data, size_t size)
{
    if (!data)
        return CString();
    // The bytes need not be terminated: the text ends at the first zero or at size, whichever
    // comes first.
    return CString(std::string(data, strnlen(data, size)).c_str());
}

// Writes the form that ParseActiveModifications reads, such as "mod:Alpha, map:Beta", with enabled
// entries only. Pointers are sorted instead of the entries, because the order of the entries has
// to keep matching the lines of the list.
CString BuildModificationsText(const std::vector<ModListEntry>& entries)
{
    std::vector<const ModListEntry*> sorted;
    for (const ModListEntry& entry : entries)
        sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const ModListEntry* a, const ModListEntry* b) {
        return strcasecmp(a->packName.GetText(), b->packName.GetText()) < 0;
    });
    std::string text;
    for (const ModListEntry* entry : sorted)
    {
        if (entry->state != 1)
            continue;
        if (!text.empty())
            text += ", ";
        text += entry->kind == 0 ? "mod" : "map";
        text += ':';
        text += entry->packName.GetText();
    }
    return CString(text.c_str());
}

// States are 0 for disabled, 1 for enabled and 2 for blocked. Enabled entries are accepted in list
// order, so if two of them overlap, the first stays at 1 and the second becomes 2. Once the first
// is disabled, the second returns to 0, not to 1.
void UpdateModStates(std::vector<ModListEntry>& entries, const ZP_FILE_INDEX& base)
{
    ZP_FILE_INDEX combined;
    combined.Merge(base, false);
    for (ModListEntry& entry : entries)
    {
        if (entry.state != 1 || !entry.index)
            continue;
        if (combined.Intersects(*entry.index))
            entry.state = 2;
        else
            combined.Merge(*entry.index, false);
    }
    // Needs a pass of its own, because a disabled entry can overlap an enabled one further down,
    // which is known only after the first pass has merged them all.
    for (ModListEntry& entry : entries)
        if (entry.state != 1)
            entry.state = entry.index && combined.Intersects(*entry.index) ? 2 : 0;
}

void IndexGameResources(ZP_FILE_INDEX& index)
{
    index.IndexFolder("resources\\", "Resources\\", 1, nullptr, true);
}

void ReadModPacks(const char* modsFolder, const char* mapsFolder, const char* language, const char* defaultLanguage,
                  const std::vector<CString>& activeMods, const std::vector<CString>& activeMaps,
                  std::vector<ModListEntry>& out)
{
    out.clear();
    // The order matters: the reader uses the access and the access uses the table, and they are
    // destroyed in reverse.
    PackTable packs;
    PackTableFileAccess access(packs);
    ZP_MODIFICATIONS reader;
    reader.SetFileAccess(&access);
    const std::string folders[2] = {WithSeparator(modsFolder ? modsFolder : ""),
                                    WithSeparator(mapsFolder ? mapsFolder : "")};
    // 0 is the mods folder and 1 the maps folder. The number is also compared with the type in the
    // pack's index, so a map lying in the mods folder is left out.
    for (int32_t kind = 0; kind < 2; ++kind)
    {
        if (folders[kind].empty())
            continue;
        for (const std::string& name : ListPackFiles(folders[kind]))
        {
            const std::string path = folders[kind] + name + ".zppack";
            const int32_t packId = access.OpenPack(path.c_str());
            if (packId < 0)
            {
                LogWarning("the pack '%s' cannot be opened", path.c_str());
                continue;
            }
            ModIndexRecord record;
            if (!reader.ReadIndexFile("", packId, record) || record.type != kind)
            {
                LogWarning("the pack '%s' has no index of its folder's kind", path.c_str());
                access.ClosePack(packId);
                continue;
            }
            ModListEntry entry;
            entry.index = std::make_unique<ZP_FILE_INDEX>();
            entry.index->IndexPack(packs, packId, "resources\\", "resources\\", 0);
            CDynamicArray<unsigned char> bytes;
            // The player's language is tried first, then the default one, and the first file that
            // can be read wins. Without either, the pack is still listed, with an empty
            // description.
            for (const char* lang : {language, defaultLanguage})
            {
                if (!lang || !*lang)
                    continue;
                if (access.ReadPackEntry(packId, (std::string(lang) + ".txt").c_str(), kModsDescriptionLimit, bytes))
                {
                    entry.description =
                        ModDescriptionFromBytes(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount());
                    break;
                }
            }
            // The result is kept in a variable so that the pack is closed on both outcomes, after
            // the last use of it.
            const bool verified = reader.VerifyIndexedFiles(record, *entry.index, true);
            access.ClosePack(packId);
            if (!verified)
            {
                LogWarning("the pack '%s' does not match its index", path.c_str());
                continue;
            }
            // The file name identifies the pack in the list of active modifications, while the
            // name from its index is what the player sees.
            entry.packName = name.c_str();
            entry.displayName = record.name;
            entry.kind = kind;
            entry.state = NameIn(kind == 0 ? activeMods : activeMaps, name.c_str()) ? 1 : 0;
            out.push_back(std::move(entry));
        }
    }
    // This order becomes the order of the lines on the page, and it also decides which of two
    // overlapping enabled packs is kept.
    std::stable_sort(out.begin(), out.end(), [](const ModListEntry& a, const ModListEntry& b) {
        return strcasecmp(a.displayName.GetText(), b.displayName.GetText()) < 0;
    });
}

void GMMRV_MODS_PAGE::BuildModList(CDynamicArray<ZPUID>& windows, const char* editedText)
{
    std::vector<CString> mods, maps;
    ParseActiveModifications(editedText, mods, maps);
    std::string user = GetUserGameFolder();
    // A folder set in the page takes precedence over the user's game folder. If neither is known,
    // the path is empty and that kind of pack is skipped.
    const std::string modsPath = !modsFolder.empty() ? modsFolder : user.empty() ? "" : user + "/Mods/";
    const std::string mapsPath = !mapsFolder.empty() ? mapsFolder : user.empty() ? "" : user + "/Maps/";
    const char* language = g_kernel ? g_kernel->GetStringVar("sLanguage", nullptr) : nullptr;
    const char* fallback = g_kernel ? g_kernel->GetStringVar("sDefaultLanguage", nullptr) : nullptr;
    FreeModList();
    ReadModPacks(modsPath.c_str(), mapsPath.c_str(), language, fallback, mods, maps, entries);
    if (g_gui)
    {
        ZPUID list;
        // Takes the list from the first window that has one. After that the null test skips the
        // remaining lookups.
        for (const ZPUID& window : windows)
            if (list.IsNull())
                g_gui->GetChildUidById(&list, &window, kModsList);
        if (!list.IsNull())
        {
            g_gui->SendMessage(&list, kModsListClear, 0, 0);
            g_gui->SendMessage(&list, kModsListIcons, reinterpret_cast<intptr_t>("System\\Resources\\mods_icons.t"), 0);
            // Lines are added in the order of entries, so a line number from the list is used
            // directly as an index into them.
            for (const ModListEntry& entry : entries)
                g_gui->SendMessage(&list, kModsListAdd, reinterpret_cast<intptr_t>(entry.displayName.GetText()), 0);
            g_gui->SendMessage(&list, kModsListSelect, 0, 0);
        }
    }
    // Runs after the lines have been added, because it sets an icon on each of them.
    UpdateModStates(windows);
    // With no packs, index 0 is out of range, which shows the "no mods" text and disables the
    // button.
    ShowModStatus(windows, 0);
    ShowModDescription(windows, 0);
}

// Indexes the game's resources anew on each call, then updates the states and the icons. The
// states are also updated when there is no GUI.
void GMMRV_MODS_PAGE::UpdateModStates(CDynamicArray<ZPUID>& windows)
{
    ZP_FILE_INDEX base;
    IndexGameResources(base);
    ::UpdateModStates(entries, base);
    if (!g_gui)
        return;
    for (size_t i = 0; i < entries.size(); ++i)
        g_gui->SendMessageById(&windows, kModsList, kModsListIcon, intptr_t(i),
                               reinterpret_cast<intptr_t>(kStateIcons[std::clamp(entries[i].state, 0, 2)]));
}

void GMMRV_MODS_PAGE::ShowModStatus(CDynamicArray<ZPUID>& windows, int32_t index)
{
    // These defaults hold for an index outside the list, such as -1 when nothing can be selected.
    const char* text = "str_no_mods";
    bool disabled = true;
    if (index >= 0 && size_t(index) < entries.size())
    {
        const int32_t state = entries[size_t(index)].state;
        text = state == 0 ? "str_enable" : state == 1 ? "str_disable" : "str_blocked";
        disabled = state == 2;
    }
    if (!g_gui)
        return;
    g_gui->SendMessageById(&windows, kModsButton, kWindowDisable, disabled ? 1 : 0, 0);
    g_gui->SetTextById(&windows, kModsButtonText, TranslateText(text, ""));
}

void GMMRV_MODS_PAGE::ShowModDescription(CDynamicArray<ZPUID>& windows, int32_t index)
{
    if (!g_gui)
        return;
    g_gui->SendMessageById(&windows, kModsDescription, 1008, 0, 0);
    if (index >= 0 && size_t(index) < entries.size())
        g_gui->SendMessageById(&windows, kModsDescription, kModsTextParagraph,
                               reinterpret_cast<intptr_t>(entries[size_t(index)].description.GetText()), 0);
    // Sent for an index out of range too, where only the paragraph is left out.
    g_gui->SendMessageById(&windows, kModsDescription, kModsTextDone, 0, 0);
}

// Switches the selected entry between 0 and 1. A blocked entry keeps its state, which matters
// because a double click gets here even while the button is disabled.
void GMMRV_MODS_PAGE::ToggleMod(CDynamicArray<ZPUID>& windows)
{
    const int32_t line = g_gui ? int32_t(g_gui->SendMessageById(&windows, kModsList, kModsListSelected, 0, 0)) : -1;
    if (line >= 0 && size_t(line) < entries.size())
    {
        int32_t& state = entries[size_t(line)].state;
        if (state == 0)
            state = 1;
        else if (state == 1)
            state = 0;
    }
    // One change can block or free other entries, so all states are worked out again before the
    // button text is chosen from them.
    UpdateModStates(windows);
    ShowModStatus(windows, line);
    ShowModDescription(windows, line);
}

// Returns true for the events it has handled. A double click on a line does the same as the
// button.
bool GMMRV_MODS_PAGE::OnGuiEvent(CDynamicArray<ZPUID>& windows, int32_t code, int32_t control)
{
    if (code == int32_t(kModsListChanged) && control == kModsList)
    {
        const int32_t line = int32_t(g_gui->SendMessageById(&windows, kModsList, kModsListSelected, 0, 0));
        ShowModStatus(windows, line);
        ShowModDescription(windows, line);
        return true;
    }
    if ((code == kWindowClicked && control == kModsButton) ||
        (code == int32_t(kModsListDoubleClick) && control == kModsList))
    {
        ToggleMod(windows);
        return true;
    }
    return false;
}
