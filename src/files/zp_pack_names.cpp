#include "files/zp_pack_names.h"

#include "files/zp_pack_checks.h"
#include "kernel/zp_log.h"

#include <cstdarg>
#include <cstdio>

void PackNameLookup::Build(const uint32_t* hashes, uint32_t count)
{
    Clear();
    uint32_t bits = 4;
    while (bits < 31 && (1u << bits) < count * 2ull)
        ++bits;
    m_shift = 32 - bits;
    m_heads.SetSize(1u << bits);
    for (uint32_t& head : m_heads)
        head = NONE;
    m_next.SetSize(count);
    // Pushed from the last entry to the first, so each bucket lists its
    // entries in entry order.
    for (uint32_t i = count; i-- > 0;)
    {
        uint32_t& head = m_heads[Bucket(hashes[i])];
        m_next[i] = head;
        head = i;
    }
}

void PackNameLookup::Clear()
{
    m_heads.RemoveAll();
    m_next.RemoveAll();
    m_shift = 32;
}

uint32_t PackNameLookup::First(uint32_t hash) const
{
    return m_heads.IsEmpty() ? NONE : m_heads[Bucket(hash)];
}

uint32_t PackNameLookup::Bucket(uint32_t hash) const
{
    // The ELF hash keeps its last characters in its low bits; the multiply
    // spreads the whole name over the bucket number.
    return (hash * 0x9E3779B1u) >> m_shift;
}

namespace zppack_detail {

void Refuse(CString& reason, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    reason = text;
}

void LogRefusal(const char* archiveName, const CString& reason)
{
    LogError("Bad pack archive : %s : %s", EscapeForLog(archiveName).GetText(), reason.GetText());
}

void PrintableName(const char* name, uint32_t length, char (&out)[PRINTABLE_NAME_SIZE])
{
    uint32_t n = 0;
    uint32_t i = 0;
    for (; i < length && n + 4 < PRINTABLE_NAME_SIZE; ++i)
    {
        auto c = static_cast<unsigned char>(name[i]);
        out[n++] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    if (i < length)
    {
        out[n++] = '.';
        out[n++] = '.';
        out[n++] = '.';
    }
    out[n] = '\0';
}

} // namespace zppack_detail
