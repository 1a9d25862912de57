#pragma once
// ZP_SHADER_CACHE: the bytecode of every shader the shader library compiled
// and the standard constants each source uses, kept in the user folder's
// "shaders.cache" so that a later run makes its shaders without compiling.
// A source is known by its name (without regard to case) and serves only
// while the text stored under that name is byte for byte the text compiled.
// A compiled program also keeps the name and text of every file it included
// (kinds 4 and 5): it serves only while each of them reads the same. The two
// helper headers and the list of constant names are checked at load as well,
// and any change there empties the cache.
//
// File (little endian, no padding): u32 magic 0x20111227; u32 N; N sources
// (name, zero byte, u32 length, text); u32 M; M entries (u32 source id,
// u32 kind, defines, zero byte, u32 length, data). Source ids are the file
// order. It is written whole to a new file that takes the old one's place.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t SHADER_CACHE_MAGIC = 0x20111227;
// Kinds of compiled entries.
constexpr uint32_t SHADER_CACHE_PIXEL = 0;
constexpr uint32_t SHADER_CACHE_VERTEX = 1;
constexpr uint32_t SHADER_CACHE_CONSTANT_IDS = 2;
// Kept under the fragment files' pseudo-source once every file of that text
// gathered without a message: its linked programs may then be served without
// gathering again.
constexpr uint32_t SHADER_CACHE_FRAGMENTS_GATHERED = 3;
// The files a pixel or vertex program of the same source and defines
// included: u32 count, then per file its name as asked and a zero byte, u32
// length, the text it gave.
constexpr uint32_t SHADER_CACHE_PIXEL_INCLUDES = 4;
constexpr uint32_t SHADER_CACHE_VERTEX_INCLUDES = 5;
// The largest cache file read; a bigger one is taken as damaged.
constexpr uint64_t SHADER_CACHE_MAX_FILE_SIZE = 256u << 20;

// The contents of a cache file as it stands, for the loader and for tools.
struct ShaderCacheFile
{
    struct Source
    {
        std::string name;
        std::vector<uint8_t> text;
    };
    struct Entry
    {
        uint32_t source = 0;
        uint32_t kind = 0;
        std::string defines;
        std::vector<uint8_t> data;
    };
    std::vector<Source> sources;
    std::vector<Entry> entries;
};

// Reads the bytes of a cache file; every count and length is checked against
// what is left. False with the reason (when asked) for anything else.
bool ReadShaderCacheFile(const uint8_t* data, size_t size, ShaderCacheFile& out, std::string* reason = nullptr);
// The whole file of a real path; false with the reason.
bool ReadShaderCacheFileAt(const char* realPath, ShaderCacheFile& out, std::string* reason = nullptr);

// The program whose compiler made the stored bytecode: the game names its
// own file (its digest), so that a cache written by another build of the
// program is emptied at load like one whose helpers changed; stored as the
// pseudo-source "##program##". Empty (the default, tools and tests): no such
// check and no such source.
void SetShaderCacheProgram(const char* identity);
const std::string& GetShaderCacheProgram();

class ZP_SHADER_CACHE
{
public:
    // The kernel's "$(UserFolder)\shaders.cache" and setting UseShaderCache
    // (default 1); loads the file and checks the helpers.
    ZP_SHADER_CACHE();
    // The same with a real path and the switch given (empty path: no file).
    ZP_SHADER_CACHE(std::string realPath, bool enabled);
    // Saves when switched on and changed.
    ~ZP_SHADER_CACHE();
    ZP_SHADER_CACHE(const ZP_SHADER_CACHE&) = delete;
    ZP_SHADER_CACHE& operator=(const ZP_SHADER_CACHE&) = delete;

    bool IsEnabled() const { return m_enabled; }
    const std::string& GetPath() const { return m_path; }

    // The id of the source of that name holding exactly this text; a changed
    // text gets a new id. -1 when switched off.
    int32_t GetSourceId(const char* name, const void* text, size_t size);
    // The stored bytes, or null (switched off, an unknown or replaced id, or
    // no such entry).
    const std::vector<uint8_t>* Find(int32_t sourceId, uint32_t kind, const char* defines) const;
    // Inserts or replaces an entry; ignored when switched off or for an
    // unknown or replaced id.
    void Store(int32_t sourceId, uint32_t kind, const char* defines, const void* bytes, size_t size);

    bool Load();
    // Takes the contents of a cache file from bytes (what Load does after
    // reading the file). False for a damaged one; the cache is then partial
    // and wants a Clear.
    bool LoadBytes(const uint8_t* data, size_t size);
    // Writes the live sources and their entries to a new file that replaces
    // the old one; a failure keeps the old file.
    bool Save();
    // The bytes Save writes.
    std::vector<uint8_t> Write() const;
    void Clear();
    // True when both helper headers and the constant-name list (and the
    // program, when one is named) are the ones stored; a changed one is
    // stored in place of the old.
    bool CheckHelpers();

    bool IsDirty() const { return m_dirty; }
    uint32_t GetSlotCount() const { return uint32_t(m_slots.size()); }
    size_t GetEntryCount() const { return m_compiled.size(); }

private:
    struct Source
    {
        std::string name;
        uint32_t id = 0;
        std::vector<uint8_t> text;
    };
    struct NameLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct Key
    {
        uint32_t sourceId;
        uint32_t kind;
        std::string defines;
        bool operator<(const Key& other) const;
    };

    void Start();
    bool IsLive(int32_t sourceId) const;
    bool CheckOne(const char* name, const std::vector<uint8_t>& text, bool read);

    std::string m_path;
    bool m_enabled = true;
    std::map<std::string, std::unique_ptr<Source>, NameLess> m_sources;
    std::vector<Source*> m_slots;
    std::map<Key, std::vector<uint8_t>> m_compiled;
    bool m_dirty = false;
};
