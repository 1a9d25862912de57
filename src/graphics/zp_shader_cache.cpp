/*
 * Keeps compiled shader bytes from one run to the next in a single file, keyed by source, kind and
 * defines. At the start the file is loaded, and the stored helper texts, constant names and
 * program identity are compared with the current ones; a difference empties the cache. A caller
 * first gets an id for its source text, then finds or stores compiled bytes under that id. Changes
 * mark the cache dirty, and the destructor saves a dirty cache. When disabled, it neither loads,
 * stores nor saves on its own.
 */
#include "graphics/zp_shader_cache.h"

#include "base/binary_io.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_resource_reader.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"

#include <algorithm>
#include <cstring>

namespace {

const char kMeshHelpers[] = "System\\Shaders\\mesh_shader_helpers.h";
const char kShadowHelpers[] = "System\\Shaders\\shadow_shader_helpers.h";
// These two keys share the source table with real shader names, so the constants and the program
// identity are compared and saved just like source texts.
const char kConstantsDump[] = "##consts dump##";
const char kProgram[] = "##program##";

std::string& ShaderCacheProgram()
{
    static std::string identity;
    return identity;
}

// The smallest records: an empty name's zero byte and a length; an entry's
// id, kind, zero byte and length.
constexpr size_t kSmallestSource = 1 + 4;
constexpr size_t kSmallestEntry = 4 + 4 + 1 + 4;

unsigned char LowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// The text up to the next zero byte, which is passed over.
bool ReadZeroEnded(BinaryReader& reader, std::string& out)
{
    // A span of 0 bytes gives the current position without moving on. The search stays within the
    // bytes left, so a name without its zero byte fails; for "abc" the length is 3 and 4 bytes are
    // passed.
    const unsigned char* start = reader.ReadSpan(0);
    size_t left = reader.GetRemaining();
    const void* zero = start ? std::memchr(start, 0, left) : nullptr;
    if (!zero)
        return false;
    size_t length = static_cast<const unsigned char*>(zero) - start;
    out.assign(reinterpret_cast<const char*>(start), length);
    return reader.Skip(length + 1);
}

bool ReadLengthAndBytes(BinaryReader& reader, std::vector<uint8_t>& out)
{
    uint32_t length = 0;
    // The length is checked against what is left before anything is copied, so a damaged length
    // cannot cause a huge allocation.
    if (!reader.ReadU32(length) || length > reader.GetRemaining())
        return false;
    const unsigned char* bytes = reader.ReadSpan(length);
    out.assign(bytes, bytes + length);
    return true;
}

bool Fail(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return false;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    unsigned char bytes[4];
    StoreU32LE(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

void PutZeroEnded(std::vector<uint8_t>& out, const std::string& text)
{
    // A name cannot hold a zero byte: the file would end it there.
    out.insert(out.end(), text.begin(), std::find(text.begin(), text.end(), '\0'));
    out.push_back(0);
}

void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    PutU32(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A resource read whole through the file service.
bool ReadResourceBytes(const char* name, std::vector<uint8_t>& out)
{
    out.clear();
    CDynamicArray<unsigned char> bytes;
    CString reported;
    if (!g_ioService || GetResourceReader()->ReadWholeResource(name, bytes, reported) != ResourceReadResult::Ok)
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// An empty path makes both Load and Save return false, so the cache then works in memory only.
std::string KernelCachePath()
{
    if (!g_kernel)
        return std::string();
    // Without a user folder the file would land at the root.
    CString expanded;
    g_kernel->ExpandVariables(expanded, "$(UserFolder)");
    if (expanded.IsEmpty())
        return std::string();
    g_kernel->ExpandVariables(expanded, "$(UserFolder)\\shaders.cache");
    return ResolvePath(expanded.GetText());
}

bool KernelCacheSwitch()
{
    if (!g_kernel)
        return true;
    // The cache is on unless the variable exists and is 0; a missing kernel or variable counts as
    // on.
    bool present = false;
    int32_t value = g_kernel->GetIntVar("UseShaderCache", &present);
    return !present || value != 0;
}

} // namespace

// Must be called before a cache is constructed to affect its start-up check, which compares this
// identity with the stored one. An empty identity is not compared at all.
void SetShaderCacheProgram(const char* identity)
{
    ShaderCacheProgram() = identity ? identity : "";
}

const std::string& GetShaderCacheProgram()
{
    return ShaderCacheProgram();
}

// The layout is magic, source count, sources, entry count, entries. On failure out may hold the
// records read so far, so its content counts only when true is returned.
bool ReadShaderCacheFile(const uint8_t* data, size_t size, ShaderCacheFile& out, std::string* reason)
{
    out.sources.clear();
    out.entries.clear();
    BinaryReader reader(data, size);
    uint32_t magic = 0;
    if (!reader.ReadU32(magic))
        return Fail(reason, "too short for the magic");
    if (magic != SHADER_CACHE_MAGIC)
        return Fail(reason, "not a shader cache (foreign magic)");
    uint32_t count = 0;
    // A source takes at least 5 bytes, so with 50 bytes left a count above 10 is refused before
    // the resize could allocate for it.
    if (!reader.ReadU32(count) || count > reader.GetRemaining() / kSmallestSource)
        return Fail(reason, "the source count is more than the file holds");
    out.sources.resize(count);
    for (ShaderCacheFile::Source& source : out.sources)
        if (!ReadZeroEnded(reader, source.name) || !ReadLengthAndBytes(reader, source.text))
            return Fail(reason, "a source record is cut short");
    if (!reader.ReadU32(count) || count > reader.GetRemaining() / kSmallestEntry)
        return Fail(reason, "the entry count is more than the file holds");
    out.entries.resize(count);
    for (ShaderCacheFile::Entry& entry : out.entries)
        if (!reader.ReadU32(entry.source) || !reader.ReadU32(entry.kind) || !ReadZeroEnded(reader, entry.defines) ||
            !ReadLengthAndBytes(reader, entry.data))
            return Fail(reason, "a compiled entry is cut short");
    return true;
}

bool ReadShaderCacheFileAt(const char* realPath, ShaderCacheFile& out, std::string* reason)
{
    std::string bytes;
    if (!ReadWholeFile(realPath, bytes, SHADER_CACHE_MAX_FILE_SIZE, reason))
        return false;
    return ReadShaderCacheFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, reason);
}

// ---------------------------------------------------------------------------

bool ZP_SHADER_CACHE::NameLess::operator()(const std::string& a, const std::string& b) const
{
    // Names that differ only in ASCII letter case compare as equal, and a name that is the start
    // of a longer one sorts before it.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char x = LowerAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = LowerAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool ZP_SHADER_CACHE::Key::operator<(const Key& other) const
{
    if (sourceId != other.sourceId)
        return sourceId < other.sourceId;
    if (kind != other.kind)
        return kind < other.kind;
    // Unlike source names, defines are compared with their letter case.
    return defines < other.defines;
}

ZP_SHADER_CACHE::ZP_SHADER_CACHE() : m_path(KernelCachePath()), m_enabled(KernelCacheSwitch())
{
    Start();
}

ZP_SHADER_CACHE::ZP_SHADER_CACHE(std::string realPath, bool enabled) : m_path(std::move(realPath)), m_enabled(enabled)
{
    Start();
}

ZP_SHADER_CACHE::~ZP_SHADER_CACHE()
{
    if (m_enabled && m_dirty)
        Save();
}

void ZP_SHADER_CACHE::Start()
{
    if (!m_enabled)
        return;
    // Both checks are made even when the load failed: the helpers' texts
    // are registered for the next run.
    if (!Load() || !CheckHelpers())
    {
        // Compiled bytes may depend on the helpers, so one changed text discards every entry, not
        // just its own. Clear also sets the dirty flag, so the rebuilt cache is saved by the
        // destructor.
        Clear();
        CheckHelpers();
    }
}

bool ZP_SHADER_CACHE::IsLive(int32_t sourceId) const
{
    return sourceId >= 0 && uint32_t(sourceId) < m_slots.size() && m_slots[size_t(sourceId)] != nullptr;
}

// An id is an index into m_slots and stands for one exact text. If there are 3 slots and the text
// of id 1 changes, slot 1 becomes null and the source gets id 3. Callers must therefore use the id
// returned for the current text, because Find and Store ignore a dead one.
int32_t ZP_SHADER_CACHE::GetSourceId(const char* name, const void* text, size_t size)
{
    if (!m_enabled)
        return -1;
    std::string key = name ? name : "";
    const uint8_t* bytes = static_cast<const uint8_t*>(text);
    auto found = m_sources.find(key);
    if (found != m_sources.end())
    {
        Source& source = *found->second;
        // With size 0 the memcmp is skipped, since either pointer may then be null.
        if (source.text.size() == size && (size == 0 || std::memcmp(source.text.data(), bytes, size) == 0))
            return int32_t(source.id);
        // The old id's entries become unreachable and are not saved again.
        m_slots[source.id] = nullptr;
    }
    else
    {
        auto made = std::make_unique<Source>();
        made->name = key;
        // The map owns each Source through a unique_ptr, so the plain pointers in m_slots stay
        // valid while the map grows.
        found = m_sources.emplace(key, std::move(made)).first;
    }
    Source& source = *found->second;
    source.text.assign(bytes, bytes + size);
    source.id = uint32_t(m_slots.size());
    m_slots.push_back(&source);
    m_dirty = true;
    return int32_t(source.id);
}

// The result points into the cache's own storage: a later Store under the same key rewrites those
// bytes, and Clear destroys them.
const std::vector<uint8_t>* ZP_SHADER_CACHE::Find(int32_t sourceId, uint32_t kind, const char* defines) const
{
    if (!m_enabled || !IsLive(sourceId))
        return nullptr;
    auto found = m_compiled.find(Key{uint32_t(sourceId), kind, defines ? defines : ""});
    return found == m_compiled.end() ? nullptr : &found->second;
}

void ZP_SHADER_CACHE::Store(int32_t sourceId, uint32_t kind, const char* defines, const void* bytes, size_t size)
{
    if (!m_enabled || !IsLive(sourceId))
        return;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    m_compiled[Key{uint32_t(sourceId), kind, defines ? defines : ""}].assign(data, data + size);
    m_dirty = true;
}

bool ZP_SHADER_CACHE::Load()
{
    if (m_path.empty())
        return false;
    std::string bytes;
    if (!ReadWholeFile(m_path.c_str(), bytes, SHADER_CACHE_MAX_FILE_SIZE))
        return false;
    return LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool ZP_SHADER_CACHE::LoadBytes(const uint8_t* data, size_t size)
{
    // Parsing goes into a local file object first, so malformed bytes leave the current tables
    // untouched.
    ShaderCacheFile file;
    if (!ReadShaderCacheFile(data, size, file))
        return false;
    m_sources.clear();
    m_slots.clear();
    m_compiled.clear();
    m_slots.reserve(file.sources.size());
    for (ShaderCacheFile::Source& stored : file.sources)
    {
        auto source = std::make_unique<Source>();
        source->name = std::move(stored.name);
        // Ids follow the file's order, which is what the source numbers in the stored entries
        // refer to.
        source->id = uint32_t(m_slots.size());
        source->text = std::move(stored.text);
        Source* kept = source.get();
        // One name twice: no file Save wrote.
        if (!m_sources.emplace(kept->name, std::move(source)).second)
            return false;
        m_slots.push_back(kept);
    }
    // Entries of an id beyond the sources are kept but never found.
    for (ShaderCacheFile::Entry& entry : file.entries)
        m_compiled[Key{entry.source, entry.kind, std::move(entry.defines)}] = std::move(entry.data);
    return true;
}

std::vector<uint8_t> ZP_SHADER_CACHE::Write() const
{
    std::vector<uint8_t> out;
    PutU32(out, SHADER_CACHE_MAGIC);
    // Live sources get new ids in the order of the old ones.
    std::vector<int64_t> renumbered(m_slots.size(), -1);
    // Dead slots leave no gaps in the file. With slots A, null, C, A becomes 0 and C becomes 1; an
    // entry of source 2 is written with 1, and entries of source 1 are dropped.
    uint32_t live = 0;
    for (size_t id = 0; id < m_slots.size(); ++id)
        if (m_slots[id])
            renumbered[id] = live++;
    PutU32(out, live);
    for (const Source* source : m_slots)
        if (source)
        {
            PutZeroEnded(out, source->name);
            PutBytes(out, source->text);
        }
    // The count stands before the entries in the file, so it is taken in a pass of its own. Both
    // loops must use the same test, or the count would not match.
    uint32_t entries = 0;
    for (const auto& [key, bytes] : m_compiled)
        if (key.sourceId < renumbered.size() && renumbered[key.sourceId] >= 0)
            ++entries;
    PutU32(out, entries);
    for (const auto& [key, bytes] : m_compiled)
        if (key.sourceId < renumbered.size() && renumbered[key.sourceId] >= 0)
        {
            PutU32(out, uint32_t(renumbered[key.sourceId]));
            PutU32(out, key.kind);
            PutZeroEnded(out, key.defines);
            PutBytes(out, bytes);
        }
    return out;
}

bool ZP_SHADER_CACHE::Save()
{
    if (m_path.empty())
        return false;
    std::vector<uint8_t> bytes = Write();
    if (!ReplaceFileContents(m_path.c_str(), bytes.data(), bytes.size()))
        return false;
    // Cleared only after the file was replaced, so a failed save leaves the changes marked for
    // another try.
    m_dirty = false;
    return true;
}

void ZP_SHADER_CACHE::Clear()
{
    m_slots.clear();
    m_sources.clear();
    m_compiled.clear();
    m_dirty = true;
}

// True only when the stored text is the same. A different or new text is registered on the way,
// but the result is still false; a text that could not be read is not registered.
bool ZP_SHADER_CACHE::CheckOne(const char* name, const std::vector<uint8_t>& text, bool read)
{
    if (!read)
        return false;
    auto found = m_sources.find(name);
    if (found != m_sources.end() && IsLive(int32_t(found->second->id)) && found->second->text == text)
        return true;
    GetSourceId(name, text.data(), text.size());
    return false;
}

bool ZP_SHADER_CACHE::CheckHelpers()
{
    std::vector<uint8_t> text;
    bool read = ReadResourceBytes(kMeshHelpers, text);
    bool same = CheckOne(kMeshHelpers, text, read);
    read = ReadResourceBytes(kShadowHelpers, text);
    // The call stands to the left of && so that it runs even after an earlier mismatch. Turned
    // round, it would be skipped and its text would not be registered.
    same = CheckOne(kShadowHelpers, text, read) && same;
    same = CheckOne(kConstantsDump, DumpConstantNames(), true) && same;
    const std::string& program = ShaderCacheProgram();
    if (!program.empty())
        same = CheckOne(kProgram, std::vector<uint8_t>(program.begin(), program.end()), true) && same;
    return same;
}
