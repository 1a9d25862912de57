// The file systems of the pack file system: the base, mounted archives and
// the loose files.

#include "files/zp_os_file.h"
#include "files/zp_packfile_paths.h"
#include "files/zp_packfile_system.h"
#include "platform/win32/path_resolver.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_files.h"

// ---- ZPFileSystem ----

ZPFileSystem::~ZPFileSystem()
{
    // Tree nodes can outlive a file system, so its provider entries must go before it does, or
    // they would point at a deleted object.
    ClearServedNodes();
}

bool ZPFileSystem::Attach(ZP_PACKFILE_SYSTEM* owner)
{
    // Leaving the tree withdraws every claim on its nodes; the nodes themselves stay.
    if (!owner)
        ClearServedNodes();
    m_owner = owner;
    m_root = owner ? owner->GetRoot() : nullptr;
    return true;
}

bool ZPFileSystem::SetSource(const char* path, uint32_t folderLength)
{
    m_source = path;
    m_folderLength = folderLength;
    return true;
}

void ZPFileSystem::AddServedNode(ZPFileNode* node, uint32_t entry)
{
    // Skipping a node already served keeps it in m_served once, with one provider entry.
    // ClearServedNodes relies on this when it stops at the first match.
    if (!node || node->FindProvider(this))
        return;
    node->providers.Add(ZPProvider{this, entry});
    // Growable from the first node on: an archive serves thousands.
    if (!m_served.IsGrowable())
        m_served.Reserve(4);
    m_served.Add(node);
}

void ZPFileSystem::RemoveServedNode(ZPFileNode* node)
{
    if (!node)
        return;
    for (uint32_t i = 0; i < node->providers.GetCount(); ++i)
    {
        if (node->providers[i].fileSystem == this)
        {
            node->providers.RemoveAt(i);
            break;
        }
    }
    m_served.RemoveValue(node);
}

void ZPFileSystem::ClearServedNodes()
{
    // Edits the provider lists directly, because RemoveServedNode would shrink m_served while this
    // loop walks it.
    for (ZPFileNode* node : m_served)
        for (uint32_t i = 0; i < node->providers.GetCount(); ++i)
            if (node->providers[i].fileSystem == this)
            {
                node->providers.RemoveAt(i);
                break;
            }
    m_served.RemoveAll();
}

void ZPFileSystem::Refresh(const char*)
{
}

// ---- ZPPackFS ----

ZPPackFS::~ZPPackFS()
{
    ClearServedNodes();
    delete m_memory;
    delete m_file;
}

PackSource* ZPPackFS::GetArchive() const
{
    // The memory copy takes precedence once it exists, for the index read as well.
    return m_memory ? m_memory : static_cast<PackSource*>(m_file);
}

bool ZPPackFS::SetSource(const char* path, uint32_t folderLength)
{
    ZPFileSystem::SetSource(path, folderLength);
    delete m_file;
    // Archives on read-only media still mount; only writes fail then.
    m_file = PackFileSource::OpenFile(path, true, true);
    if (!m_file)
        m_file = PackFileSource::OpenFile(path, true, false);
    return m_file != nullptr;
}

bool ZPPackFS::LoadIntoMemory()
{
    // A copy already made counts as success, so a second call reads nothing.
    if (!m_file || m_memory)
        return m_memory != nullptr;
    m_memory = ZPMemoryArchive::ReadWhole(*m_file);
    return m_memory != nullptr;
}

bool ZPPackFS::Attach(ZP_PACKFILE_SYSTEM* owner)
{
    if (!owner)
        return ZPFileSystem::Attach(nullptr);
    PackSource* archive = GetArchive();
    // The index is read before the base Attach, so an unreadable archive leaves the tree and
    // m_owner untouched.
    if (!archive || !m_index.Read(*archive, m_source.GetText()))
        return false;
    ZPFileSystem::Attach(owner);
    for (uint32_t i = 0; i < m_index.GetCount(); ++i)
    {
        ZPFileNode* node = owner->AddPath(m_index.GetName(i), m_index.GetEntry(i).attributes);
        // AddPath refuses empty names and those with "." or "..". One such entry rejects the whole
        // archive: the detach takes back the providers added so far, though nodes already made
        // remain.
        if (!node)
        {
            LogWarning("Bad pack archive : %s : entry %u has no usable name", m_source.GetText(), i);
            ZPFileSystem::Attach(nullptr);
            m_index.Clear();
            return false;
        }
        // Stored one higher because 0 means no entry: index 0 is kept as 1, and Open subtracts 1
        // again. If two entries share a name, the first keeps the node.
        AddServedNode(node, i + 1);
    }
    m_index.ReleaseNames();
    return true;
}

ZPFile* ZPPackFS::Open(const char*, ZPFileNode* node, uint32_t flags)
{
    // An archive can serve only names in the tree, so a null node ends the attempt.
    if (!node || (flags & ZP_OPEN_NO_ARCHIVES) || !m_owner)
        return nullptr;
    const ZPProvider* provider = node->FindProvider(this);
    if (!provider || provider->entry == 0 || provider->entry > m_index.GetCount())
        return nullptr;
    const PackFileEntry& entry = m_index.GetEntry(provider->entry - 1);
    return new ZPPackFile(this, node, flags, entry.dataOffset, entry.dataSize);
}

// ---- ZPExternalFS ----

void ZPExternalFS::Refresh(const char* relativePath)
{
    // Adds nodes without registering a provider; Open below tries the disk instead of looking for
    // one.
    if (m_owner)
        m_owner->ScanFolder(m_owner->GetRoot(), relativePath);
}

ZPFile* ZPExternalFS::Open(const char* path, ZPFileNode* node, uint32_t flags)
{
    if ((flags & ZP_OPEN_NO_LOOSE_FILES) || !m_owner || !path || packfs::IsAbsoluteName(path))
        return nullptr;
    // A known node supplies the spelling stored in the tree, otherwise the name is used as asked
    // for.
    CString disk = node ? m_owner->GetDiskPath(node) : m_owner->GetProgramFolder() + "\\" + path;
    bool write = (flags & ZP_OPEN_WRITE) != 0;
    // Flags with neither access bit mean reading; ZP_OPEN_WRITE alone opens for writing only.
    bool read = (flags & ZP_OPEN_READ) != 0 || !write;
    // Resolved once for the open and the attributes.
    const std::string real = ResolvePath(disk.GetText());
    PackFileSource* file = PackFileSource::OpenFile(real.c_str(), read, write);
    if (!file)
        return nullptr;
    // A missing node is added only after the disk open succeeded, so failed opens leave no trace
    // in the tree.
    ZPFileNode* leaf = node;
    if (!leaf)
    {
        DWORD attributes = GetFileAttributesA(real.c_str());
        leaf = m_owner->AddPath(path, attributes == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL : attributes);
    }
    if (!leaf)
    {
        // No ZPExternalFile has taken the open file yet, so it must be closed here.
        delete file;
        return nullptr;
    }
    return new ZPExternalFile(this, leaf, flags, file);
}
