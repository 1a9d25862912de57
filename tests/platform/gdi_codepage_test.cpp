// MultiByteToWideChar: UTF-8 and the thread's code page (Windows-1252).
#include "platform/gdi/gdi.h"
#include "platform/win32/win_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Converts the whole text (no terminating zero); empty with the error code
// in *error when the call fails.
std::u16string Convert(UINT codePage, const std::string& text, DWORD flags = 0, DWORD* error = nullptr)
{
    // The first of two calls: a null output of size 0 asks only for the number of units needed.
    int needed = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
    // The error is read straight after the call, before another one can replace it. On success the
    // value is set by hand, since a call that succeeds need not reset the last error.
    if (error)
        *error = needed == 0 ? GetLastError() : ERROR_SUCCESS;
    if (needed == 0)
        return {};
    std::u16string out(size_t(needed), u'\0');
    int made = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), out.data(), needed);
    EXPECT_EQ(made, needed) << "the needed size is the size made";
    return out;
}

// Input bytes and the UTF-16 units they must become.
struct CodePageCase
{
    std::string bytes;
    std::u16string units;
};

} // namespace

TEST(GdiCodePage, Utf8SequencesOfEveryLengthBecomeUtf16)
{
    const CodePageCase cases[] = {
        {"A", u"A"},
        {"\x7F", u"\x7F"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", {char16_t(0xD800), char16_t(0xDC00)}},
        {"\xF0\x9F\x98\x80", {char16_t(0xD83D), char16_t(0xDE00)}},
        {"\xF4\x8F\xBF\xBF", {char16_t(0xDBFF), char16_t(0xDFFF)}},
        {"a\xC3\xA9z\xE2\x82\xAC", u"a\u00E9z\u20AC"},
    };
    for (const CodePageCase& c : cases)
        EXPECT_EQ(Convert(CP_UTF8, c.bytes), c.units) << "bytes of length " << c.bytes.size();
}

TEST(GdiCodePage, MalformedUtf8BecomesOneReplacementPerBrokenPart)
{
    const char16_t r = 0xFFFD;
    // A valid but unfinished start counts as one broken part, so E2 82 gives one replacement. A
    // byte that cannot continue the sequence begins a new part: A0 may not follow ED, so ED A0 80
    // gives three. The literal before "A" is split because the hex escape would otherwise swallow
    // the letter.
    const CodePageCase cases[] = {
        {"\x80", {r}},                                // lone continuation byte
        {"\xBF\x80", {r, r}},
        {"\xC0\xAF", {r, r}},                         // overlong lead bytes never start a character
        {"\xC1\xBF", {r, r}},
        {"\xE0\x80\x80", {r, r, r}},                  // overlong three-byte form
        {"\xED\xA0\x80", {r, r, r}},                  // a surrogate written in UTF-8
        {"\xF4\x90\x80\x80", {r, r, r, r}},           // above U+10FFFF
        {"\xF5\x80", {r, r}},
        {"\xFF", {r}},
        {"\xE2\x82", {r}},                            // cut short at the end
        {"\xF0\x9F\x98", {r}},
        {"\xE2\x82" "A", {r, u'A'}},                  // cut short by a plain character
        {"a\xC3", {u'a', r}},
        {"\xC3\xC3\xA9", {r, char16_t(0xE9)}},        // a new lead byte ends the broken one
    };
    for (const CodePageCase& c : cases)
        EXPECT_EQ(Convert(CP_UTF8, c.bytes), c.units) << "bytes of length " << c.bytes.size();
}

TEST(GdiCodePage, StrictUtf8FailsOnMalformedInputOnly)
{
    DWORD error = 0;
    // Strict mode must not reject well-formed text, including characters beyond ASCII.
    EXPECT_EQ(Convert(CP_UTF8, "ok\xC3\xA9", MB_ERR_INVALID_CHARS, &error), u"ok\u00E9");
    EXPECT_EQ(error, ERROR_SUCCESS);
    for (const std::string bad : {"a\x80", "\xED\xA0\x80", "\xE2\x82", "\xC0\xAF"})
    {
        // One bad part fails the whole call; the valid "a" before a stray byte is not returned
        // either.
        EXPECT_EQ(Convert(CP_UTF8, bad, MB_ERR_INVALID_CHARS, &error), u"");
        EXPECT_EQ(error, ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST(GdiCodePage, ThreadCodePageIsWindows1252)
{
    const CodePageCase cases[] = {
        {"Az09", u"Az09"},
        {"\x80", u"\u20AC"},
        {"\x82\x8A\x9C\x9F", u"\u201A\u0160\u0153\u0178"},
        {"\x99", u"\u2122"},
        {"\xA0\xE9\xFF", u"\u00A0\u00E9\u00FF"},
        // The bytes Windows-1252 leaves undefined keep their value.
        {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
    };
    // All three identifiers must lead to the same table.
    for (UINT codePage : {CP_ACP, CP_THREAD_ACP, 1252u})
    {
        for (const CodePageCase& c : cases)
            EXPECT_EQ(Convert(codePage, c.bytes), c.units) << "code page " << codePage;
        // Even strictly: no byte of the code page is invalid.
        DWORD error = 0;
        EXPECT_EQ(Convert(codePage, "\x81\x90", MB_ERR_INVALID_CHARS, &error), u"\u0081\u0090");
        // The precomposed flag is accepted for this code page, whereas UTF-8 refuses it.
        EXPECT_EQ(Convert(codePage, "\xE9", MB_PRECOMPOSED, &error), u"\u00E9");
    }
}

TEST(GdiCodePage, MinusOneCountConvertsTheTerminatingZeroToo)
{
    const char* text = "h\xC3\xA9";
    // Three units: h, the two-byte é as one, and the terminating zero, which a count of -1
    // includes.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 3);
    // Filled with a marker so that the last element shows whether anything was written past the
    // zero.
    WCHAR out[4] = {u'x', u'x', u'x', u'x'};
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, out, 4), 3);
    EXPECT_EQ(out[0], u'h');
    EXPECT_EQ(out[1], char16_t(0xE9));
    EXPECT_EQ(out[2], u'\0');
    EXPECT_EQ(out[3], u'x');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80", -1, nullptr, 0), 2);
}

TEST(GdiCodePage, NeededSizeModeWritesNothing)
{
    // A four-byte character needs two units; the output pointer is not used.
    WCHAR untouched = u'#';
    // Size 0 selects the counting mode even with a real pointer. The five bytes are one four-byte
    // character and "!", so 2 + 1 = 3 units.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80!", 5, &untouched, 0), 3);
    EXPECT_EQ(untouched, u'#');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80!", 5, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 0), 3);
}

TEST(GdiCodePage, TooSmallOutputFailsWithoutWritingPastIt)
{
    for (UINT codePage : {CP_UTF8, CP_ACP})
    {
        std::vector<WCHAR> out(6, u'#');
        // Cleared so that an error left by an earlier call cannot satisfy the check below.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abcdef", 6, out.data(), 3), 0);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        // The function is told of 3 units while 6 exist, so the rest acts as a guard. The first
        // three are left unchecked because a failing call may have filled them.
        EXPECT_EQ(out[3], u'#');
        EXPECT_EQ(out[5], u'#');
    }
    // A surrogate pair that does not fit in full.
    WCHAR pair[2] = {u'#', u'#'};
    // The character needs two units and there is room for one.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, pair, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(pair[1], u'#');
}

TEST(GdiCodePage, BadArgumentsFailWithWindowsErrors)
{
    WCHAR out[8];
    struct Bad
    {
        UINT codePage;
        DWORD flags;
        const char* text;
        int count;
        WCHAR* out;
        int outSize;
        DWORD error;
    };
    // Each entry departs from a valid call in one respect, so its error can be traced to that
    // argument. Wrong flags have an error of their own; code pages this layer does not convert,
    // 437 and UTF-7, count as invalid parameters.
    const Bad cases[] = {
        {CP_UTF8, 0, nullptr, 3, out, 8, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, "abc", 0, out, 8, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, "abc", -2, out, 8, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, "abc", 3, out, -1, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, "abc", 3, nullptr, 8, ERROR_INVALID_PARAMETER},
        {CP_UTF8, MB_PRECOMPOSED, "abc", 3, out, 8, ERROR_INVALID_FLAGS},
        {CP_ACP, MB_PRECOMPOSED | MB_COMPOSITE, "abc", 3, out, 8, ERROR_INVALID_FLAGS},
        {CP_ACP, 0x100, "abc", 3, out, 8, ERROR_INVALID_FLAGS},
        {437, 0, "abc", 3, out, 8, ERROR_INVALID_PARAMETER},
        {CP_UTF7, 0, "abc", 3, out, 8, ERROR_INVALID_PARAMETER},
    };
    for (const Bad& c : cases)
    {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.text, c.count, c.out, c.outSize), 0);
        EXPECT_EQ(GetLastError(), c.error) << "code page " << c.codePage << " flags " << c.flags;
    }
    char same[8] = "abc";
    // Three units take 6 of the 8 bytes, so the call is refused for sharing input and output
    // memory and not for lack of room.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, same, 3, reinterpret_cast<WCHAR*>(same), 3), 0);
}
