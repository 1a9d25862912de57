/*
 * Turns numbers and template texts into finished strings. ExpandTextTemplate scans a template
 * once, asks a TEXT_PARAM provider about each closed placeholder and hands it the flags read from
 * the sign beside the dollar sign. Number providers pass those flags on to IntToText or
 * FloatToText, while string providers ignore them. CountText joins both halves: it builds an id
 * from the count, gets the wording from TranslateText and expands it with a one-value provider.
 * The fraction functions work apart from templates, on values in hundredths.
 */
#include "kernel/zp_text_params.h"

#include "kernel/zp_heap.h"
#include "kernel/zp_translate.h"

#include <cstring>

namespace {

const char* const kDefaultCountPrefix = "strPoints";

// Negation and absolute value in two's complement, so the lowest integer
// stays itself instead of overflowing.
int32_t ApplyIntFlags(int32_t value, int32_t flags)
{
    // Negation is tested first and hides the absolute value: with both flags set, -5 becomes 5 and
    // 5 becomes -5.
    bool negate = (flags & TEXT_FLAG_NEGATE) != 0 || ((flags & TEXT_FLAG_ABS) != 0 && value < 0);
    return negate ? int32_t(0u - uint32_t(value)) : value;
}

float ApplyFloatFlags(float value, int32_t flags)
{
    if (flags & TEXT_FLAG_NEGATE)
        return -value;
    if ((flags & TEXT_FLAG_ABS) && value < 0.0f)
        return -value;
    return value;
}

// Euclid's algorithm; a zero operand yields the other one, so Gcd(0, 100) is 100.
uint32_t Gcd(uint32_t a, uint32_t b)
{
    while (b)
    {
        uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

int32_t FlagsOfPrefix(char prefix)
{
    switch (prefix)
    {
    case '+':
        return TEXT_FLAG_SIGN;
    case '-':
        return TEXT_FLAG_SIGN | TEXT_FLAG_NEGATE;
    case '*':
        return TEXT_FLAG_ABS;
    default:
        // Not 0, which the caller uses as the flags of a placeholder without a prefix.
        return -1;
    }
}

} // namespace

void TEXT_PARAM_STRING::GetValue(CString& out, TextSlice name, int32_t)
{
    if (name.EqualNoCase(m_name.GetText()))
        out = m_value;
    else
        out = CString("");
}

void TEXT_PARAM_INT::GetValue(CString& out, TextSlice name, int32_t flags)
{
    if (name.EqualNoCase(m_name.GetText()))
        out = IntToText(m_value, flags);
    else
        out = CString("");
}

TEXT_PARAMS_ITEM::TEXT_PARAMS_ITEM(const char* name) : m_name(StrDup(name ? name : ""))
{
}

TEXT_PARAMS_ITEM::~TEXT_PARAMS_ITEM()
{
    MemFree(m_name);
}

void TEXT_PARAMS_INT_ITEM::GetValue(CString& out, TextSlice, int32_t flags)
{
    out = IntToText(m_value, flags);
}

void TEXT_PARAMS_FLOAT_ITEM::GetValue(CString& out, TextSlice, int32_t flags)
{
    out = FloatToText(m_value, flags);
}

void TEXT_PARAMS_STRING_ITEM::GetValue(CString& out, TextSlice, int32_t)
{
    out = m_value;
}

void TEXT_PARAMS::GetValue(CString& out, TextSlice name, int32_t flags)
{
    for (TEXT_PARAMS_ITEM* item = m_head; item; item = item->m_next)
    {
        if (name.EqualNoCase(item->m_name))
        {
            // The item does not check the name again, so it must be called only after this match.
            item->GetValue(out, name, flags);
            return;
        }
    }
    out = CString("");
}

void TEXT_PARAMS::Push(TEXT_PARAMS_ITEM* item)
{
    if (!item)
        return;
    item->m_next = m_head;
    m_head = item;
}

void TEXT_PARAMS::Clear()
{
    while (m_head)
    {
        TEXT_PARAMS_ITEM* item = m_head;
        m_head = item->m_next;
        delete item;
    }
}

void ExpandTextTemplate(CString& out, const CString& textTemplate, TEXT_PARAM* provider)
{
    const char* text = textTemplate.GetText();
    CString result("");
    // Everything before literalStart is already in result or replaced by an answer; the text from
    // there on is still to be copied.
    uint32_t literalStart = 0;
    bool open = false;
    uint32_t placeholderStart = 0;
    uint32_t nameStart = 0;
    int32_t flags = 0;
    uint32_t i = 0;
    for (; text[i]; ++i)
    {
        // A new opening while one is still open restarts the placeholder: in "$(a$(b)" the part
        // "$(a" stays literal and only b is asked for.
        if (text[i] == '(' && i > 0 && text[i - 1] == '$')
        {
            open = true;
            placeholderStart = i - 1;
            flags = 0;
            int32_t prefixFlags = i > 1 ? FlagsOfPrefix(text[i - 2]) : -1;
            // A prefix is never part of an earlier, already filled placeholder.
            if (prefixFlags >= 0 && i - 2 >= literalStart)
            {
                // The prefix belongs to the placeholder and disappears with it; the formatter
                // writes the sign instead. "$(a)-$(b)" with integers 5 and 3 gives "5", then "-3",
                // so "5-3".
                placeholderStart = i - 2;
                flags = prefixFlags;
            }
            nameStart = i + 1;
        }
        else if (text[i] == '(' && i > 1 && text[i - 2] == '$' && FlagsOfPrefix(text[i - 1]) >= 0 &&
                 i - 2 >= literalStart)
        {
            // The sign written after the dollar sign: "$+(name)" as "+$(name)".
            open = true;
            placeholderStart = i - 2;
            flags = FlagsOfPrefix(text[i - 1]);
            nameStart = i + 1;
        }
        else if (text[i] == ')' && open)
        {
            open = false;
            CString answer;
            if (provider)
                provider->GetValue(answer, TextSlice{text + nameStart, i - nameStart}, flags);
            // Without an answer literalStart stays put, so the placeholder, prefix included, is
            // copied later as ordinary text. An answer is appended as it is and never scanned for
            // placeholders of its own.
            if (answer.GetPointer())
            {
                result.Append(TextSlice{text + literalStart, placeholderStart - literalStart});
                result += answer;
                literalStart = i + 1;
            }
        }
    }
    // Copies the tail, including a placeholder that was never closed.
    result.Append(TextSlice{text + literalStart, i - literalStart});
    out = result;
}

CString IntToText(int32_t value, int32_t flags)
{
    return FormatCString((flags & TEXT_FLAG_SIGN) ? "%+d" : "%d", ApplyIntFlags(value, flags));
}

CString IntToString(int32_t value, int32_t flags)
{
    return IntToText(value, flags);
}

CString FloatToText(float value, int32_t flags)
{
    CString text = FormatCString((flags & TEXT_FLAG_SIGN) ? "%+#.2f" : "%#.2f", double(ApplyFloatFlags(value, flags)));
    char* chars = text.MakeUnique();
    // Infinities and NaN have no point, and a locale may write another separator; such texts are
    // returned unstripped.
    if (!chars || !std::strchr(chars, '.'))
        return text;
    uint32_t length = text.GetLength();
    // The point stops this loop, so zeros of the whole part survive: "2.50" becomes "2.5" and
    // "100.00" becomes "100".
    while (length > 0 && chars[length - 1] == '0')
        --length;
    if (length > 0 && chars[length - 1] == '.')
        --length;
    return CString(chars, chars + length);
}

HundredthsParts SplitHundredths(int32_t hundredths)
{
    uint32_t magnitude = hundredths < 0 ? 0u - uint32_t(hundredths) : uint32_t(hundredths);
    // The divisor of the full magnitude also divides the remainder, since it divides 100 too. For
    // -250 it is 50, giving whole -2, numerator -1 and denominator 2; for 300 it is 100, giving 3,
    // 0 and 1.
    int32_t g = hundredths == 0 ? 100 : int32_t(Gcd(magnitude, 100));
    HundredthsParts parts;
    parts.whole = hundredths / 100;
    parts.numerator = (hundredths % 100) / g;
    parts.denominator = 100 / g;
    return parts;
}

void FormatMixedFraction(CString& out, int32_t whole, int32_t numerator, int32_t denominator, bool showSign)
{
    if (denominator < 2 || numerator == 0)
    {
        out.Format(showSign ? "%+d" : "%d", whole);
        return;
    }
    // Magnitudes as unsigned: the lowest integer has no positive twin.
    unsigned num = numerator < 0 ? 0u - unsigned(numerator) : unsigned(numerator);
    unsigned den = unsigned(denominator);
    // The whole part carries the sign when there is one, so the numerator is printed as a
    // magnitude. With a whole part of 0 the sign would be lost, so it is written by hand: -50
    // hundredths prints a minus before 1 over 2.
    if (whole != 0)
        out.Format(showSign ? "%+d%c%c%u%c%u%c" : "%d%c%c%u%c%u%c", whole, 1, 3, num, 2, den, 5);
    else if (numerator < 0)
        out.Format("-%c%u%c%u%c", 3, num, 2, den, 5);
    else
        out.Format(showSign ? "+%c%u%c%u%c" : "%c%u%c%u%c", 3, num, 2, den, 5);
}

CString FractionToText(int32_t hundredths, int32_t flags)
{
    // The flags change the value before the split, so both parts get the same sign; only the sign
    // display is left for the formatter.
    HundredthsParts parts = SplitHundredths(ApplyIntFlags(hundredths, flags));
    CString text;
    FormatMixedFraction(text, parts.whole, parts.numerator, parts.denominator, (flags & TEXT_FLAG_SIGN) != 0);
    return text;
}

void CountText(CString& out, int32_t count, const char* keyPrefix)
{
    // Counts ending in 0 to 19 keep those two digits as their form, others use the last digit: 21
    // gives 1, 111 gives 11 and 125 gives 5.
    int32_t form = count % 100;
    if (form >= 20)
        form %= 10;
    CString key(keyPrefix ? keyPrefix : kDefaultCountPrefix);
    key += FormatCString("%d", form);
    // With no default given, a missing wording comes back as the key itself, which is then
    // expanded like any text.
    CString wording(TranslateText(key.GetText(), nullptr));
    TEXT_PARAM_INT countParam("count", count);
    ExpandTextTemplate(out, wording, &countParam);
}
