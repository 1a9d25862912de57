/*
 * Builds a searchable tree of file and folder names from disk folders, pack files and other
 * indexes. Paths are normalised first, and AddFolder maps each to an id that is also its position
 * in the folder array. AddEntry then links an entry three ways: in the owning list, in a sorted
 * map for lookup and in its folder's chain for listing. Marks set on files choose what a later
 * Merge copies. The first entry under a key wins, so the order of the indexing calls decides which
 * source a name resolves to.
 */
#include "files/zp_file_index.h"

#include "files/zp_pack.h"
#include "platform/win32/win_files.h"

#include <cstring>
#include <strings.h>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace
{

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

CString LowerText(const char* text)
{
    CString s(text ? text : "");
    s.MakeLower();
    return s;
}

// Sorts by flag, then folder, then name, so a file and a folder of the same name can share a
// parent. The name is borrowed and compared exactly, so callers must pass it in lower case.
struct EntryKey
{
    uint8_t folderFlag;
    int32_t folderId;
    const char* name;

    bool operator<(const EntryKey& o) const
    {
        if (folderFlag != o.folderFlag)
            return folderFlag < o.folderFlag;
        if (folderId != o.folderId)
            return folderId < o.folderId;
        return std::strcmp(name, o.name) < 0;
    }
};

}  // namespace

struct FileIndexTables
{
    // Maps a normalised path to an id, which is the index into folders. Folders are appended and
    // not removed singly, so an id holds until Clear.
    std::map<std::string, int32_t> folderMap;
    CDynamicArray<ZP_FILE_INDEX_FOLDER> folders;
    // Keys point into the entries' own names, which live as long as the set.
    std::map<EntryKey, ZP_FILE_INDEX_ENTRY*> entrySet;
};

bool ModDigests::operator==(const ModDigests& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

void ModDigests::Clear()
{
    std::memset(bytes, 0, sizeof bytes);
}

// Turns a path into lower-case components that each end in a backslash: "Data/./Tex/../Snd"
// becomes "data\snd\". Repeated and leading separators vanish. A null or empty path succeeds with
// an empty result, which is the root of the index.
bool NormaliseFolderPath(const char* path, CString& out)
{
    std::string result;
    const char* p = path ? path : "";
    while (*p)
    {
        while (*p == '\\' || *p == '/')
            ++p;
        const char* start = p;
        while (*p && *p != '\\' && *p != '/')
            ++p;
        std::string component(start, p);
        if (component.empty() || component == ".")
            continue;
        for (char& c : component)
            c = LowerAscii(c);
        if (component == "..")
        {
            // Only a real component before it can be removed; leading ".." stays.
            size_t end = result.size();
            if (end > 0)
            {
                // Starting at end - 2 steps over the trailing backslash. In "data\tex\" the search
                // finds the one at 4, so cut is 5 and the erase leaves "data\".
                size_t cut = result.rfind('\\', end - 2);
                cut = (cut == std::string::npos) ? 0 : cut + 1;
                if (result.compare(cut, end - cut, "..\\") != 0)
                {
                    result.erase(cut);
                    continue;
                }
            }
        }
        result += component;
        result += '\\';
        // The length counts the trailing backslash. A path that is too long leaves out empty, not
        // cut short.
        if (result.size() >= FILE_INDEX_MAX_PATH)
        {
            out = CString();
            return false;
        }
    }
    out = CString(result.c_str());
    return true;
}

// A null list accepts all names, while a list without entries accepts none. Extensions are given
// without the dot and the list ends with a null pointer; "a.tar.gz" counts as "gz", and "" matches
// a name that has no dot.
bool ExtensionInList(const char* name, const char* const* extensions)
{
    if (!extensions)
        return true;
    const char* dot = std::strrchr(name ? name : "", '.');
    const char* ext = dot ? dot + 1 : "";
    for (const char* const* e = extensions; *e; ++e)
    {
        if (strcasecmp(ext, *e) == 0)
            return true;
    }
    return false;
}

ZP_FILE_INDEX::ZP_FILE_INDEX() : m_tables(new FileIndexTables)
{
}

ZP_FILE_INDEX::~ZP_FILE_INDEX()
{
    Clear();
    delete m_tables;
}

void ZP_FILE_INDEX::Clear()
{
    // The map goes first because its keys point into the names of the entries deleted next.
    m_tables->entrySet.clear();
    for (ZP_FILE_INDEX_ENTRY* e : m_entries)
        delete e;
    m_entries.RemoveAll();
    m_tables->folders.RemoveAll();
    m_tables->folderMap.clear();
}

// The path must already be normalised, as it is looked up unchanged. The result points into the
// folder array, so don't hold it across AddFolder, which can grow that array.
const ZP_FILE_INDEX_FOLDER* ZP_FILE_INDEX::Find(const char* normalisedPath) const
{
    auto it = m_tables->folderMap.find(normalisedPath ? normalisedPath : "");
    if (it == m_tables->folderMap.end())
        return nullptr;
    return &m_tables->folders[uint32_t(it->second)];
}

const ZP_FILE_INDEX_FOLDER* ZP_FILE_INDEX::GetFolder(int32_t id) const
{
    if (id < 0 || uint32_t(id) >= m_tables->folders.GetCount())
        return nullptr;
    return &m_tables->folders[uint32_t(id)];
}

uint32_t ZP_FILE_INDEX::GetFolderCount() const
{
    return m_tables->folders.GetCount();
}

// Returns the existing id for a known path, whatever its spelling, and -1 for one that is too
// long. Parent folders are not created; IndexPack adds them one by one.
int32_t ZP_FILE_INDEX::AddFolder(const char* path)
{
    CString normal;
    if (!NormaliseFolderPath(path, normal))
        return -1;
    auto it = m_tables->folderMap.find(normal.GetText());
    if (it != m_tables->folderMap.end())
        return it->second;
    int32_t id = int32_t(m_tables->folders.GetCount());
    if (!m_tables->folders.IsGrowable())
        m_tables->folders.Reserve(16);
    ZP_FILE_INDEX_FOLDER& folder = m_tables->folders.AddNew();
    folder.path = normal;
    folder.id = id;
    m_tables->folderMap.emplace(normal.GetText(), id);
    return id;
}

ZP_FILE_INDEX_ENTRY* ZP_FILE_INDEX::FindEntry(int32_t folderId, const char* lowerName, uint8_t folderFlag) const
{
    auto it = m_tables->entrySet.find(EntryKey{folderFlag, folderId, lowerName ? lowerName : ""});
    return it == m_tables->entrySet.end() ? nullptr : it->second;
}

// Fails on an unknown folder id or when the folder already has an entry of that name and flag; the
// earlier entry then stays as it was. Callers here ignore the result, so duplicates are skipped
// quietly.
bool ZP_FILE_INDEX::AddEntry(const char* name, int32_t folderId, int32_t packId, int32_t entryIndex,
                             uint8_t folderFlag, uint8_t kind, const char* realPath, const ModDigests* digests)
{
    if (folderId < 0 || uint32_t(folderId) >= m_tables->folders.GetCount())
        return false;
    auto* entry = new ZP_FILE_INDEX_ENTRY;
    entry->name = LowerText(name);
    entry->realPath = CString(realPath ? realPath : "");
    entry->folderId = folderId;
    entry->position = int32_t(m_entries.GetCount());
    entry->packId = packId;
    entry->entryIndex = entryIndex;
    entry->folderFlag = folderFlag;
    entry->kind = kind;
    if (digests)
    {
        entry->digests = *digests;
        entry->hasDigests = 1;
    }
    // The key borrows the text of entry->name, so the name must be set before this and not change
    // while the entry is in the map.
    auto inserted = m_tables->entrySet.emplace(EntryKey{folderFlag, folderId, entry->name.GetText()}, entry);
    if (!inserted.second)
    {
        delete entry;
        return false;
    }
    if (!m_entries.IsGrowable())
        m_entries.Reserve(64);
    m_entries.Add(entry);
    ZP_FILE_INDEX_FOLDER& folder = m_tables->folders[uint32_t(folderId)];
    // New entries go to the head of the chain, so walking a folder meets the latest one first.
    entry->next = folder.first;
    folder.first = entry;
    return true;
}

// Reads diskFolder and files what it finds under indexFolder; the two paths are independent. With
// an empty indexFolder and "C:/Game", a file Tex\A.dds becomes "a.dds" in folder "tex\", with real
// path "c:\game\tex\A.dds". Hidden files, and hidden folders with all they hold, are left out.
void ZP_FILE_INDEX::IndexFolder(const char* indexFolder, const char* diskFolder, uint8_t kind,
                                const char* const* extensions, bool recursive)
{
    CString disk;
    if (!NormaliseFolderPath(diskFolder, disk))
        return;
    int32_t folderId = AddFolder(indexFolder);
    if (folderId < 0)
        return;
    // Copied rather than referenced, because the recursion below calls AddFolder and can grow the
    // folder array.
    CString indexPath = m_tables->folders[uint32_t(folderId)].path;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((disk + "*.*").GetText(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
    {
        const char* name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        CString real = disk + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            if (!recursive)
                continue;
            // Pack id and entry index of -1 mark an entry that comes from disk. The recursion
            // below runs even if this folder entry exists already, so a second disk folder can add
            // files to the same tree.
            AddEntry(name, folderId, -1, -1, 1, kind, real.GetText(), nullptr);
            IndexFolder((indexPath + name + "\\").GetText(), (real + "\\").GetText(), kind, extensions, true);
        }
        else if (ExtensionInList(name, extensions))
        {
            AddEntry(name, folderId, -1, -1, 0, kind, real.GetText(), nullptr);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

// Files the pack's names that start with prefix under indexFolder, with the prefix removed. For
// prefix "data/" the name "Data/Tex/A.dds" leaves "tex\a.dds", which becomes file "a.dds" in
// folder "tex\".
void ZP_FILE_INDEX::IndexPack(const PackTable& packs, int32_t packId, const char* prefix, const char* indexFolder,
                              uint8_t kind)
{
    CDynamicArray<CString> names;
    packs.ListPackFiles(packId, names);
    CString packName = packs.GetPackName(packId) + ":";
    CString base;
    if (!NormaliseFolderPath(indexFolder, base))
        return;
    size_t prefixLength = std::strlen(prefix ? prefix : "");
    // Differs from an empty folder part, so the first file sets up its folder even when it lies
    // directly under the prefix.
    std::string previousFolder = "\x01";
    int32_t folderId = -1;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
    {
        CString lower = LowerText(names[i].GetText());
        // Compared with the lower-case name before slashes are converted, so the prefix must be
        // lower case and use the pack's own separators.
        if (std::strncmp(lower.GetText(), prefix ? prefix : "", prefixLength) != 0)
            continue;
        std::string rest(lower.GetText() + prefixLength);
        for (char& c : rest)
            c = c == '/' ? '\\' : c;
        size_t slash = rest.rfind('\\');
        std::string folderPart = slash == std::string::npos ? std::string() : rest.substr(0, slash + 1);
        std::string fileName = slash == std::string::npos ? rest : rest.substr(slash + 1);
        if (fileName.empty())
            continue;
        // The folder chain is walked again only when the folder part changes, so runs of names
        // from one folder reuse folderId.
        if (folderPart != previousFolder)
        {
            previousFolder = folderPart;
            std::string sofar = base.GetText();
            int32_t parent = AddFolder(sofar.c_str());
            size_t start = 0;
            while (parent >= 0 && start < folderPart.size())
            {
                size_t end = folderPart.find('\\', start);
                std::string component = folderPart.substr(start, end - start);
                start = end + 1;
                if (component.empty())
                    continue;
                AddEntry(component.c_str(), parent, packId, -1, 1, kind, nullptr, nullptr);
                sofar += component + "\\";
                parent = AddFolder(sofar.c_str());
            }
            folderId = parent;
        }
        if (folderId < 0)
            continue;
        // The index is the position in the pack's full list, counting names that were filtered
        // out. The real path keeps the pack's own spelling after "name:".
        AddEntry(fileName.c_str(), folderId, packId, int32_t(i), 0, kind, (packName + names[i]).GetText(), nullptr);
    }
}

// Folder ids belong to one index, so folders are matched by path and their entries get the id used
// here. Entries already present win over those of other. With markedOnly all folders are still
// added, but unmarked entries are passed over.
void ZP_FILE_INDEX::Merge(const ZP_FILE_INDEX& other, bool markedOnly)
{
    for (uint32_t f = 0; f < other.m_tables->folders.GetCount(); ++f)
    {
        const ZP_FILE_INDEX_FOLDER& folder = other.m_tables->folders[f];
        int32_t id = AddFolder(folder.path.GetText());
        if (id < 0)
            continue;
        for (const ZP_FILE_INDEX_ENTRY* e = folder.first; e; e = e->next)
        {
            if (markedOnly && !e->marked)
                continue;
            AddEntry(e->name.GetText(), id, e->packId, e->entryIndex, e->folderFlag, e->kind, e->realPath.GetText(),
                     e->hasDigests ? &e->digests : nullptr);
        }
    }
}

// Tells whether some file has the same folder path and name in both indexes. Folder entries don't
// count, since sharing a folder is no clash.
bool ZP_FILE_INDEX::Intersects(const ZP_FILE_INDEX& other) const
{
    for (const ZP_FILE_INDEX_ENTRY* e : other.m_entries)
    {
        if (e->folderFlag)
            continue;
        const ZP_FILE_INDEX_FOLDER* theirs = other.GetFolder(e->folderId);
        const ZP_FILE_INDEX_FOLDER* mine = theirs ? Find(theirs->path.GetText()) : nullptr;
        if (mine && FindEntry(mine->id, e->name.GetText(), 0))
            return true;
    }
    return false;
}

// Also hands back the normalised path, which MarkFolder extends for its subfolders; it is filled
// in even when the folder is unknown.
const ZP_FILE_INDEX_FOLDER* ZP_FILE_INDEX::FindFolder(const char* folder, CString& path) const
{
    return NormaliseFolderPath(folder, path) ? Find(path.GetText()) : nullptr;
}

// Adds marks and leaves earlier ones in place, so several calls build up one selection for Merge.
// Folder entries are not marked themselves but lead the recursion down.
void ZP_FILE_INDEX::MarkFolder(const char* folder, const char* const* extensions, bool recursive)
{
    CString path;
    const ZP_FILE_INDEX_FOLDER* f = FindFolder(folder, path);
    if (!f)
        return;
    for (ZP_FILE_INDEX_ENTRY* e = f->first; e; e = e->next)
    {
        if (e->folderFlag)
        {
            if (recursive)
                MarkFolder((path + e->name + "\\").GetText(), extensions, true);
        }
        else if (ExtensionInList(e->name.GetText(), extensions))
        {
            e->marked = 1;
        }
    }
}

// The file name may be in any case; an unknown folder or file changes nothing.
void ZP_FILE_INDEX::MarkFile(const char* folder, const char* fileName)
{
    CString path;
    const ZP_FILE_INDEX_FOLDER* f = FindFolder(folder, path);
    if (!f)
        return;
    if (ZP_FILE_INDEX_ENTRY* e = FindEntry(f->id, LowerText(fileName).GetText(), 0))
        e->marked = 1;
}

// Appends lower-case names to list without emptying it, and does not enter subfolders.
void ZP_FILE_INDEX::ListFolderFiles(const char* folder, const char* extension, CDynamicArray<CString>& list) const
{
    CString path;
    const ZP_FILE_INDEX_FOLDER* f = FindFolder(folder, path);
    if (!f)
        return;
    // A null extension becomes "", which selects files without an extension, whereas a null list
    // would have selected all files.
    const char* one[2] = {extension ? extension : "", nullptr};
    for (const ZP_FILE_INDEX_ENTRY* e = f->first; e; e = e->next)
    {
        if (!e->folderFlag && ExtensionInList(e->name.GetText(), one))
            list.Add(e->name);
    }
}
