/*
 * Keeps one tree of nodes for names below the program folder and an ordered list of file systems
 * that serve them. Open brings a name into canonical form, looks up its node and offers both to
 * the file systems from head to tail until one returns a file. Mount and Unmount edit that list,
 * and attaching or detaching a file system adds or withdraws its claims on nodes. FindFolder,
 * NextMatch and EndSearch share search state kept in the folder node and are called in that order.
 */
#include "files/zp_packfile_system.h"

#include "files/zp_packfile_paths.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"
#include "platform/win32/win_shell.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

using packfs::CanonicalComponents;
using packfs::EqualNoCase;
using packfs::ForEachComponent;
using packfs::IsAbsoluteName;
using packfs::JoinComponents;

namespace {

// Folders with more children than this keep a hash index of them.
constexpr uint32_t kIndexedChildren = 16;

// Must fold exactly as EqualNoCase does: names that compare equal have to hash alike, or FindChild
// would miss them in an indexed folder.
char Fold(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

uint32_t NameHash(const char* name, uint32_t length)
{
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < length; ++i)
    {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits of the hash.
        h ^= static_cast<unsigned char>(Fold(name[i]));
        h *= 16777619u;
    }
    return h;
}

bool NodeNameIs(const ZPFileNode* node, const char* name, uint32_t length)
{
    // The name comes with a length because callers pass slices of a longer path, with no
    // terminator after the component.
    return node->name.GetLength() == length && EqualNoCase(std::string_view(node->name.GetText(), length),
                                                           std::string_view(name, length));
}

// Deletes every node below the root, without recursion: archive names can
// nest deeper than the stack would allow.
void DestroySubtree(ZPFileNode* root)
{
    ZPFileNode* node = root->firstChild;
    while (node && node != root)
    {
        // Goes down to a leaf, deletes it, then moves to its sibling or back up to the parent.
        // With A holding B and C, followed by D, the order is B, C, A, D.
        if (node->firstChild)
        {
            node = node->firstChild;
            continue;
        }
        ZPFileNode* parent = node->parent;
        ZPFileNode* next = node->nextSibling ? node->nextSibling : parent;
        // Unhooking the node first makes the parent a leaf once its last child is gone, so the
        // walk deletes it instead of going down into freed memory.
        parent->firstChild = node->nextSibling;
        if (!parent->firstChild)
            parent->lastChild = nullptr;
        delete node;
        node = next;
    }
}

std::string ExecutableFolder()
{
    std::string folder = GetProgramPath();
    if (folder.empty())
        return ".";
    size_t slash = folder.rfind('/');
    // "/game/app" gives "/game", "/app" gives "/", and a bare "app" gives ".".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
}

enum class NameKind
{
    Inside,  // relative to the program folder
    Outside, // an absolute name elsewhere
    Refused, // climbs out of the program folder, or names nothing
};

// A name as the tree knows it: components below the program folder joined
// with '\', or the canonical absolute name.
NameKind Localize(const CString& programFolder, const char* name, std::string& out)
{
    std::vector<std::string_view> parts;
    if (!IsAbsoluteName(name))
    {
        if (!CanonicalComponents(name, false, parts))
        {
            LogWarning("Io: \"%s\" leads outside the program folder; refused", EscapeForLog(name).GetText());
            return NameKind::Refused;
        }
        out = JoinComponents(parts);
        // Names such as "." or "a\.." reduce to no component at all and are refused.
        return out.empty() ? NameKind::Refused : NameKind::Inside;
    }
    CanonicalComponents(name, true, parts);
    std::vector<std::string_view> folder;
    CanonicalComponents(programFolder.GetText(), true, folder);
    // The name needs at least one component more than the folder, so the program folder itself
    // does not count as inside.
    bool inside = parts.size() > folder.size();
    for (size_t i = 0; inside && i < folder.size(); ++i)
        inside = parts[i] == folder[i];
    if (inside)
    {
        // With the folder "/srv/game", "/srv/game/data/a.txt" becomes "data\a.txt".
        out = JoinComponents(parts, folder.size());
        return NameKind::Inside;
    }
    // The leading separator keeps the name absolute, which is how ZPExternalFS::Open recognises
    // and declines it.
    out = "\\" + JoinComponents(parts);
    return NameKind::Outside;
}

bool HasArchiveExtension(const char* path)
{
    std::string_view name(path);
    constexpr std::string_view extension = ".zppack";
    return name.size() >= extension.size() && EqualNoCase(name.substr(name.size() - extension.size()), extension);
}

// A form for comparing paths, not for opening them: "/a/./b.zppack" and "\a\b.zppack" both become
// "\a\b.zppack". With clamping on, no name is refused, so the result needs no check.
std::string CanonicalText(const char* path)
{
    std::vector<std::string_view> parts;
    CanonicalComponents(path, true, parts);
    return (IsAbsoluteName(path) ? "\\" : "") + JoinComponents(parts);
}

} // namespace

// ---- ZPFileNode ----

ZPFileNode::~ZPFileNode()
{
    // Frees only what the node itself holds; its children are left to DestroySubtree.
    MemFree(childIndex);
    if (cacheSlot && owner)
        owner->GetCache().DestroySlot(cacheSlot);
}

ZPFileNode* ZPFileNode::FindChild(const char* childName, uint32_t length) const
{
    if (childIndex)
    {
        // Masking replaces a division and needs a power of two as slot count, which AddChild keeps
        // by starting at 64 and doubling.
        uint32_t mask = childIndexSlots - 1;
        for (uint32_t i = NameHash(childName, length) & mask;; i = (i + 1) & mask)
        {
            // An empty slot ends the probe. The index is never more than half full, so one is
            // always reached.
            ZPFileNode* child = childIndex[i];
            if (!child)
                return nullptr;
            if (NodeNameIs(child, childName, length))
                return child;
        }
    }
    for (ZPFileNode* child = firstChild; child; child = child->nextSibling)
        if (NodeNameIs(child, childName, length))
            return child;
    return nullptr;
}

void ZPFileNode::IndexChild(ZPFileNode* child)
{
    uint32_t mask = childIndexSlots - 1;
    uint32_t i = NameHash(child->name.GetText(), child->name.GetLength()) & mask;
    while (childIndex[i])
        i = (i + 1) & mask;
    childIndex[i] = child;
}

void ZPFileNode::RebuildIndex(uint32_t slots)
{
    // Refills the new table from the sibling list, so a child must be linked before this runs.
    MemFree(childIndex);
    childIndex = static_cast<ZPFileNode**>(MemAlloc(slots * uint32_t(sizeof(ZPFileNode*))));
    for (uint32_t i = 0; i < slots; ++i)
        childIndex[i] = nullptr;
    childIndexSlots = slots;
    for (ZPFileNode* child = firstChild; child; child = child->nextSibling)
        IndexChild(child);
}

ZPFileNode* ZPFileNode::AddChild(const char* childName, uint32_t length, uint32_t childAttributes)
{
    auto* child = new ZPFileNode(owner);
    child->name.Assign(length, childName);
    child->attributes = childAttributes;
    child->parent = this;
    child->previousSibling = lastChild;
    (lastChild ? lastChild->nextSibling : firstChild) = child;
    lastChild = child;
    // Linked and counted before the index is touched, because RebuildIndex walks the list and must
    // meet the new child. The 16th child creates 64 slots; the 33rd would need 66, so the table
    // doubles to 128.
    ++childCount;
    // Half full at most, so probes stay short.
    if (childIndex && childCount * 2 <= childIndexSlots)
        IndexChild(child);
    else if (childCount >= kIndexedChildren)
        RebuildIndex(childIndex ? childIndexSlots * 2 : 64);
    return child;
}

const ZPProvider* ZPFileNode::FindProvider(const ZPFileSystem* fileSystem) const
{
    // The result points into the providers array and must not be kept across a change to it.
    for (const ZPProvider& provider : providers)
        if (provider.fileSystem == fileSystem)
            return &provider;
    return nullptr;
}

CString ZPFileNode::GetRelativePath() const
{
    std::vector<const ZPFileNode*> chain;
    // Stops at the node without a parent, so the root's name is left out and the root itself gives
    // an empty path.
    for (const ZPFileNode* node = this; node && node->parent; node = node->parent)
        chain.push_back(node);
    CString path;
    // The chain runs from leaf to top, so it is read backwards; the separator is left out after
    // the leaf at index 0.
    for (size_t i = chain.size(); i-- > 0;)
    {
        path += chain[i]->name;
        if (i)
            path += "\\";
    }
    return path;
}

// ---- ZP_PACKFILE_SYSTEM ----

ZP_PACKFILE_SYSTEM::ZP_PACKFILE_SYSTEM(const char* programFolder) : m_root(this)
{
    std::string folder = programFolder && *programFolder ? programFolder : ExecutableFolder();
    // "/game//" becomes "/game", while a lone "/" is kept.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    m_programFolder = folder.c_str();

    ZPPackConfig config;
    CString ini = m_programFolder + "\\" + PACKFILE_INI_NAME;
    ReadPackConfig(ini.GetText(), config);
    m_cache.Configure(config.cache);
    m_io.Start();

    // Must be filled before the first Mount, which consults this list to decide whether an archive
    // is read into memory.
    for (const CString& line : config.precache)
    {
        CString full = FullArchivePath(line.GetText());
        if (!IsPrecached(full.GetText()))
            m_precache.Add(full);
    }
    // Each mount goes ahead of the earlier ones here, so the archive listed last is asked first,
    // and those of the precache list come before all of these.
    for (const CString& line : config.packfiles)
        Mount(line.GetText(), 0);
    for (uint32_t i = 0; i < m_precache.GetCount(); ++i)
        Mount(m_precache[i].GetText(), 0);
    // Mounted last, the loose files start ahead of the archives above either way. ZP_FS_ON_TOP
    // decides whether archives mounted later go behind them or in front.
    if (config.enableExternalFS)
    {
        auto* external = new ZPExternalFS(config.externalFSOnTop ? ZP_FS_ON_TOP : 0x2);
        if (!InsertFileSystem(external))
            delete external;
    }
}

ZP_PACKFILE_SYSTEM::~ZP_PACKFILE_SYSTEM()
{
    // Stopped first, since queued requests point at the file objects deleted next.
    m_io.Stop();
    // Relies on each file leaving the list in its own destructor, otherwise the loop would not
    // end.
    while (m_firstFile)
        delete m_firstFile;
    while (m_head)
    {
        ZPFileSystem* fileSystem = m_head;
        UnlinkFileSystem(fileSystem);
        // Detaching writes to the provider lists of nodes, so it has to happen before the tree is
        // destroyed below.
        fileSystem->Attach(nullptr);
        delete fileSystem;
    }
    m_precache.RemoveAll();
    DestroySubtree(&m_root);
    if (m_root.cacheSlot)
    {
        m_cache.DestroySlot(m_root.cacheSlot);
        // Cleared because the root is a member whose destructor runs later and would otherwise
        // destroy the slot a second time.
        m_root.cacheSlot = nullptr;
    }
}

CString ZP_PACKFILE_SYSTEM::FullArchivePath(const char* archivePath) const
{
    if (IsAbsoluteName(archivePath))
        return CString(archivePath);
    return m_programFolder + "\\" + archivePath;
}

bool ZP_PACKFILE_SYSTEM::IsPrecached(const char* fullPath) const
{
    std::string wanted = CanonicalText(fullPath);
    for (const CString& path : m_precache)
        if (EqualNoCase(CanonicalText(path.GetText()), wanted))
            return true;
    return false;
}

bool ZP_PACKFILE_SYSTEM::InsertFileSystem(ZPFileSystem* fileSystem)
{
    // The new file system goes behind those on top and ahead of all others, whatever its own
    // flags. With T on top and A mounted, adding B gives T, B, A.
    ZPFileSystem* before = m_head;
    while (before && (before->GetFlags() & ZP_FS_ON_TOP))
        before = before->m_next;
    fileSystem->m_next = before;
    fileSystem->m_previous = before ? before->m_previous : m_tail;
    (fileSystem->m_previous ? fileSystem->m_previous->m_next : m_head) = fileSystem;
    (before ? before->m_previous : m_tail) = fileSystem;
    // Attached only once linked; on refusal it is unlinked again and the caller still has to
    // delete it.
    if (fileSystem->Attach(this))
        return true;
    UnlinkFileSystem(fileSystem);
    return false;
}

void ZP_PACKFILE_SYSTEM::UnlinkFileSystem(ZPFileSystem* fileSystem)
{
    (fileSystem->m_previous ? fileSystem->m_previous->m_next : m_head) = fileSystem->m_next;
    (fileSystem->m_next ? fileSystem->m_next->m_previous : m_tail) = fileSystem->m_previous;
    // The links are gone after this call, so a loop over the list cannot step on from an unlinked
    // file system.
    fileSystem->m_next = fileSystem->m_previous = nullptr;
    if (m_cursor == fileSystem)
        m_cursor = nullptr;
}

void ZP_PACKFILE_SYSTEM::LinkFile(ZPFile* file)
{
    // The list lets Unmount and the destructor reach files that callers still hold open.
    file->m_previous = m_lastFile;
    file->m_next = nullptr;
    (m_lastFile ? m_lastFile->m_next : m_firstFile) = file;
    m_lastFile = file;
}

void ZP_PACKFILE_SYSTEM::UnlinkFile(ZPFile* file)
{
    (file->m_previous ? file->m_previous->m_next : m_firstFile) = file->m_next;
    (file->m_next ? file->m_next->m_previous : m_lastFile) = file->m_previous;
    file->m_next = file->m_previous = nullptr;
}

ZPFile* ZP_PACKFILE_SYSTEM::Open(const char* path, uint32_t flags)
{
    if (!path || !*path)
        return nullptr;
    std::string name;
    NameKind kind = Localize(m_programFolder, path, name);
    if (kind == NameKind::Refused)
        return nullptr;
    // An absolute name elsewhere has no node: the tree holds the program folder.
    ZPFileNode* node = kind == NameKind::Inside ? FindNode(name.c_str()) : nullptr;
    // The node may be null here even for a name inside the folder; a loose file not yet in the
    // tree can still be opened.
    for (m_cursor = m_head; m_cursor; m_cursor = m_cursor->m_next)
    {
        if (ZPFile* file = m_cursor->Open(name.c_str(), node, flags))
        {
            m_cursor = nullptr;
            return file;
        }
    }
    return nullptr;
}

ZPPackFS* ZP_PACKFILE_SYSTEM::Mount(const char* archivePath, uint32_t flags)
{
    if (!archivePath || !*archivePath)
        return nullptr;
    CString full = FullArchivePath(archivePath);
    if (!HasArchiveExtension(full.GetText()))
    {
        LogWarning("Io: \"%s\" is no indexed archive (.zppack); not mounted", EscapeForLog(full.GetText()).GetText());
        return nullptr;
    }
    auto* archive = new ZPPackFS(flags);
    // Ends as the position of the last separator. For "/game/data/a.zppack" it is 10, so the
    // folder length passed on is 11, separator included; without a separator it is 0.
    int slash = -1;
    for (int i = 0; full.GetText()[i]; ++i)
        if (full.GetText()[i] == '\\' || full.GetText()[i] == '/')
            slash = i;
    if (!archive->SetSource(full.GetText(), uint32_t(slash + 1)))
    {
        LogWarning("Io: cannot open archive \"%s\"", EscapeForLog(full.GetText()).GetText());
        delete archive;
        return nullptr;
    }
    // Loaded before the insert so that Attach already reads the index from memory. A failure costs
    // only the copy, and the mount goes on from disk.
    if (IsPrecached(full.GetText()) && !archive->LoadIntoMemory())
        LogWarning("Io: archive \"%s\" could not be read into memory; it is read from disk",
                   EscapeForLog(full.GetText()).GetText());
    if (!InsertFileSystem(archive))
    {
        // InsertFileSystem has already unlinked the archive, so deleting it is all that remains.
        delete archive;
        return nullptr;
    }
    return archive;
}

bool ZP_PACKFILE_SYSTEM::Unmount(const char* archivePath)
{
    if (!archivePath || !*archivePath)
        return false;
    // Expanded and normalised like the mounted path, so another spelling of the same path still
    // finds the archive.
    std::string wanted = CanonicalText(FullArchivePath(archivePath).GetText());
    for (ZPFileSystem* fileSystem = m_head; fileSystem; fileSystem = fileSystem->m_next)
    {
        // The loose files have no source path and are passed over, so they cannot be unmounted by
        // name.
        if (fileSystem->GetSource().IsEmpty() ||
            !EqualNoCase(CanonicalText(fileSystem->GetSource().GetText()), wanted))
            continue;
        // Open files keep a pointer to their file system, so they are told before it is deleted.
        // The file objects live on until their holders delete them.
        for (ZPFile* file = m_firstFile; file; file = file->m_next)
            if (file->m_fileSystem == fileSystem)
                file->FileSystemGone();
        UnlinkFileSystem(fileSystem);
        fileSystem->Attach(nullptr);
        delete fileSystem;
        // Ends at the first match: of an archive mounted twice, only the one nearer the head goes.
        return true;
    }
    return false;
}

ZPFileNode* ZP_PACKFILE_SYSTEM::FindNode(const char* relativePath)
{
    std::vector<std::string_view> parts;
    // An empty name or "." yields the root. ".." is resolved on the text alone, so "a\..\b" finds
    // b even when there is no node a.
    if (!relativePath || !CanonicalComponents(relativePath, false, parts))
        return nullptr;
    ZPFileNode* node = &m_root;
    for (std::string_view part : parts)
    {
        node = node->FindChild(part.data(), uint32_t(part.size()));
        if (!node)
            return nullptr;
    }
    return node;
}

ZPFileNode* ZP_PACKFILE_SYSTEM::AddPath(const char* relativePath, uint32_t attributes)
{
    if (!relativePath)
        return nullptr;
    // Plain names only: "." and ".." are refused here.
    std::vector<std::string_view> parts;
    // Unlike FindNode, nothing is resolved here, which keeps "." and ".." out of the tree; empty
    // runs are skipped, so "a//b" means a, b.
    bool plain = ForEachComponent(relativePath, [&](std::string_view part) {
        if (part == "." || part == "..")
            return false;
        if (!part.empty())
            parts.push_back(part);
        return true;
    });
    if (!plain || parts.empty())
        return nullptr;
    ZPFileNode* node = &m_root;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const char* text = parts[i].data();
        auto length = uint32_t(parts[i].size());
        ZPFileNode* child = node->FindChild(text, length);
        // An existing node keeps its attributes. Adding "a\b.txt" to an empty tree makes a with
        // FILE_ATTRIBUTE_DIRECTORY and b.txt with the attributes passed in.
        if (!child)
            child = node->AddChild(text, length, i + 1 < parts.size() ? FILE_ATTRIBUTE_DIRECTORY : attributes);
        node = child;
    }
    return node;
}

CString ZP_PACKFILE_SYSTEM::GetDiskPath(const ZPFileNode* node) const
{
    if (!node || !node->parent)
        return m_programFolder;
    return m_programFolder + "\\" + node->GetRelativePath();
}

void ZP_PACKFILE_SYSTEM::ScanFolder(ZPFileNode* node, const char* path)
{
    if (!node || !path)
        return;
    std::vector<std::string_view> parts;
    if (IsAbsoluteName(path) || !CanonicalComponents(path, false, parts) || parts.empty())
        return;
    CString disk = GetDiskPath(node);
    ZPFileNode* folder = node;
    // All parts but the last name folders. Each must exist on disk before its node is made, so a
    // mistyped path adds no folder that is not there.
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        disk += "\\";
        disk.Append(TextSlice{parts[i].data(), uint32_t(parts[i].size())});
        DWORD attributes = GetFileAttributesA(disk.GetText());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        ZPFileNode* child = folder->FindChild(parts[i].data(), uint32_t(parts[i].size()));
        folder = child ? child : folder->AddChild(parts[i].data(), uint32_t(parts[i].size()), attributes);
    }
    CString pattern = disk + "\\";
    pattern.Append(TextSlice{parts.back().data(), uint32_t(parts.back().size())});
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.GetText(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    int64_t now = int64_t(std::time(nullptr));
    do
    {
        std::string_view entry(data.cFileName);
        // An entry containing '\' would read as two components in an engine name, so no lookup
        // could reach its node.
        if (entry == "." || entry == ".." || entry.find('\\') != std::string_view::npos)
            continue;
        ZPFileNode* child = folder->FindChild(entry.data(), uint32_t(entry.size()));
        if (!child)
            child = folder->AddChild(entry.data(), uint32_t(entry.size()), data.dwFileAttributes);
        // Known nodes are updated too. A scan removes nothing: a file gone from disk keeps its
        // node, with the older scanTime.
        child->attributes = data.dwFileAttributes;
        child->scanTime = now;
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

ZPFileNode* ZP_PACKFILE_SYSTEM::FindFolder(const char* pattern)
{
    if (!pattern || !*pattern)
        return nullptr;
    std::string relative;
    if (Localize(m_programFolder, pattern, relative) != NameKind::Inside)
        return nullptr;
    // Lets the file systems add nodes before the lookup below, so a folder present only on disk
    // can be found as well.
    for (ZPFileSystem* fileSystem = m_tail; fileSystem; fileSystem = fileSystem->m_previous)
        fileSystem->Refresh(relative.c_str());
    // "data\*.txt" splits into the folder "data" and the pattern "*.txt"; a pattern without a
    // separator searches the root.
    size_t slash = relative.rfind('\\');
    std::string folderPath = slash == std::string::npos ? "" : relative.substr(0, slash);
    std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
    ZPFileNode* folder = folderPath.empty() ? &m_root : FindNode(folderPath.c_str());
    // A non-empty pattern marks a search in progress. The node has room for one, so a second is
    // refused until EndSearch.
    if (!folder || !folder->searchPattern.IsEmpty())
        return nullptr;
    folder->searchPattern = last.c_str();
    folder->searchCurrent = nullptr;
    return folder;
}

ZPFileNode* ZP_PACKFILE_SYSTEM::NextMatch(ZPFileNode* node)
{
    if (!node || node->searchPattern.IsEmpty())
        return nullptr;
    // Resumes after the last match. New children are appended, so those added during a search are
    // still met.
    ZPFileNode* child = node->searchCurrent ? node->searchCurrent->nextSibling : node->firstChild;
    for (; child; child = child->nextSibling)
    {
        if (PathMatchSpecA(child->name.GetText(), node->searchPattern.GetText()))
        {
            node->searchCurrent = child;
            return child;
        }
    }
    return nullptr;
}

void ZP_PACKFILE_SYSTEM::EndSearch(ZPFileNode* node)
{
    if (!node)
        return;
    // Emptying the pattern is what frees the folder for the next FindFolder; running out of
    // matches does not.
    node->searchPattern.Release();
    node->searchCurrent = nullptr;
}

bool ZP_PACKFILE_SYSTEM::Submit(ZPIoRequest* request)
{
    if (!request || !request->file)
        return false;
    if (!request->buffer)
    {
        // Only a read can fill a buffer of its own.
        if (request->size == 0 || request->operation != ZP_IO_READ)
            return false;
        request->buffer = MemAlloc(request->size);
        // Sets this buffer apart from one supplied by the caller.
        request->ownsBuffer = true;
    }
    // The file prepares the transfer before the worker can see the request; if that fails, nothing
    // is queued.
    if (!request->file->IssueIo(request))
        return false;
    return m_io.Queue(request);
}

uint32_t ZP_PACKFILE_SYSTEM::CancelRequests(const ZPFile* file, const ZPIoCallback* callback, bool fileClosing)
{
    return m_io.CancelRequests(file, callback, fileClosing);
}

ZPCacheSlot* ZP_PACKFILE_SYSTEM::AttachCacheSlot(ZPFileNode* node)
{
    if (!node)
        return nullptr;
    // The slot lasts as long as the node, whose destructor gives it back; the root's is released
    // by the system's destructor.
    if (!node->cacheSlot)
        node->cacheSlot = m_cache.CreateSlot();
    return node->cacheSlot;
}
