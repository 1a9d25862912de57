// The record of program texts the GL driver compiled before.
//
// File layout (little endian): "ZPGLPRG1", the count of drivers; per driver
// its identity (u32 length, bytes), the count of texts and a 16-byte digest
// of each; then a digest of every byte before it. Any other size or a digest
// that does not match is a damaged file.
#include "platform/d3d9/gl/gl_known_programs.h"

#include "base/binary_io.h"
#include "platform/d3d9/gl/gl_objects.h"
#include "platform/win32/win_file.h"

#include <array>
#include <map>
#include <mutex>
#include <set>

namespace {

constexpr char kMagic[8] = {'Z', 'P', 'G', 'L', 'P', 'R', 'G', '1'};
// Far more than any game's programs; a larger count is a damaged file.
constexpr uint32_t kMostTexts = 1u << 20;
// GlRememberProgramText keeps to this limit, the identity length and kMostTexts while adding, and
// Parse refuses a file beyond any of them. Lowering one makes an older, larger file count as
// damaged.
constexpr uint32_t kMostDrivers = 64;
constexpr uint32_t kMostIdentityBytes = 4096;
constexpr uint64_t kMostFileBytes = 64ull << 20;

using TextDigest = std::array<uint64_t, 2>;

// Each step can be undone, so two different inputs never give the same result; 0 stays 0. The
// digests are stored on disk, so changing a constant here makes existing files fail their check.
uint64_t Mix(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

// Eight bytes a step.
GlDigester::GlDigester(uint64_t size)
    : m_a(0xCBF29CE484222325ull ^ size), m_b(0x84222325CBF29CE4ull + size), m_size(size)
{
}

// Absorbs the next piece of the data. Every piece but the last must be a multiple of 8 bytes,
// because a remainder closes the digest: after a 12-byte piece (one word and a 4-byte tail) each
// further call returns false. A piece that would pass the size given to the constructor is refused
// whole, with nothing absorbed.
bool GlDigester::Add(const void* data, size_t size)
{
    if (m_tailTaken || size > m_size - m_taken)
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= size; i += 8)
    {
        // Reading words as little endian keeps the digest the same on every machine. The two
        // halves take in each word differently, one by xor and Mix, the other by sum and multiply.
        const uint64_t word = LoadU64LE(p + i);
        m_a = Mix(m_a ^ word);
        m_b = (m_b + word) * 0x9E3779B97F4A7C15ull;
        m_b ^= m_b >> 29;
    }
    // At most seven bytes are left, and byte k goes to bits 8k and up: 01 02 03 becomes 0x030201.
    // The top byte of the tail thus stays 0.
    for (size_t k = 0; i + k < size; ++k)
        m_tail |= uint64_t(p[i + k]) << (8 * k);
    m_tailTaken = i < size;
    m_taken += size;
    return true;
}

std::array<uint64_t, 2> GlDigester::Finish() const
{
    // Fewer bytes than announced give the all-zero pair instead of a digest of partial data.
    if (m_taken != m_size)
        return {0, 0};
    // The shift binds before the xor, so 0xFF lands in the top byte, which the tail leaves empty.
    // Trailing zero bytes do not show in the tail; the size mixed in by the constructor tells such
    // inputs apart.
    const uint64_t a = Mix(m_a ^ m_tail ^ 0xFFull << 56);
    const uint64_t b = (m_b + m_tail + 1) * 0x9E3779B97F4A7C15ull;
    return TextDigest{a, Mix(b)};
}

std::array<uint64_t, 2> GlDigest(const void* data, size_t size)
{
    GlDigester digester(size);
    digester.Add(data, size);
    return digester.Finish();
}

namespace {

TextDigest DigestOf(const void* data, size_t size)
{
    return GlDigest(data, size);
}

// The lock guards the other members, and every public function here takes it. An empty path means
// that no record is kept; `changed` means the memory holds digests not yet written.
struct KnownPrograms
{
    std::mutex lock;
    std::string path;
    std::map<std::string, std::set<TextDigest>> drivers;
    bool changed = false;
};

// Built on first use, so calls during static initialisation find it ready.
KnownPrograms& State()
{
    static KnownPrograms state;
    return state;
}

void Put32(std::string& out, uint32_t v)
{
    unsigned char b[4];
    StoreU32LE(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

void Put64(std::string& out, uint64_t v)
{
    unsigned char b[8];
    StoreU64LE(b, v);
    out.append(reinterpret_cast<const char*>(b), 8);
}

// The map and sets are ordered, so equal contents give equal bytes. An empty record takes 8 + 4 +
// 16 = 28 bytes, the least Parse accepts.
std::string Serialise(const std::map<std::string, std::set<TextDigest>>& drivers)
{
    std::string out(kMagic, sizeof kMagic);
    Put32(out, uint32_t(drivers.size()));
    for (const auto& driver : drivers)
    {
        Put32(out, uint32_t(driver.first.size()));
        out += driver.first;
        Put32(out, uint32_t(driver.second.size()));
        for (const TextDigest& digest : driver.second)
        {
            Put64(out, digest[0]);
            Put64(out, digest[1]);
        }
    }
    // Taken before anything more is appended, so it covers all but itself.
    const TextDigest check = DigestOf(out.data(), out.size());
    Put64(out, check[0]);
    Put64(out, check[1]);
    return out;
}

// Reads bytes as a record; false when they are not one whole record.
bool Parse(const std::string& bytes, std::map<std::string, std::set<TextDigest>>& drivers)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    // The size test comes first: it keeps the memcmp inside the buffer and `size - 16` from
    // wrapping.
    if (size < sizeof kMagic + 4 + 16 || std::memcmp(p, kMagic, sizeof kMagic) != 0)
        return false;
    const size_t body = size - 16;
    const TextDigest check = DigestOf(p, body);
    if (LoadU64LE(p + body) != check[0] || LoadU64LE(p + body + 8) != check[1])
        return false;
    size_t at = sizeof kMagic;
    auto take32 = [&](uint32_t& v) {
        // `at` never passes `body`, so the subtraction cannot wrap; the later bounds checks rest
        // on the same rule.
        if (body - at < 4)
            return false;
        v = LoadU32LE(p + at);
        at += 4;
        return true;
    };
    uint32_t count = 0;
    if (!take32(count) || count > kMostDrivers)
        return false;
    for (uint32_t d = 0; d < count; ++d)
    {
        uint32_t length = 0;
        if (!take32(length) || length > kMostIdentityBytes || body - at < length)
            return false;
        // Entries go into the map while reading, so a false return can leave it partly filled.
        // Callers should pass a scratch map.
        std::set<TextDigest>& texts = drivers[std::string(reinterpret_cast<const char*>(p + at), length)];
        at += length;
        uint32_t entries = 0;
        // Only whole digests count: with 40 bytes left, 40 / 16 = 2 may follow. This keeps the
        // loop below inside the body.
        if (!take32(entries) || entries > kMostTexts || (body - at) / 16 < entries)
            return false;
        for (uint32_t i = 0; i < entries; ++i, at += 16)
            texts.insert(TextDigest{LoadU64LE(p + at), LoadU64LE(p + at + 8)});
    }
    // Bytes left over after the last driver make the record invalid too.
    return at == body;
}

} // namespace

// Switches to another record file, or to none for a null or empty path. Digests not yet saved for
// the former path are dropped, so save before switching.
void GlSetKnownProgramsFile(const char* path)
{
    KnownPrograms& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.path = path ? path : "";
    state.drivers.clear();
    state.changed = false;
    if (state.path.empty())
        return;
    std::string bytes;
    if (!ReadWholeFile(state.path.c_str(), bytes, kMostFileBytes))
        return; // none yet (or unreadable: started anew and replaced)
    // Parsed aside and moved in only on success, so a damaged file leaves the record empty, not
    // half read.
    std::map<std::string, std::set<TextDigest>> drivers;
    if (!Parse(bytes, drivers))
    {
        GlNotice("gl: the record of compiled programs '%s' is damaged, compiling every program", state.path.c_str());
        return;
    }
    state.drivers = std::move(drivers);
}

// True also when there is nothing to write. A failed write leaves `changed` set, so the next call
// tries again. The lock is held during the write, and lookups wait for it.
bool GlSaveKnownPrograms()
{
    KnownPrograms& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.path.empty() || !state.changed)
        return true;
    std::string reason;
    if (!ReplaceFileContents(state.path.c_str(), Serialise(state.drivers), &reason))
    {
        GlNotice("gl: the record of compiled programs '%s' could not be written: %s", state.path.c_str(),
                 reason.c_str());
        return false;
    }
    state.changed = false;
    return true;
}

bool GlProgramTextKnown(const std::string& identity, const std::string& text)
{
    KnownPrograms& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.path.empty())
        return false;
    // Uses find, since operator[] would add an empty driver for each identity merely asked about.
    auto driver = state.drivers.find(identity);
    return driver != state.drivers.end() && driver->second.count(DigestOf(text.data(), text.size())) != 0;
}

// Changes memory only; the file follows at GlSaveKnownPrograms. When the table of drivers is full,
// a new identity is ignored while those present can still gain texts.
void GlRememberProgramText(const std::string& identity, const std::string& text)
{
    KnownPrograms& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.path.empty() || identity.size() > kMostIdentityBytes ||
        (state.drivers.size() >= kMostDrivers && !state.drivers.count(identity)))
        return;
    std::set<TextDigest>& texts = state.drivers[identity];
    // A text already present leaves `changed` alone, so a run that meets nothing new does not
    // rewrite the file.
    if (texts.size() < kMostTexts && texts.insert(DigestOf(text.data(), text.size())).second)
        state.changed = true;
}

size_t GlKnownProgramCount(const std::string& identity)
{
    KnownPrograms& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    auto driver = state.drivers.find(identity);
    return driver == state.drivers.end() ? 0 : driver->second.size();
}

// Returns copies in sorted order, usable after the lock is released.
std::vector<std::string> GlKnownProgramDrivers()
{
    KnownPrograms& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    std::vector<std::string> drivers;
    for (const auto& driver : state.drivers)
        drivers.push_back(driver.first);
    return drivers;
}
