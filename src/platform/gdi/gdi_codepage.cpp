// MultiByteToWideChar for UTF-8 and the thread's code page, Windows-1252.
#include "platform/gdi/gdi_codepage.h"

#include "platform/gdi/gdi.h"
#include "platform/win32/win_files.h"

#include <array>
#include <climits>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

constexpr UINT kWindows1252 = 1252;
constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 as iconv knows it; the five bytes it leaves undefined stand for
// the control characters of the same value, as on Windows.
struct AnsiTable
{
    // Stays false when iconv has no converter for the code page; both users of the table must test
    // it before reading units.
    bool ready = false;
    std::array<char16_t, 256> units{};
};

// The table is filled once, under call_once, and is only read afterwards, so callers on several
// threads need no lock of their own.
const AnsiTable& Ansi()
{
    static AnsiTable table;
    static std::once_flag once;
    std::call_once(once, [] {
        iconv_t converter = iconv_open("UTF-16LE", "CP1252");
        if (converter == reinterpret_cast<iconv_t>(-1))
            return;
        for (int byte = 0; byte < 256; ++byte)
        {
            char in = static_cast<char>(byte);
            unsigned char out[4] = {};
            char* inAt = &in;
            char* outAt = reinterpret_cast<char*>(out);
            size_t inLeft = 1;
            size_t outLeft = sizeof(out);
            // Resets the converter, so that a byte that failed leaves no state behind for the next
            // one.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
            // Anything but one whole 16-bit unit counts as undefined and keeps the byte's own
            // value. Byte 0x80 yields AC 20, low byte first, and becomes U+20AC; 0x81 becomes
            // U+0081.
            if (done == size_t(-1) || inLeft != 0 || sizeof(out) - outLeft != 2)
                table.units[size_t(byte)] = char16_t(byte);
            else
                table.units[size_t(byte)] = char16_t(out[0] | (out[1] << 8));
        }
        iconv_close(converter);
        table.ready = true;
    });
    return table;
}

// Collects UTF-16 units; with no room given it only counts them.
class WideOutput
{
public:
    WideOutput(WCHAR* out, size_t capacity) : m_out(out), m_capacity(capacity) {}
    // The count goes on past the capacity while nothing more is stored. With a capacity of 0 the
    // pointer is never touched, so it may be null.
    void Put(char16_t unit)
    {
        if (m_capacity > 0)
        {
            if (m_count < m_capacity)
                m_out[m_count] = unit;
            else
                m_overflow = true;
        }
        ++m_count;
    }
    void PutCodePoint(uint32_t code)
    {
        if (code >= 0x10000)
        {
            // The 20 bits left after the subtraction are split into two halves of ten. U+1F600
            // leaves 0xF600, which gives 0xD83D and 0xDE00.
            code -= 0x10000;
            Put(char16_t(0xD800 + (code >> 10)));
            Put(char16_t(0xDC00 + (code & 0x3FF)));
        }
        else
        {
            Put(char16_t(code));
        }
    }
    // The result of the call: the units made, or 0 when they did not fit.
    int Result() const
    {
        // The units that did fit are already in the caller's buffer when this fails.
        if (m_overflow)
        {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        return int(m_count);
    }

private:
    WCHAR* m_out;
    size_t m_capacity;
    size_t m_count = 0;
    bool m_overflow = false;
};

bool InRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// Malformed input becomes one U+FFFD for each maximal part of a sequence that
// could have begun a character, or fails the call when asked.
int FromUtf8(const unsigned char* text, size_t length, bool strict, WideOutput& output)
{
    size_t i = 0;
    while (i < length)
    {
        unsigned char lead = text[i];
        if (lead < 0x80)
        {
            output.Put(lead);
            ++i;
            continue;
        }
        // Stays 0 for bytes that cannot begin a character (0x80 to 0xC1 and 0xF5 to 0xFF); the
        // check after the loop treats them as malformed.
        int needed = 0;
        uint32_t code = 0;
        // These bounds hold for the second byte alone, which some leads narrow; the loop widens
        // them again for the bytes after it.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (InRange(lead, 0xC2, 0xDF))
        {
            needed = 1;
            code = lead & 0x1F;
        }
        else if (InRange(lead, 0xE0, 0xEF))
        {
            needed = 2;
            code = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        }
        else if (InRange(lead, 0xF0, 0xF4))
        {
            needed = 3;
            code = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        }
        size_t next = i + 1;
        int got = 0;
        // A byte that does not fit is left unread and starts the next round. E2 82 41 gives one
        // U+FFFD and then the letter A, not a swallowed letter.
        while (got < needed && next < length && InRange(text[next], low, high))
        {
            // Six bits are added per byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (text[next] & 0x3F);
            ++next;
            ++got;
            low = 0x80;
            high = 0xBF;
        }
        if (needed == 0 || got < needed)
        {
            // The strict call ends at the first malformed sequence, even when only counting; units
            // before it may already be written.
            if (strict)
            {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            output.Put(kReplacement);
            i = next;
            continue;
        }
        output.PutCodePoint(code);
        i = next;
    }
    return output.Result();
}

int FromAnsi(const unsigned char* text, size_t length, WideOutput& output)
{
    const AnsiTable& table = Ansi();
    if (!table.ready)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (size_t i = 0; i < length; ++i)
        output.Put(table.units[text[i]]);
    return output.Result();
}

// Three bytes are enough because the codes come from 16-bit table units that hold no surrogates.
// U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80)
    {
        out += char(code);
    }
    else if (code < 0x800)
    {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    }
    else
    {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int count, WCHAR* out, int outSize)
{
    // A null output is allowed only with size 0, the counting call. Output and input may not start
    // at the same address, since the wider units would overwrite bytes not yet read.
    if (!text || count == 0 || count < -1 || outSize < 0 || (outSize > 0 && !out) ||
        (out && static_cast<const void*>(out) == static_cast<const void*>(text)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An explicit count converts just those bytes and adds no terminator, so the output ends in a
    // zero only if the input did.
    size_t length = count == -1 ? std::strlen(text) + 1 : size_t(count);
    // No input byte makes more than one unit, so this limit also keeps the result within an int.
    if (length > size_t(INT_MAX))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    WideOutput output(out, size_t(outSize));
    switch (codePage)
    {
    case CP_UTF8:
        if ((flags & ~MB_ERR_INVALID_CHARS) != 0)
        {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        return FromUtf8(bytes, length, (flags & MB_ERR_INVALID_CHARS) != 0, output);
    case CP_ACP:
    case CP_THREAD_ACP:
    case kWindows1252:
        // Precomposed is how single-byte text comes anyway; composite forms
        // and glyph characters are not made.
        if ((flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0)
        {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // The table has a unit for all 256 bytes, so MB_ERR_INVALID_CHARS is accepted but finds
        // nothing to reject.
        return FromAnsi(bytes, length, output);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

namespace gdi {

// Takes an explicit length and keeps zero bytes. The result can be longer than the input, as a
// byte from 0x80 up takes two or three bytes. Without the table such bytes become question marks,
// while ASCII still passes.
std::string AnsiToUtf8(const char* text, size_t length)
{
    const AnsiTable& table = Ansi();
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
    {
        auto byte = static_cast<unsigned char>(text[i]);
        if (table.ready)
            AppendUtf8(out, table.units[byte]);
        else
            out += byte < 0x80 ? char(byte) : '?';
    }
    return out;
}

} // namespace gdi
