/*
 * Produces 15-bit pseudo-random numbers from named streams whose results repeat for equal seeds.
 * Each stream advances three independent generators and adds their outputs; Seed derives all their
 * state from one 32-bit number. A draw counter runs beside them, so Check can tell whether a
 * stream has made the expected number of draws. The state can be saved and restored as a struct or
 * as hex text. Stream ids come from one shared counter without locking, so streams must be created
 * on one thread.
 */
#include "kernel/zp_random.h"

#include "base/binary_io.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_time.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kCongruentialMultiplier = 69069u;
constexpr uint32_t kCongruentialIncrement = 12345u;
// It is 64 bits wide so that the products below keep their upper half, which becomes the carry.
constexpr uint64_t kCarryMultiplier = 698769069u;

// Streams live on the main thread only.
uint16_t s_lastId = 0;

uint32_t XorShift(uint32_t y)
{
    // The three shifts work in sequence on the updated value: 1 becomes 0x2001, stays so after the
    // right shift, and ends as 0x42021.
    y ^= y << 13;
    y ^= y >> 17;
    y ^= y << 5;
    return y;
}

// One blank-separated field of exactly 8 hex digits.
bool ReadDwordField(const char* text, uint32_t length, uint32_t& out)
{
    // The exact length also bounds the copy below. A shortened field such as "1" is refused, not
    // padded.
    if (length != 8)
        return false;
    char digits[9];
    std::memcpy(digits, text, 8);
    digits[8] = 0;
    unsigned char bytes[4];
    // Most significant digits first: the last byte of the value comes first.
    if (!HexToBytes(digits, 4, bytes, true))
        return false;
    out = LoadU32LE(bytes);
    return true;
}

bool ReadWordField(const char* text, uint32_t length, uint16_t& out)
{
    if (length != 4)
        return false;
    // The field ends at a blank or at the end of the text, so it is copied out to get its own
    // terminator.
    char digits[5];
    std::memcpy(digits, text, 4);
    digits[4] = 0;
    return HexToWord(digits, out);
}

} // namespace

RANDOM::RANDOM(const char* name, bool trace) : m_id(++s_lastId), m_trace(trace ? 1 : 0)
{
    m_name = name ? CString(name) : DefaultName();
    // Multiplying by 65537 puts the id in both halves, 3 giving 0x00030003, so streams created
    // within the same tick still get different seeds.
    Seed(GetTickCount() ^ (uint32_t(m_id) * 65537u));
    if (m_trace)
        LogTrace("RANDOM::New [%s]", m_name.GetText());
}

uint16_t RANDOM::GetLastId()
{
    return s_lastId;
}

void RANDOM::SetLastId(uint16_t id)
{
    // The constructor increments first: after SetLastId(9) the next stream has id 10 and, without
    // a name, is called "10".
    s_lastId = id;
}

CString RANDOM::DefaultName() const
{
    return FormatCString("%u", unsigned(m_id));
}

void RANDOM::Seed(uint32_t seed)
{
    // Each part is derived from the one before, so this order matters. Seed 0 gives m_x = 12345,
    // and seed 1 gives 81414.
    m_x = seed * kCongruentialMultiplier + kCongruentialIncrement;
    m_y = XorShift(m_x);
    uint64_t t = uint64_t(m_y) * kCarryMultiplier + m_x;
    m_z = uint32_t(t);
    m_c = uint32_t(t >> 32);
    m_draws = 0;
}

uint32_t RANDOM::Init()
{
    uint32_t seed = GetTickCount() ^ (uint32_t(m_id) * 65537u);
    if (m_trace)
        LogTrace("RANDOM::Init [%s] by %u", m_name.GetText(), seed);
    Seed(seed);
    // Passing the returned seed to Sync on another stream makes that stream produce the same
    // sequence.
    return seed;
}

void RANDOM::Sync(uint32_t seed)
{
    if (m_trace)
        LogTrace("RANDOM::Sync [%s] by %u", m_name.GetText(), seed);
    Seed(seed);
}

uint32_t RANDOM::Next()
{
    m_y = XorShift(m_y);
    // The old carry goes into the sum before it is replaced by the new upper half. The sum cannot
    // overflow 64 bits.
    uint64_t t = uint64_t(m_z) * kCarryMultiplier + m_c;
    m_z = uint32_t(t);
    m_c = uint32_t(t >> 32);
    m_x = m_x * kCongruentialMultiplier + kCongruentialIncrement;
    uint32_t r = m_x + m_y + m_z;
    // Folds the upper half into the lower and keeps 15 bits, a range of 0 to 32767. For r =
    // 0x12345678, 0x5678 ^ 0x1234 gives 0x444C, or 17484.
    uint32_t value = (r ^ (r >> 16)) & 0x7FFFu;
    ++m_draws;
    if (m_trace)
        LogTrace("RANDOM::Next [%s] #%u = %u", m_name.GetText(), unsigned(m_draws), value);
    return value;
}

bool RANDOM::Check(uint16_t expectedDraws) const
{
    if (m_trace)
        LogTrace("RANDOM::Check [%s] %u vs %u", m_name.GetText(), unsigned(m_draws), unsigned(expectedDraws));
    // Compares only the count, not the generator state. Seeding and Copy restart it at 0, while
    // SetState restores a saved count.
    return m_draws == expectedDraws;
}

void RANDOM::Copy(const RANDOM& source, RANDOM& destination)
{
    // Read before writing: the source may be the destination.
    CString name = FormatCString("%s %u", source.m_name.GetText(), unsigned(destination.m_id));
    destination.m_x = source.m_x;
    destination.m_y = source.m_y;
    destination.m_z = source.m_z;
    destination.m_c = source.m_c;
    destination.m_trace = source.m_trace;
    CString sourceName = source.m_name;
    destination.m_name = name;
    // The sequence goes on from the source's current point, but draws are counted from the copy.
    // The destination keeps its id, so copying "dice" to stream 7 names it "dice 7".
    destination.m_draws = 0;
    if (destination.m_trace)
        LogTrace("RANDOM::Copy from [%s] to [%s]", sourceName.GetText(), destination.m_name.GetText());
}

void RANDOM::SetID(const char* name)
{
    CString old = m_name;
    // Only the name changes; m_id stays, and a null name brings back the numeric default.
    m_name = name ? CString(name) : DefaultName();
    if (m_trace)
        LogTrace("RANDOM::SetID '%s' -> '%s'", old.GetText(), m_name.GetText());
}

void RANDOM::GetState(RANDOM_STATE& out) const
{
    out.x = m_x;
    out.y = m_y;
    out.z = m_z;
    out.c = m_c;
    out.draws = m_draws;
}

// Name, id and trace setting are not part of the state, so they stay as they are.
void RANDOM::SetState(const RANDOM_STATE& state)
{
    m_x = state.x;
    m_y = state.y;
    m_z = state.z;
    m_c = state.c;
    m_draws = state.draws;
}

CString RANDOM::StateToText(const RANDOM_STATE& state)
{
    char text[RANDOM_STATE_TEXT_LENGTH + 1];
    char* p = text;
    // The order of the fields must match the words array in StateFromText.
    for (uint32_t value : {state.x, state.y, state.z, state.c})
    {
        p = DwordToHex(value, p);
        *p++ = ' ';
    }
    p = WordToHex(state.draws, p);
    *p = 0;
    return CString(text);
}

bool RANDOM::StateFromText(const char* text, RANDOM_STATE& out)
{
    if (!text)
        return false;
    // Parsed aside: a text from a save game is not trusted.
    RANDOM_STATE parsed;
    uint32_t* words[4] = {&parsed.x, &parsed.y, &parsed.z, &parsed.c};
    uint32_t field = 0;
    const char* p = text;
    for (;;)
    {
        // Runs of blanks count as one separator, and leading or trailing blanks are accepted.
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        uint32_t length = uint32_t(p - start);
        // Fields 0 to 3 are dwords and field 4 is the draw count; a sixth field makes ok false.
        bool ok = field < 4 ? ReadDwordField(start, length, *words[field])
                            : field == 4 && ReadWordField(start, length, parsed.draws);
        if (!ok)
            return false;
        ++field;
    }
    // Catches a text that ends early, including an empty one. On each failure out is left
    // untouched.
    if (field != 5)
        return false;
    out = parsed;
    return true;
}
