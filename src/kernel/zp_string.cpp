/*
 * Manages the shared text buffers behind CString, and compares, joins and formats texts. New text
 * is written into a fresh buffer with count 1, and the old one is released only afterwards where
 * the source may lie inside it. Copying raises the count byte in front of the text, Release lowers
 * it and frees the block at zero, and MakeUnique must come before a write in place. The length is
 * not stored, so each GetLength walks the text.
 */
#include "kernel/zp_string.h"

#include "kernel/zp_heap.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kSaturated = 255;

inline uint8_t& CountOf(char* text)
{
    return reinterpret_cast<uint8_t*>(text)[-1];
}

inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

uint32_t TextLength(const char* text)
{
    return text ? uint32_t(std::strlen(text)) : 0;
}

[[noreturn]] void TextTooLong()
{
    // Only a corrupt length gets here: no engine text comes near 4 GB.
    std::fputs("Text too long\n", stderr);
    std::abort();
}

// A buffer of length + 2 bytes: count 1, room for the text, NUL at the end.
char* NewBuffer(uint64_t length)
{
    // Leaves room for the two extra bytes, so length + 2 cannot wrap in the 32-bit size below.
    if (length > 0xFFFFFFFFu - 64u)
        TextTooLong();
    // For "abc" the block has 5 bytes: the count in block[0], the text in 1 to 3 and the NUL in
    // block[4].
    auto* block = static_cast<char*>(MemAlloc(uint32_t(length + 2)));
    block[0] = 1;
    block[length + 1] = '\0';
    return block + 1;
}

char* NewText(const char* source, uint32_t length)
{
    char* text = NewBuffer(length);
    if (length && source)
        std::memcpy(text, source, length);
    else if (length)
        std::memset(text, 0, length); // a null source gives an empty text, never stale bytes
    return text;
}

// Shares the buffer, or copies it once the count is saturated.
char* ShareOrCopy(char* text)
{
    if (!text)
        return nullptr;
    uint8_t& count = CountOf(text);
    // The 255th holder still shares; the next copy gets a buffer of its own, because the byte
    // would wrap to 0 and lose track of its holders.
    if (count != kSaturated)
    {
        ++count;
        return text;
    }
    return NewText(text, TextLength(text));
}

} // namespace

bool TextSlice::EqualNoCase(const char* other) const
{
    if (!other)
        return length == 0;
    if (length && !text)
        return false;
    for (uint32_t i = 0; i < length; ++i)
    {
        // A shorter C text ends here, before any read past its terminator.
        if (other[i] == '\0' || LowerAscii(other[i]) != LowerAscii(text[i]))
            return false;
    }
    return other[length] == '\0';
}

CString::CString(const char* text) : m_text(NewText(text, TextLength(text)))
{
}

CString::CString(const char* begin, const char* end)
{
    if (begin && end && begin < end)
        m_text = NewText(begin, uint32_t(end - begin));
}

CString::CString(const CString& other) : m_text(ShareOrCopy(other.m_text))
{
}

CString& CString::operator=(const CString& other)
{
    // Without this, self-assignment would release the text and then share the null that Release
    // leaves behind.
    if (m_text == other.m_text)
        return *this;
    Release();
    m_text = ShareOrCopy(other.m_text);
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_text = other.m_text;
        other.m_text = nullptr;
    }
    return *this;
}

CString& CString::operator=(const char* text)
{
    Assign(TextLength(text), text);
    return *this;
}

void CString::Assign(uint32_t length, const char* source)
{
    char* text = NewText(source, length);
    Release();
    m_text = text;
}

char* CString::AllocText(uint32_t length)
{
    return NewBuffer(length);
}

void CString::Attach(char* text)
{
    // Releasing first could free the very buffer that is to be kept.
    if (text == m_text)
        return;
    Release();
    m_text = text;
}

// The caller must have given up its hold on the old buffer first, as MakeUnique does, or that
// buffer's count stays too high.
void CString::CopyText(uint32_t length, const char* source)
{
    m_text = NewText(source, length);
}

char* CString::MakeUnique()
{
    if (!m_text)
        return nullptr;
    uint8_t& count = CountOf(m_text);
    if (count == 1)
        return m_text;
    // The count was at least 2, so the old buffer stays alive for the copy below. The hold is
    // dropped here because CopyText does not release.
    --count;
    CopyText(TextLength(m_text), m_text);
    return m_text;
}

void CString::Release()
{
    if (!m_text)
        return;
    // A saturated buffer counts down like the others, because 255 is still its true number of
    // holders.
    if (--CountOf(m_text) == 0)
        MemFree(m_text - 1);
    m_text = nullptr;
}

uint32_t CString::GetLength() const
{
    return TextLength(m_text);
}

uint32_t CString::GetSize() const
{
    uint32_t length = GetLength();
    return length ? length + 1 : 0;
}

void CString::Concat(const char* head, uint32_t headLength, const char* tail, uint32_t tailLength)
{
    // The sum is taken in 64 bits so that NewBuffer can see an overflow. Attach comes last, since
    // head is the current text and tail may point into it, as in s += s.
    char* text = NewBuffer(uint64_t(headLength) + tailLength);
    std::memcpy(text, head, headLength);
    std::memcpy(text + headLength, tail, tailLength);
    Attach(text);
}

CString& CString::operator+=(const char* text)
{
    if (!text)
        return *this;
    if (!m_text)
        return *this = text;
    Concat(m_text, GetLength(), text, TextLength(text));
    return *this;
}

void CString::Append(TextSlice slice)
{
    if (slice.length == 0 || !slice.text)
        return;
    if (!m_text)
        Assign(slice.length, slice.text);
    else
        Concat(m_text, GetLength(), slice.text, slice.length);
}

CString operator+(const CString& left, const char* right)
{
    CString result(left);
    result += right;
    return result;
}

CString operator+(const CString& left, const CString& right)
{
    return left + right.GetPointer();
}

bool CString::operator==(const char* text) const
{
    bool emptyHere = IsEmpty();
    bool emptyThere = !text || !text[0];
    if (emptyHere || emptyThere)
        return emptyHere == emptyThere;
    return std::strcmp(m_text, text) == 0;
}

bool CString::EqualNoCase(const char* text) const
{
    return TextEqualNoCase(m_text, text);
}

static void FormatInto(CString& target, const char* format, va_list args)
{
    // Measured first, so the whole text is kept whatever its length.
    va_list measure;
    // The first vsnprintf uses up its argument list, so it works on a copy and args remains for
    // the second.
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format ? format : "", measure);
    va_end(measure);
    if (n <= 0)
    {
        target.Assign(0, "");
        return;
    }
    char* text = CString::AllocText(uint32_t(n));
    std::vsnprintf(text, size_t(n) + 1, format ? format : "", args);
    // Attached only now, so an argument may point into the target's old text, as in
    // s.Format("%s!", s.GetText()).
    target.Attach(text);
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatInto(*this, format, args);
    va_end(args);
}

CString FormatCString(const char* format, ...)
{
    CString result;
    va_list args;
    va_start(args, format);
    FormatInto(result, format, args);
    va_end(args);
    return result;
}

void CString::MakeUpper()
{
    for (char* p = MakeUnique(); p && *p; ++p)
        *p = UpperAscii(*p);
}

void CString::MakeLower()
{
    for (char* p = MakeUnique(); p && *p; ++p)
        *p = LowerAscii(*p);
}

bool TextEqualNoCase(const char* a, const char* b)
{
    return TextCompareNoCase(a, b) == 0;
}

// Comparing "a" with "AB" finds the first characters equal once folded, then returns 0 - 98 = -98.
// Through unsigned char, bytes from 128 up sort after ASCII.
int TextCompareNoCase(const char* a, const char* b)
{
    const char* x = a ? a : "";
    const char* y = b ? b : "";
    for (;; ++x, ++y)
    {
        const int cx = static_cast<unsigned char>(LowerAscii(*x));
        const int cy = static_cast<unsigned char>(LowerAscii(*y));
        if (cx != cy || cx == 0)
            return cx - cy;
    }
}

bool TextBeginsNoCase(const char* text, const char* prefix)
{
    const char* t = text ? text : "";
    // The text's terminator differs from every prefix byte still to match.
    for (const char* p = prefix ? prefix : ""; *p; ++p, ++t)
        if (LowerAscii(*t) != LowerAscii(*p))
            return false;
    return true;
}

// The block has no count byte, so it must not be given to Attach: Release would work on the
// address one before it.
char* StrDup(const char* text)
{
    if (!text)
        return nullptr;
    uint32_t length = TextLength(text);
    if (length > 0xFFFFFFFFu - 64u)
        TextTooLong();
    auto* copy = static_cast<char*>(MemAlloc(length + 1));
    std::memcpy(copy, text, size_t(length) + 1);
    return copy;
}
