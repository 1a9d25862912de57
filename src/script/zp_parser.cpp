/*
 * Cuts script text, or a binary token stream, into tokens and converts them to strings, integers
 * and reals. SetText gives the range to read, NextToken picks the text or the stream reader by
 * mode, and GetToken adds a line mode that drops comments and line breaks while it counts lines;
 * the typed readers build on GetToken. They share the position, the current token's text and a
 * ring of recent token starts, which UngetToken steps back through and PushState and PopState save
 * and restore. In text mode the token text is a buffer the parser owns, in binary mode a pointer
 * into the stream. The text scanner stops on a NUL, so the text needs one at its end.
 */
#include "script/zp_parser.h"

#include "base/binary_io.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kInitialTokenCapacity = 256;
// Broken strings and comments keep this much of their text for messages.
constexpr uint32_t kBrokenTokenText = 32;
// Longer messages are cut to this size, the NUL included.
constexpr uint32_t kMessageSize = 1024;

// Source line of the internal check that PopState reports, as the system logs it.
constexpr int kPopStateCheckLine = 2293;

// GetTokenName reads entry id - 1, so the order here must follow the id values.
const char* const kTokenNames[45] = {
    "END_OF_DATA",     "INVALID_TOKEN", "UNKNOWN",          "SEPARATOR",       "COMMENT",
    "BLOCK_IN",        "BLOCK_OUT",     "NUMBER",           "STRING",          "FLOAT_NUMBER",
    "LABEL",           "OPEN_BRACKET",  "CLOSE_BRACKET",    "SQ_OPEN_BRACKET", "SQ_CLOSE_BRACKET",
    "EQUAL",           "BOOL_EQUAL",    "GREATER",          "GREATER_OR_EQUAL", "LESSER",
    "LESSER_OR_EQUAL", "NOT_EQUAL",     "MINUS",            "PLUS",            "MULTIPLY",
    "DIVIDE",          "POWER",         "MODUL",            "INC",             "DEC",
    "COMMA",           "DOT",           "AND",              "SRC_FILE_NAME",   "LINE_CODE",
    "LINEFEED",        "BOOL_AND",      "BOOL_OR",          "BOOL_NEG",        "INCADD",
    "DECADD",          "MULTIPLYEQ",    "DIVIDEEQ",         "FILE_INCLUDE",    "DEFINE",
};

// Rows marked preprocessorOnly are left out of a plain parser, where "#define" then scans as
// UNKNOWN unless a caller registers it.
struct StandardKeyword
{
    int32_t id;
    const char* word;
    const char* name;
    bool preprocessorOnly;
};

// ";" is registered but never looked up: the scanner reads it directly.
const StandardKeyword kStandardKeywords[] = {
    {SEPARATOR, ";", "SEPARATOR", false},
    {BLOCK_IN, "{", "BLOCK_IN", false},
    {BLOCK_OUT, "}", "BLOCK_OUT", false},
    {LABEL, ":", "LABEL", false},
    {OPEN_BRACKET, "(", "OPEN_BRACKET", false},
    {CLOSE_BRACKET, ")", "CLOSE_BRACKET", false},
    {SQ_OPEN_BRACKET, "[", "SQ_OPEN_BRACKET", false},
    {SQ_CLOSE_BRACKET, "]", "SQ_CLOSE_BRACKET", false},
    {EQUAL, "=", "EQUAL", false},
    {BOOL_EQUAL, "==", "BOOL_EQUAL", false},
    {GREATER, ">", "GREATER", false},
    {GREATER_OR_EQUAL, ">=", "GREATER_OR_EQUAL", false},
    {LESSER, "<", "LESSER", false},
    {LESSER_OR_EQUAL, "<=", "LESSER_OR_EQUAL", false},
    {NOT_EQUAL, "!=", "NOT_EQUAL", false},
    {MINUS, "-", "MINUS", false},
    {PLUS, "+", "PLUS", false},
    {MULTIPLY, "*", "MULTIPLY", false},
    {DIVIDE, "/", "DIVIDE", false},
    {POWER, "^", "POWER", false},
    {MODUL, "%", "MODUL", false},
    {INC, "++", "INC", false},
    {DEC, "--", "DEC", false},
    {COMMA, ",", "COMMA", false},
    {DOT, ".", "DOT", false},
    {AND, "&", "AND", false},
    {SRC_FILE_NAME, "#file", "SRC_FILE_NAME", true},
    {BOOL_AND, "&&", "BOOL_AND", false},
    {BOOL_OR, "||", "BOOL_OR", false},
    {BOOL_NEG, "!", "BOOL_NEG", false},
    {INCADD, "+=", "INCADD", false},
    {DECADD, "-=", "DECADD", false},
    {MULTIPLYEQ, "*=", "MULTIPLYEQ", false},
    {DIVIDEEQ, "/=", "DIVIDEEQ", false},
    {FILE_INCLUDE, "#include", "FILE_INCLUDE", true},
    {DEFINE, "#define", "DEFINE", true},
    {RAWDATA, "@", "RAWDATA", true},
    {IFNDEF, "#ifndef", "IFNDEF", true},
    {ENDIF, "#endif", "ENDIF", true},
};

// How the word cutter treats a byte (by its unsigned value).
enum CutClass : uint8_t
{
    CUT_WORD,     // continues the word
    CUT_STOP,     // ends the word before it (blanks, controls, ";")
    CUT_SINGLE,   // a one-byte word of its own
    CUT_EQ_PAIR,  // > < * = ! / : two bytes before "="
    CUT_AMP,      // & : two bytes before "&"
    CUT_PLUS,     // + : two bytes before "=" or "+"
    CUT_MINUS,    // - : two bytes before "=" or "-"
    CUT_POINT,    // . : a word of its own at the start, else continues
    // Continues the word and counts as the digit that a closing f needs before it.
    CUT_DIGIT,
    CUT_F,        // f may end a number-like word after it
};

// Bytes above 0x7F come out as CUT_WORD: in front of a token the skip table drops them, but inside
// a word they belong to it.
constexpr CutClass ClassOf(unsigned c)
{
    if (c <= 0x20 || c == ';')
        return CUT_STOP;
    if (c >= '0' && c <= '9')
        return CUT_DIGIT;
    switch (c)
    {
    case '{': case '}': case ':': case '(': case ')': case '[': case ']': case '^': case '%': case ',': case '"':
        return CUT_SINGLE;
    case '>': case '<': case '*': case '=': case '!': case '/':
        return CUT_EQ_PAIR;
    case '&':
        return CUT_AMP;
    case '+':
        return CUT_PLUS;
    case '-':
        return CUT_MINUS;
    case '.':
        return CUT_POINT;
    case 'f':
        return CUT_F;
    default:
        return CUT_WORD;
    }
}

// One lookup per byte: how the word cutter treats it, whether it is skipped
// in front of a token, and its ASCII lower case for the keyword hash.
struct ScanTables
{
    CutClass cut[256];
    // Blanks, controls and every byte above 0x7F (a byte-order mark too), but
    // not NUL, CR and LF.
    bool skip[256];
    unsigned char lower[256];
    constexpr ScanTables() : cut(), skip(), lower()
    {
        for (unsigned c = 0; c < 256; ++c)
        {
            cut[c] = ClassOf(c);
            // As signed values the bytes 0x80 to 0xFF are negative, so one comparison covers them
            // together with blanks and controls. NUL, CR and LF are left out because ScanToken
            // must see them as the end or as a line break.
            skip[c] = static_cast<signed char>(c) <= 32 && c != 0 && c != '\r' && c != '\n';
            lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    }
};

constexpr ScanTables kScan;

inline CutClass Cut(char c)
{
    return kScan.cut[static_cast<unsigned char>(c)];
}

// One step of ElfHashNoCase; bytes count as signed, as that hash reads them.
inline uint32_t HashStep(uint32_t h, char c)
{
    // This must stay in step with ElfHashNoCase: AddKeyword stores that hash and ScanWord compares
    // it with the one built here, so a difference would make keywords unfindable.
    h = (h << 4) + static_cast<uint32_t>(int32_t(static_cast<signed char>(kScan.lower[static_cast<unsigned char>(c)])));
    uint32_t g = h & 0xF0000000u;
    if (g)
    {
        // The top four bits are folded into bits 4 to 7 and then cleared, so the next shift by 4
        // pushes no set bit out of the word.
        h ^= g >> 24;
        h ^= g;
    }
    return h;
}

// The hash's low bits follow the last bytes of a word only, so short
// keywords crowd a few buckets; a multiplicative mix spreads them.
inline uint32_t KeywordBucketOf(uint32_t hash)
{
    static_assert(std::has_single_bit(PARSER_KEYWORD_BUCKETS));
    // Keeps just as many top bits as the bucket count needs: 64 buckets would give a shift of 26
    // and an index from 0 to 63. This works only for a power of two, hence the assertion.
    constexpr int kShift = 32 - std::countr_zero(PARSER_KEYWORD_BUCKETS);
    return (hash * 0x9E3779B1u) >> kShift;
}

struct CutResult
{
    // At least 1, so each ScanWord call moves the position forward.
    uint32_t length;
    uint32_t hash;  // ElfHashNoCase of the word
};

// The word that starts at text (its first byte is above 0x20), cut and
// hashed in one pass.
CutResult CutWord(const char* text)
{
    const char first = text[0];
    uint32_t length = 0;
    switch (Cut(first))
    {
    case CUT_SINGLE:
    // A word never goes on after a leading point: ".5" gives "." and then "5".
    case CUT_POINT:
        length = 1;
        break;
    case CUT_EQ_PAIR:
        // Looking one byte ahead stays within the text, since after the last character text[1] is
        // the closing NUL, which matches nothing.
        length = text[1] == '=' ? 2 : 1;
        break;
    case CUT_AMP:
        length = text[1] == '&' ? 2 : 1;
        break;
    case CUT_PLUS:
        length = text[1] == '=' || text[1] == '+' ? 2 : 1;
        break;
    case CUT_MINUS:
        length = text[1] == '=' || text[1] == '-' ? 2 : 1;
        break;
    default:
        break;
    }
    if (length)
    {
        // The operator's hash is built from its one or two bytes here, because the loop below that
        // hashes longer words is not reached.
        uint32_t h = HashStep(0, first);
        return {length, length == 2 ? HashStep(h, text[1]) : h};
    }
    // These two marks record whether a point and a digit have been seen, which decides if an "f"
    // closes the word.
    bool pointMark = false;
    bool digitMark = Cut(first) == CUT_DIGIT;
    uint32_t h = HashStep(0, first);
    for (uint32_t i = 1;; ++i)
    {
        const char c = text[i];
        switch (Cut(c))
        {
        case CUT_WORD:
            break;
        case CUT_DIGIT:
            digitMark = true;
            break;
        case CUT_POINT:
            pointMark = true;
            digitMark = true;
            break;
        case CUT_F:
            // In "1.5f" the point sets both marks, so the "f" at index 3 ends the word with length
            // 4 and "1.5fx" leaves "x" for the next token. In "12f" no point was seen and the "f"
            // is an ordinary letter.
            if (i >= 2 && pointMark && digitMark)
                return {i + 1, HashStep(h, c)};
            break;
        default:
            // The byte that ends the word is not consumed, so "a+b" gives three words. NUL is a
            // CUT_STOP, which ends the loop at the end of the text.
            return {i, h};
        }
        h = HashStep(h, c);
    }
}

// ASCII letters only, whatever the C locale says.
bool EqualNoCase(const char* a, const char* b)
{
    return TextEqualNoCase(a, b);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "12" and "0x1F" give NUMBER, "1.5" gives FLOAT_NUMBER and "12ab" gives UNKNOWN. A sign is not
// part of the word here: the cutter returns "-" on its own, and GetInt and GetFloat join the two.
int32_t ClassifyNumber(const char* word)
{
    if (word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
    {
        const char* p = word + 2;
        while (IsHexDigit(*p))
            ++p;
        if (!*p)
            return NUMBER;
    }
    const char* p = word;
    while (IsDigit(*p))
        ++p;
    if (!*p)
        return NUMBER;
    if (word[0] == '.')
        return UNKNOWN;
    for (p = word; *p; ++p)
        if (!IsDigit(*p) && *p != '.')
            return UNKNOWN;
    return FLOAT_NUMBER;
}

// A decimal mantissa (digits, at most one point after the first digit)
// followed by "e" or "E", from word to end; the exponent's sign and digits
// may follow at end.
const char* MantissaEnd(const char* word, const char* end)
{
    const char* p = word;
    if (p == end || !IsDigit(*p))
        return nullptr;
    while (p != end && IsDigit(*p))
        ++p;
    if (p != end && *p == '.')
        for (++p; p != end && IsDigit(*p);)
            ++p;
    // The result points just past the "e", or is null without one. ScanWord compares it with the
    // end of the cut word to learn that the "e" was the word's last byte.
    return p != end && (*p == 'e' || *p == 'E') ? p + 1 : nullptr;
}

// Whether a whole word is a decimal number with an exponent.
bool IsExponentNumber(const char* word)
{
    const char* end = word + std::strlen(word);
    const char* p = MantissaEnd(word, end);
    if (!p)
        return false;
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    // "1e" and "1e+" have no exponent digits and are not numbers.
    if (p == end)
        return false;
    for (; p != end; ++p)
        if (!IsDigit(*p))
            return false;
    return true;
}

// The C library's "%x" reading: optional sign, optional 0x, hex digits; the
// value wraps at 32 bits.
int32_t ReadHex(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    uint32_t value = 0;
    for (; IsHexDigit(*p); ++p)
    {
        char c = *p;
        // Setting bit 0x20 maps "A" to "F" onto "a" to "f", so "F" gives 102 - 97 + 10 = 15.
        uint32_t digit = IsDigit(c) ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
        value = value * 16 + digit;
    }
    // The negation is done unsigned, where wrapping is defined; "0xFFFFFFFF" reads as -1.
    return int32_t(negative ? 0u - value : value);
}

// The C library's integer conversion, saturated at the 32-bit limits.
int64_t ReadDecimal(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    for (; IsDigit(*p); ++p)
        if (value <= 0x80000000LL)
            value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

// Kept apart from ReadDecimal so that a sign can be applied first. "-2147483648" is read as
// 2147483648, negated and then fits; clamping before the negation would give -2147483647.
int32_t Saturate(int64_t value)
{
    if (value > 0x7FFFFFFFLL)
        return 0x7FFFFFFF;
    if (value < -0x80000000LL)
        return int32_t(-0x7FFFFFFF - 1);
    return int32_t(value);
}

bool IsHexText(const char* text)
{
    // The test of text[0] comes first so that an empty text is not read past its NUL.
    return text[0] && (text[1] == 'x' || text[1] == 'X');
}

// The words of the directives that change what the preprocessor writes.
const char* const kDirectiveWords[] = {"#include", "#define", "#ifndef", "#endif"};

bool IsStandardDirectiveWord(const char* word)
{
    for (const char* directive : kDirectiveWords)
        if (EqualNoCase(directive, word))
            return true;
    return false;
}

void LogMessage(bool error, const CString& fileName, int32_t line, const char* format, va_list args)
{
    char message[kMessageSize];
    // snprintf returns the length the whole prefix would have had, so a long file name can make
    // used larger than the buffer. The size check below then skips the message body instead of
    // writing past the end.
    int used = std::snprintf(message, sizeof message, "%s(%d) : ", fileName.GetText(), line);
    if (used < 0)
        used = 0;
    if (size_t(used) < sizeof message)
        std::vsnprintf(message + used, sizeof message - size_t(used), format, args);
    if (error)
        LogError("%s", message);
    else
        LogWarning("%s", message);
}
} // namespace

const char* GetTokenName(int32_t id)
{
    // Ids outside the table give null, which callers must allow for.
    return id >= 1 && id <= 45 ? kTokenNames[id - 1] : nullptr;
}

// ---------------------------------------------------------------------------
// Construction and keywords

ZP_PARSER::ZP_PARSER(bool preprocessor) : m_preprocessor(preprocessor ? 1 : 0), m_fileName("<unspecified>")
{
    // The standard words go in first, and since the first registration wins, a later AddKeyword of
    // the same word cannot give it another id.
    AddStandardKeywords();
    m_macros.Clear();
}

ZP_PARSER::~ZP_PARSER()
{
    m_macros.Clear();
    Reset();
    // States still on the stack own the buffers PushState handed to them. The token text of a
    // binary state points into its stream and must not be freed.
    for (const SavedState& saved : m_savedStates)
        if (!saved.binaryMode)
            MemFree(saved.tokenText);
    m_savedStates.RemoveAll();
}

// The standard keywords go too, so they must be added again before the parser recognises them. The
// text and the position stay.
void ZP_PARSER::Reset()
{
    FreeTokenText();
    m_keywords.RemoveAll();
    for (auto& bucket : m_buckets)
        bucket.RemoveAll();
    m_otherDirectiveWords = 0;
    ClearHistory();
}

void ZP_PARSER::AddStandardKeywords()
{
    for (const StandardKeyword& k : kStandardKeywords)
        if (m_preprocessor || !k.preprocessorOnly)
            AddKeyword(k.id, k.word, k.name);
}

void ZP_PARSER::AddKeyword(int32_t id, const char* word, const char* tokenName)
{
    if (!word)
        return;
    uint32_t hash = ElfHashNoCase(word);
    CDynamicArray<KeywordSlot>& bucket = m_buckets[KeywordBucketOf(hash)];
    // A word already present in another case is ignored; the hash comparison spares most of the
    // text comparisons.
    for (const KeywordSlot& slot : bucket)
        if (slot.hash == hash && EqualNoCase(slot.word, word))
            return;
    if (!m_keywords.IsGrowable())
        m_keywords.Reserve(64);
    m_keywords.Add({id, word, tokenName, hash});
    // Records that a directive id can now be reached through a word that is not in
    // kDirectiveWords.
    if (IsDirectiveId(id) && !IsStandardDirectiveWord(word))
        m_otherDirectiveWords = 1;
    if (!bucket.IsGrowable())
        bucket.Reserve(4);
    // The slot stores the index of the entry added last, so m_keywords.Add has to come first.
    bucket.Add(KeywordSlot{hash, int32_t(m_keywords.GetCount() - 1), id, word});
}

// A word is registered once ignoring case (the first registration wins), so
// its bucket yields the entry a search in registration order would.
int32_t ZP_PARSER::FindKeyword(const char* word) const
{
    if (!word)
        return -1;
    uint32_t hash = ElfHashNoCase(word);
    for (const KeywordSlot& slot : m_buckets[KeywordBucketOf(hash)])
        if (slot.hash == hash && EqualNoCase(slot.word, word))
            return slot.index;
    return -1;
}

// ScanQuoted knows no escapes, so a text with a double quote inside is wrapped in single quotes:
// say "hi" becomes 'say "hi"'. A null text gives an empty pair of double quotes.
std::string ZP_PARSER::Quoted(const char* text)
{
    const char* body = text ? text : "";
    const char quote = std::strchr(body, '"') ? '\'' : '"';
    return quote + std::string(body) + quote;
}

bool ZP_PARSER::IsDirectiveId(int32_t id)
{
    return id == FILE_INCLUDE || id == DEFINE || id == IFNDEF || id == ENDIF;
}

// ---------------------------------------------------------------------------
// Text, modes, token text

void ZP_PARSER::SetText(const char* text, int32_t length, const CString& fileName)
{
    // The parser keeps the pointer and copies nothing, so the text must outlive its use here. A
    // negative length means the text is measured up to its NUL.
    m_start = text;
    m_position = text;
    if (!text)
        m_end = nullptr;
    else if (length < 0)
        m_end = text + std::strlen(text);
    else
        m_end = text + length;
    // The recorded offsets count from the old start and would point to arbitrary places in the new
    // text.
    ClearHistory();
    m_nulWarnings = 0;
    m_messages = 0;
    m_lineNumber = 1;
    m_fileName = fileName.IsEmpty() ? CString("<unspecified>") : fileName;
    // A stream's token text points into the stream that is being replaced.
    if (m_binaryMode)
    {
        m_tokenText = nullptr;
        m_tokenLength = 0;
    }
}

void ZP_PARSER::SetBinaryMode(bool binary)
{
    uint8_t mode = binary ? 1 : 0;
    if (mode == m_binaryMode)
        return;
    // The buffer has to go before the mode changes, because FreeTokenText asks m_binaryMode
    // whether it owns the text. In the other order a heap buffer would leak or a pointer into the
    // stream would be freed.
    FreeTokenText();
    m_binaryMode = mode;
}

void ZP_PARSER::FreeTokenText()
{
    if (!m_binaryMode)
        MemFree(m_tokenText);
    m_tokenText = nullptr;
    m_tokenLength = 0;
    m_tokenCapacity = 0;
}

void ZP_PARSER::GrowTokenText(uint32_t length)
{
    // The first buffer has at least 256 bytes, later ones exactly what the token needs: after a
    // 5-byte token a 300-byte one gets 301.
    uint32_t capacity = m_tokenCapacity ? length + 1 : kInitialTokenCapacity;
    if (capacity < length + 1)
        capacity = length + 1;
    // The old contents are dropped rather than copied, since SetTokenText overwrites them at once.
    // Its text argument must therefore not point into this buffer.
    MemFree(m_tokenText);
    m_tokenText = static_cast<char*>(MemAlloc(capacity));
    m_tokenCapacity = capacity;
}

void ZP_PARSER::SetTokenText(const char* text, uint32_t length)
{
    if (!m_tokenText || length + 1 > m_tokenCapacity) [[unlikely]]
        GrowTokenText(length);
    char* to = m_tokenText;
    if (length < 16)
    {
        // Most tokens are a few bytes: fixed-size moves that never read past
        // the token, rather than a call to memcpy.
        uint32_t done = 0;
        // Each set bit of the length stands for one move. A length of 13 is 8 + 4 + 1, so bytes 0
        // to 7, 8 to 11 and 12 are copied.
        if (length & 8)
        {
            std::memcpy(to, text, 8);
            done = 8;
        }
        if (length & 4)
        {
            std::memcpy(to + done, text + done, 4);
            done += 4;
        }
        if (length & 2)
        {
            std::memcpy(to + done, text + done, 2);
            done += 2;
        }
        if (length & 1)
            to[done] = text[done];
    }
    else
        std::memcpy(to, text, length);
    to[length] = 0;
    m_tokenLength = length;
}

void ZP_PARSER::SetPosition(const char* position)
{
    if (!m_start)
        return;
    // A position outside the text is moved to its nearer end, and the history is cleared so that
    // UngetToken cannot step back across the jump.
    if (position < m_start)
        position = m_start;
    if (position > m_end)
        position = m_end;
    m_position = position;
    ClearHistory();
}

// The history is a ring: m_historyHead is the oldest entry.
void ZP_PARSER::RecordTokenStart(const char* at)
{
    uint32_t offset = uint32_t(at - m_start);
    if (m_historyCount < PARSER_HISTORY_SIZE)
    {
        // Masking replaces the modulo, which requires PARSER_HISTORY_SIZE to be a power of two.
        m_history[(m_historyHead + m_historyCount++) & (PARSER_HISTORY_SIZE - 1)] = offset;
        return;
    }
    // A full ring overwrites its oldest entry and moves the head on, so UngetToken can go back at
    // most PARSER_HISTORY_SIZE tokens.
    m_history[m_historyHead] = offset;
    m_historyHead = (m_historyHead + 1) & (PARSER_HISTORY_SIZE - 1);
}

const char* ZP_PARSER::LastTokenStart() const
{
    // Without history the current position stands in, so callers get a usable pointer.
    if (!m_historyCount)
        return m_position;
    return m_start + m_history[(m_historyHead + m_historyCount - 1) & (PARSER_HISTORY_SIZE - 1)];
}

void ZP_PARSER::ClearHistory()
{
    m_historyCount = 0;
    m_historyHead = 0;
}

// ---------------------------------------------------------------------------
// Scanning

// A NUL byte before the text's end reads as a blank: a file with one must not
// end there without a word, dropping everything after it.
bool ZP_PARSER::IsInnerNul(const char* at)
{
    // The NUL at m_end is the real end of the text; only one in front of it counts as a blank.
    if (*at || at >= m_end)
        return false;
    // The preprocessor counts and reports those it blanks in its output.
    if (m_quiet)
        return true;
    ++m_readFaults;
    ++m_nulWarnings;
    // The first PARSER_NUL_WARNINGS bytes are reported one by one, the next gives a closing line,
    // and later ones are only counted until SetText resets the count.
    if (m_nulWarnings <= PARSER_NUL_WARNINGS)
        Warning("NUL byte skipped");
    else if (m_nulWarnings == PARSER_NUL_WARNINGS + 1)
        Warning("more NUL bytes follow; each is skipped");
    return true;
}

int32_t ZP_PARSER::ScanToken()
{
    if (!m_position || !m_start)
        return TOKEN_END;
    m_lineCount = 0;
    const char* p = m_position;
    for (;; ++p)
    {
        while (kScan.skip[static_cast<unsigned char>(*p)])
            ++p;
        if (!IsInnerNul(p))
            break;
    }
    // Recorded after the blanks are passed, so UngetToken returns to the token itself. The end is
    // recorded too, which lets a caller unget it.
    RecordTokenStart(p);

    switch (*p)
    {
    case 0:
        // The position stays on the NUL, so further calls keep returning TOKEN_END.
        m_position = p;
        SetTokenText("", 0);
        return TOKEN_END;
    case '\n':
        // LF CR, like CR LF below, is one line break; taking the two bytes apart would count the
        // line twice.
        m_position = p + (p[1] == '\r' ? 2 : 1);
        SetTokenText("", 0);
        return LINEFEED;
    case '\r':
        m_position = p + (p[1] == '\n' ? 2 : 1);
        SetTokenText("", 0);
        return LINEFEED;
    case '"':
    case '\'':
        return ScanQuoted(p, *p);
    case ';':
        m_position = p + 1;
        SetTokenText(";", 1);
        return SEPARATOR;
    case '/':
        if (p[1] == '/')
            return ScanLineComment(p);
        if (p[1] == '*')
            return ScanBlockComment(p);
        // Slash and quote together give a lone quote character as the token, so no string is
        // started there.
        if (p[1] == '"')
        {
            m_position = p + 2;
            SetTokenText("\"", 1);
            return UNKNOWN;
        }
        return ScanWord(p, UNKNOWN);
    case '@':
        if (m_preprocessor)
            return ScanRawData(p);
        return ScanWord(p, UNKNOWN);
    case '$':
        // The id passed on is the fallback if the word is not a keyword; as it is not UNKNOWN, the
        // word is not tested for being a number.
        return ScanWord(p, TOKEN_DOLLAR_WORD);
    default:
        return ScanWord(p, UNKNOWN);
    }
}

// The token text of a string or comment that had NUL bytes inside: each
// reads as a blank there too.
void ZP_PARSER::SetTokenTextBlankingNuls(const char* text, uint32_t length, bool hadNul)
{
    SetTokenText(text, length);
    if (!hadNul)
        return;
    // Only the parser's copy is changed, never the source text.
    for (uint32_t i = 0; i < length; ++i)
        if (!m_tokenText[i])
            m_tokenText[i] = ' ';
}

// Stops at either closer or at the real end, and the caller tells the two apart by whether *q is
// NUL. A caller with a single closer passes it twice.
const char* ZP_PARSER::FindStop(const char* q, char stop, char otherStop, bool& hadNul)
{
    for (;; ++q)
    {
        while (*q && *q != stop && *q != otherStop)
            ++q;
        if (!IsInnerNul(q))
            return q;
        hadNul = true;
    }
}

bool ZP_PARSER::EndDelimited(const char* body, const char* q, bool hadNul, uint32_t closerLength,
                             const char* unterminated)
{
    uint32_t length = uint32_t(q - body);
    // A NUL here means the closer never came. The position goes to the end, so the next scan
    // returns TOKEN_END and the warning appears once.
    if (!*q)
    {
        SetTokenTextBlankingNuls(body, length < kBrokenTokenText ? length : kBrokenTokenText, hadNul);
        m_position = q;
        ScanWarning("%s", unterminated);
        return false;
    }
    SetTokenTextBlankingNuls(body, length, hadNul);
    m_position = q + closerLength;
    return true;
}

int32_t ZP_PARSER::ScanLineComment(const char* at)
{
    const char* body = at + 2;
    bool hadNul = false;
    // The line break stays unread, so the next token is a LINEFEED and line mode counts it.
    const char* q = FindStop(body, '\r', '\n', hadNul);
    SetTokenTextBlankingNuls(body, uint32_t(q - body), hadNul);
    m_position = q;
    return COMMENT;
}

int32_t ZP_PARSER::ScanQuoted(const char* at, char quote)
{
    const char* body = at + 1;
    bool hadNul = false;
    // Line breaks and the other kind of quote are ordinary contents; the first quote equal to the
    // opening one closes the string.
    const char* q = FindStop(body, quote, quote, hadNul);
    return EndDelimited(body, q, hadNul, 1, "unterminated string") ? STRING : INVALID_TOKEN;
}

int32_t ZP_PARSER::ScanBlockComment(const char* at)
{
    const char* body = at + 2;
    const char* q = body;
    int32_t lines = 0;
    bool hadNul = false;
    for (;; ++q)
    {
        if (!*q)
        {
            if (!IsInnerNul(q))
                break;
            hadNul = true;
            continue;
        }
        if (q[0] == '*' && q[1] == '/')
            break;
        if (*q == '\n' || *q == '\r')
        {
            ++lines;
            // CR LF and LF CR are one line break.
            if ((q[1] == '\n' || q[1] == '\r') && q[1] != q[0])
                ++q;
        }
    }
    // GetToken adds these lines to m_lineNumber, since the breaks inside a comment never appear as
    // LINEFEED tokens.
    m_lineCount = lines;
    return EndDelimited(body, q, hadNul, 2, "unterminated comment") ? COMMENT : END_OF_DATA;
}

// Returns END_OF_DATA for the broken token; the call after it finds the closing NUL and returns
// TOKEN_END.
int32_t ZP_PARSER::DropToEnd()
{
    SetTokenText("", 0);
    m_position = m_end;
    return END_OF_DATA;
}

int32_t ZP_PARSER::ScanRawData(const char* at)
{
    // "@", one blank, a u32 length, the bytes.
    if (at[1] != ' ')
    {
        ScanWarning("raw data block without a blank after '@'");
        return DropToEnd();
    }
    const char* lengthAt = at + 2;
    uint32_t length = 0;
    // The pointers are compared first because a negative distance cast to size_t would become a
    // huge size.
    if (m_end < lengthAt || !BinaryReader(lengthAt, size_t(m_end - lengthAt)).ReadU32(length))
    {
        // The length itself is cut off.
        ScanWarning("raw data block without its length");
        return DropToEnd();
    }
    const char* data = lengthAt + 4;
    uint32_t remaining = uint32_t(m_end - data);
    // The block is cut to what is left before the limit is checked, so the limit applies to the
    // bytes that would really be copied.
    if (length > remaining)
    {
        ScanWarning("raw data block of %u bytes cut to the %u bytes left", length, remaining);
        length = remaining;
    }
    if (length > PARSER_MAX_RAW_DATA)
    {
        ScanWarning("raw data block of %u bytes is too long", length);
        return DropToEnd();
    }
    // The bytes may include NULs, so m_tokenLength, not strlen, gives the size.
    SetTokenText(data, length);
    m_position = data + length;
    return RAWDATA;
}

int32_t ZP_PARSER::ScanWord(const char* at, int32_t id)
{
    CutResult word = CutWord(at);
    // "1e-3": the sign and the digits after the "e" belong to the number.
    if (m_exponentNumbers && id == UNKNOWN && (at[word.length] == '+' || at[word.length] == '-') &&
        IsDigit(at[word.length + 1]) && MantissaEnd(at, at + word.length) == at + word.length)
    {
        // CutWord stops "1e-3" at the sign and returns "1e". The sign and the digits are added to
        // the length and to the hash together, so the keyword lookup below sees the hash of the
        // whole word. In "1e-x" no digit follows the sign and "1e" stays alone.
        word.hash = HashStep(word.hash, at[word.length]);
        for (++word.length; IsDigit(at[word.length]); ++word.length)
            word.hash = HashStep(word.hash, at[word.length]);
    }
    SetTokenText(at, word.length);
    m_position = at + word.length;

    // Keywords come before the fallback id and the number test, so a registered word wins over
    // both.
    for (const KeywordSlot& slot : m_buckets[KeywordBucketOf(word.hash)])
        if (slot.hash == word.hash && EqualNoCase(slot.word, m_tokenText))
            return slot.id;
    if (id != UNKNOWN)
        return id;
    id = ClassifyNumber(m_tokenText);
    // "1e3" and "1e-3" hold a letter and fail ClassifyNumber, so they become numbers only when
    // exponents are enabled.
    if (id == UNKNOWN && m_exponentNumbers && IsExponentNumber(m_tokenText))
        return FLOAT_NUMBER;
    return id;
}

int32_t ZP_PARSER::StopBinary(const char* at)
{
    ScanWarning("binary token stream cut at byte %u", uint32_t(at - m_start));
    // Reads as no text from here on, so the cut is reported once.
    m_position = nullptr;
    return END_OF_DATA;
}

int32_t ZP_PARSER::ReadBinaryToken()
{
    if (!m_position || !m_start)
        return TOKEN_END;
    m_lineCount = 0;
    const char* p = m_position;
    RecordTokenStart(p);
    BinaryReader stream(p, size_t(m_end - p));
    uint32_t raw = 0;
    // A stream must end with the id 0.
    if (!stream.ReadU32(raw))
        return StopBinary(p);
    const int32_t id = int32_t(raw);
    switch (id)
    {
    case TOKEN_END:
        // Stays on the end mark, as the text scanner stays on the NUL.
        m_tokenText = nullptr;
        m_tokenLength = 0;
        return TOKEN_END;
    case NUMBER:
        if (!stream.ReadI32(m_binaryInt))
            return StopBinary(p);
        break;
    case FLOAT_NUMBER:
    {
        uint32_t bits = 0;
        if (!stream.ReadU32(bits))
            return StopBinary(p);
        // Copying the bits reinterprets them as a float; an assignment would convert the integer's
        // value instead.
        std::memcpy(&m_binaryFloat, &bits, sizeof bits);
        break;
    }
    case STRING:
    case RAWDATA:
    {
        uint32_t length = 0;
        uint8_t nul = 1;
        // A length that cannot be read leaves bytes null, and nul starts at 1, so a missing
        // closing byte cannot pass for a NUL.
        const unsigned char* bytes = stream.ReadU32(length) ? stream.ReadSpan(length) : nullptr;
        // The bytes and the NUL that readers rely on must both be there.
        if (!bytes || !stream.ReadU8(nul) || nul != 0)
            return StopBinary(p);
        // The text is used in place, without a copy, so it lives only as long as the stream;
        // FreeTokenText leaves it alone in binary mode.
        m_tokenText = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        m_tokenLength = length;
        break;
    }
    default:
        // The other ids carry no data after them.
        break;
    }
    m_position = p + stream.GetPosition();
    return id;
}

// Every scan warning reports a token the end of the text cut off.
void ZP_PARSER::ScanWarning(const char* format, ...)
{
    // Quiet mode drops the count as well as the message. The message goes straight to LogMessage,
    // so PARSER_MESSAGE_LIMIT does not apply to it.
    if (m_quiet)
        return;
    ++m_readFaults;
    va_list args;
    va_start(args, format);
    LogMessage(false, m_fileName, m_lineNumber, format, args);
    va_end(args);
}

int32_t ZP_PARSER::NextToken()
{
    int32_t id = m_binaryMode ? ReadBinaryToken() : ScanToken();
    m_lastToken = id;
    return id;
}

// Outside line mode comments and line breaks are returned like other tokens. In line mode
// m_lineCount ends as the number of lines passed before the token: a line break followed by a
// comment with one break inside gives 2.
int32_t ZP_PARSER::GetToken()
{
    if (!m_lineMode)
        return NextToken();
    int32_t skipped = 0;
    for (;;)
    {
        int32_t id = NextToken();
        if (id == COMMENT)
        {
            skipped += m_lineCount;
            m_lineNumber += m_lineCount;
            continue;
        }
        if (id == LINEFEED)
        {
            ++skipped;
            ++m_lineNumber;
            continue;
        }
        if (id == LINE_CODE)
            continue;
        m_lineCount = skipped;
        return id;
    }
}

// Only the position moves back; the token text, m_lastToken and m_lineNumber stay. In line mode
// the newest start is that of the returned token itself, so the line breaks before it are not
// counted again.
bool ZP_PARSER::UngetToken()
{
    if (!m_historyCount || !m_start)
        return false;
    m_position = LastTokenStart();
    --m_historyCount;
    return true;
}

// The next token overwrites the buffer in text mode, so the result must be used or copied before
// then.
const char* ZP_PARSER::GetString()
{
    GetToken();
    return GetTokenText();
}

int32_t ZP_PARSER::GetInt()
{
    int32_t id = GetToken();
    if (m_binaryMode)
    {
        if (id == NUMBER)
            return m_binaryInt;
        Warning("token '%s' is not a number.", GetTokenText());
        return 0;
    }
    const char* text = GetTokenText();
    if (m_tokenLength > 1 && IsHexText(text))
        return ReadHex(text);
    if (id == NUMBER)
        return Saturate(ReadDecimal(text));
    // "-5" arrives as two tokens. If no number follows the minus, that second token has been
    // consumed too and is the one the warning names.
    if (id == MINUS && GetToken() == NUMBER)
        return Saturate(-ReadDecimal(GetTokenText()));
    Warning("token '%s' is not a integer number.", GetTokenText());
    return 0;
}

namespace {
// A NUMBER token's value as GetInt reads it.
float NumberValue(const char* text)
{
    return IsHexText(text) ? float(ReadHex(text)) : float(Saturate(ReadDecimal(text)));
}
} // namespace

float ZP_PARSER::FiniteReal(float value, const char* text)
{
    // strtof turns a number such as "1e999" into infinity, which becomes 0 here with a warning.
    if (std::isfinite(value))
        return value;
    Warning("token '%s' is not a finite real number", text);
    return 0.0f;
}

float ZP_PARSER::GetFloat()
{
    int32_t id = GetToken();
    if (m_binaryMode)
    {
        if (id == FLOAT_NUMBER)
        {
            // A binary real has no text of its own, so one is made for the warning in FiniteReal.
            char text[16];
            std::snprintf(text, sizeof text, "%g", double(m_binaryFloat));
            return FiniteReal(m_binaryFloat, text);
        }
        Warning("token '%s' is not a real number.", GetTokenText());
        return 0.0f;
    }
    if (id == FLOAT_NUMBER)
        return FiniteReal(std::strtof(GetTokenText(), nullptr), GetTokenText());
    // An integer is accepted as a real: "5" gives 5.0. It is clamped to 32 bits before the
    // conversion.
    if (id == NUMBER)
        return NumberValue(GetTokenText());
    if (id == MINUS)
    {
        id = GetToken();
        if (id == FLOAT_NUMBER)
            return -FiniteReal(std::strtof(GetTokenText(), nullptr), GetTokenText());
        if (id == NUMBER)
            return -NumberValue(GetTokenText());
    }
    Warning("token '%s' is not a real number", GetTokenText());
    return 0.0f;
}

// Gives the range between the braces, both excluded. For "{a{b}c}" that is "a{b}c": the inner "{"
// raises depth to 1, the inner "}" lowers it to 0, and the last one finds 0 and ends the block.
// Braces in strings and comments are parts of other tokens and do not count.
bool ZP_PARSER::SkipBlock(const char*& blockStart, const char*& blockEnd)
{
    if (GetToken() != BLOCK_IN)
    {
        // The token goes back so that the caller can read it as something else.
        UngetToken();
        return false;
    }
    blockStart = m_position;
    int32_t depth = 0;
    for (;;)
    {
        int32_t id = GetToken();
        if (id == TOKEN_END)
        {
            // An unclosed block runs to the end of the text and still returns true.
            blockEnd = m_end;
            return true;
        }
        if (id == BLOCK_IN)
            ++depth;
        else if (id == BLOCK_OUT && depth-- == 0)
        {
            blockEnd = LastTokenStart();
            return true;
        }
    }
}

// Saves the scan state but not the line number or the file name, which SetText replaces. The
// position is left as it is, so scanning goes on in the same text until the caller sets another.
void ZP_PARSER::PushState()
{
    SavedState saved;
    saved.tokenText = m_tokenText;
    saved.position = m_position;
    saved.start = m_start;
    saved.end = m_end;
    saved.tokenCapacity = m_tokenCapacity;
    saved.tokenLength = m_tokenLength;
    saved.historyCount = m_historyCount;
    saved.historyHead = m_historyHead;
    std::memcpy(saved.history, m_history, sizeof m_history);
    saved.lastToken = m_lastToken;
    saved.lineCount = m_lineCount;
    saved.binaryMode = m_binaryMode;
    if (!m_savedStates.IsGrowable())
        m_savedStates.Reserve(4);
    m_savedStates.Add(saved);
    // The saved state now owns the buffer. Clearing the pointer makes the next token allocate its
    // own instead of overwriting the saved text.
    m_tokenText = nullptr;
    m_tokenLength = 0;
    m_tokenCapacity = 0;
}

bool ZP_PARSER::PopState()
{
    uint32_t count = m_savedStates.GetCount();
    if (!count)
    {
        LogError("ERROR: %s, %d", "zp_parser", kPopStateCheckLine);
        return false;
    }
    // A copy is taken because SetSize discards the entry.
    const SavedState saved = m_savedStates[count - 1];
    m_savedStates.SetSize(count - 1);
    // Must run before m_binaryMode is restored, since the mode of the inner text decides whether
    // its token text is freed.
    FreeTokenText();
    m_tokenText = saved.tokenText;
    m_position = saved.position;
    m_start = saved.start;
    m_end = saved.end;
    m_tokenCapacity = saved.tokenCapacity;
    m_tokenLength = saved.tokenLength;
    m_historyCount = saved.historyCount;
    m_historyHead = saved.historyHead;
    std::memcpy(m_history, saved.history, sizeof m_history);
    m_lastToken = saved.lastToken;
    m_lineCount = saved.lineCount;
    m_binaryMode = saved.binaryMode;
    return true;
}

namespace {
// LogMessage takes a va_list; this wrapper lets Report pass plain arguments, and the attribute has
// the compiler check them against the format.
__attribute__((format(printf, 4, 5))) void LogMessageLine(bool error, const CString& fileName, int32_t line,
                                                          const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogMessage(error, fileName, line, format, args);
    va_end(args);
}
} // namespace

void ZP_PARSER::Report(bool error, const char* format, va_list args)
{
    if (m_messages > PARSER_MESSAGE_LIMIT)
        return;
    // The first PARSER_MESSAGE_LIMIT messages are logged, the next one is replaced by the notice
    // and raises the count past the limit, and the rest are dropped until SetText resets it.
    if (m_messages++ == PARSER_MESSAGE_LIMIT)
    {
        LogMessageLine(true, m_fileName, m_lineNumber, "more than %u %s", PARSER_MESSAGE_LIMIT, PARSER_MESSAGES_CUT);
        return;
    }
    LogMessage(error, m_fileName, m_lineNumber, format, args);
}

void ZP_PARSER::Warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(false, format, args);
    va_end(args);
}

void ZP_PARSER::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(true, format, args);
    va_end(args);
}

void ZP_PARSER::ErrorUnrecognizedToken()
{
    // Reports only unknown words and ids from FIRST_FORMAT_KEYWORD up; for other tokens the call
    // does nothing.
    if (m_lastToken == UNKNOWN || m_lastToken >= FIRST_FORMAT_KEYWORD)
        Warning("unrecognized token '%s'", GetTokenText());
}
