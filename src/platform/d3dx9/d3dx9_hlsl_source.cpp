/*
 * Turns preprocessed HLSL text into tokens and then into a list of top-level declarations, each
 * tied to the bytes it covers. ParseHlslSource clears the result, has TokenizeHlsl fill the token
 * list, then runs Parser, which walks that list with one cursor and appends globals, structs,
 * functions and items. Function bodies and cbuffer or technique blocks are skipped by bracket
 * matching, not read. The token list must stay unchanged from then on, because declarations and
 * items refer to it by index. DescribeHlslType works apart from this, on type spellings such as
 * the one ReadType joins together.
 */
#include "platform/d3dx9/d3dx9_hlsl_source.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

// The cast matters: isalpha takes an int that must fit unsigned char (or be EOF), and a byte above
// 127 in a signed char would be negative.
bool IsHlslIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsHlslIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The newline is left unread so that the caller's own newline handling still counts the line and
// notes that a new one starts.
size_t SkipHlslLineComment(std::string_view text, size_t at)
{
    size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end;
}

size_t SkipHlslBlockComment(std::string_view text, size_t at, int& line)
{
    size_t end = text.find("*/", at + 2);
    if (end == std::string_view::npos)
        return std::string_view::npos;
    line += int(std::count(text.begin() + ptrdiff_t(at), text.begin() + ptrdiff_t(end), '\n'));
    return end + 2;
}

std::string_view ScanHlslIdentifier(std::string_view text, size_t& at)
{
    size_t start = at;
    while (at < text.size() && IsHlslIdentChar(text[at]))
        ++at;
    return text.substr(start, at - start);
}

namespace {

bool IsSourceDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "#line N "name"": moves the line count of the next line.
void ReadLineDirective(std::string_view directive, HlslTokens& out, int& line, int& file)
{
    size_t p = directive.find_first_not_of(" \t", 1);
    if (p == std::string_view::npos)
        return;
    if (directive.substr(p, 4) == "line")
        p += 4;
    p = directive.find_first_not_of(" \t", p);
    if (p == std::string_view::npos || !IsSourceDigit(directive[p]))
        return;
    // strtol needs a terminated string, which a view into the text is not, so a short piece is
    // copied out. Parsing stops at the first character that is no digit.
    long number = std::strtol(std::string(directive.substr(p, 12)).c_str(), nullptr, 10);
    size_t quote = directive.find('"', p);
    if (quote != std::string_view::npos)
    {
        size_t close = directive.find('"', quote + 1);
        if (close != std::string_view::npos)
        {
            std::string name(directive.substr(quote + 1, close - quote - 1));
            // Each name is stored once, so returning from an include finds the old index again.
            // For a new name the position found equals the old size, which is the index push_back
            // then gives it; it is taken first because push_back can invalidate the iterator.
            auto found = std::find(out.files.begin(), out.files.end(), name);
            file = int(found - out.files.begin());
            if (found == out.files.end())
                out.files.push_back(name);
        }
    }
    // The directive names the line that follows it; the newline ending the
    // directive adds one.
    line = int(number) - 1;
}

} // namespace

// One pass with i as the read position. Every branch either moves i forward or returns, which is
// what ends the loop. Earlier contents of out are dropped, and files[0] is set before anything can
// fail because the error text looks up a file name.
bool TokenizeHlsl(std::string_view text, const std::string& name, HlslTokens& out, std::string& error)
{
    out.tokens.clear();
    out.files.assign(1, name);
    int line = 1;
    int file = 0;
    bool lineStart = true;
    size_t i = 0;
    const size_t n = text.size();
    auto fail = [&](const char* what) {
        error = out.files[file] + "(" + std::to_string(line) + "): error: " + what;
        return false;
    };
    while (i < n)
    {
        char c = text[i];
        if (c == '\n')
        {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\0')
        {
            ++i;
            continue;
        }
        // A "#" counts as a directive while nothing but blanks has been seen on its line;
        // elsewhere it becomes an ordinary Punct token.
        if (c == '#' && lineStart)
        {
            size_t end = text.find('\n', i);
            if (end == std::string_view::npos)
                end = n;
            ReadLineDirective(text.substr(i, end - i), out, line, file);
            // Stops on the newline, not past it: ReadLineDirective relies on that newline being
            // counted next.
            i = end;
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < n && text[i + 1] == '/')
        {
            i = SkipHlslLineComment(text, i);
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*')
        {
            // When the comment is not closed the line count has not moved, so the error names the
            // line on which the comment opens.
            i = SkipHlslBlockComment(text, i, line);
            if (i == std::string_view::npos)
                return fail("unterminated comment");
            continue;
        }
        // Place is recorded before the scan moves i, so offset is the token's first byte, for a
        // string its opening quote.
        HlslToken token;
        token.offset = i;
        token.line = line;
        token.file = file;
        if (IsHlslIdentStart(c))
        {
            token.kind = HlslToken::Identifier;
            // The scan takes digits too, so "float4x4" and "c3" each arrive as one token. The type
            // and register reading further down depends on that.
            token.text = std::string(ScanHlslIdentifier(text, i));
        }
        else if (IsSourceDigit(c) || (c == '.' && i + 1 < n && IsSourceDigit(text[i + 1])))
        {
            size_t start = i;
            bool hex = c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X');
            if (hex)
                i += 2;
            // A sign belongs to the number just after an exponent letter: "1.5e-3f" is one token,
            // while "-2" is a "-" and a "2". In hex the letter e is a digit, so "0x1e+2" ends
            // before the "+".
            while (i < n)
            {
                char d = text[i];
                if (IsSourceDigit(d) || d == '.' || (hex && std::isxdigit(static_cast<unsigned char>(d))))
                    ++i;
                else if (!hex && (d == 'e' || d == 'E'))
                {
                    ++i;
                    if (i < n && (text[i] == '+' || text[i] == '-'))
                        ++i;
                }
                else
                    break;
            }
            // strchr also finds the terminating zero of its list, so a zero byte in the text would
            // pass as a suffix without the second test.
            while (i < n && std::strchr("fFhHuUlL", text[i]) != nullptr && text[i] != '\0')
                ++i;
            token.kind = HlslToken::Number;
            token.text = std::string(text.substr(start, i - start));
        }
        else if (c == '"')
        {
            // A string has to close on its own line, and a backslash has no special meaning. The
            // text is kept without its quotes, which EndOffset has to add back.
            size_t end = text.find('"', i + 1);
            size_t newline = text.find('\n', i + 1);
            if (end == std::string_view::npos || (newline != std::string_view::npos && newline < end))
                return fail("unterminated string");
            token.kind = HlslToken::String;
            token.text = std::string(text.substr(i + 1, end - i - 1));
            i = end + 1;
        }
        else
        {
            // Punctuation is one character per token, so "<=" gives two. The parser can therefore
            // compare brackets and separators as single tokens.
            token.kind = HlslToken::Punct;
            token.text = std::string(1, c);
            ++i;
        }
        out.tokens.push_back(std::move(token));
    }
    return true;
}

namespace {

// Reads one size digit from 1 to 4 and steps over it. 0 means there was none, and p then stays
// where it was.
unsigned ParseDimension(const std::string& text, size_t& p)
{
    if (p < text.size() && text[p] >= '1' && text[p] <= '4')
        return unsigned(text[p++] - '0');
    return 0;
}

HlslTypeInfo::Base ScalarBase(const std::string& name)
{
    if (name == "float" || name == "half" || name == "double" || name == "min16float" || name == "min10float")
        return HlslTypeInfo::Float;
    if (name == "int" || name == "uint" || name == "dword" || name == "min16int" || name == "min16uint")
        return HlslTypeInfo::Int;
    if (name == "bool")
        return HlslTypeInfo::Bool;
    return HlslTypeInfo::Unknown;
}

} // namespace

// Sampler and texture names are matched by prefix and without regard to case, the numeric types
// exactly as written. Names that are no known scalar, such as a structure's, come back with base
// Unknown, and so do malformed sizes like "float5".
HlslTypeInfo DescribeHlslType(const std::string& type)
{
    HlslTypeInfo info;
    std::string lower = type;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("sampler", 0) == 0)
    {
        info.base = HlslTypeInfo::Sampler;
        if (lower == "sampler1d")
            info.samplerDimension = 1;
        else if (lower == "sampler2d")
            info.samplerDimension = 2;
        else if (lower == "sampler3d")
            info.samplerDimension = 3;
        else if (lower == "samplercube")
            info.samplerDimension = 4;
        return info;
    }
    if (lower.rfind("texture", 0) == 0)
    {
        info.base = HlslTypeInfo::Texture;
        return info;
    }
    // vector<float,3>, matrix<float,4,3> and their bare forms.
    if (type.rfind("vector", 0) == 0 || type.rfind("matrix", 0) == 0)
    {
        bool matrix = type[0] == 'm';
        info.matrix = matrix;
        if (type.size() == 6)
        {
            info.base = HlslTypeInfo::Float;
            info.rows = matrix ? 4 : 1;
            info.columns = 4;
            return info;
        }
        // Relies on the spelling having no spaces, as ReadType builds it. In "matrix<float,4,3>"
        // the "<" is at 6 and the comma at 12; a becomes 4 from position 13, b becomes 3 from
        // position 15, and p ends at 16.
        size_t open = type.find('<');
        size_t comma = type.find(',');
        if (open != 6 || comma == std::string::npos || type.back() != '>')
            return info;
        info.base = ScalarBase(type.substr(open + 1, comma - open - 1));
        size_t p = comma + 1;
        unsigned a = ParseDimension(type, p);
        unsigned b = 1;
        if (matrix)
        {
            if (p >= type.size() || type[p] != ',')
                return HlslTypeInfo{};
            ++p;
            b = ParseDimension(type, p);
        }
        // Exactly the closing ">" may be left: with p at 16 the example above has size 17.
        // Anything after the sizes makes the type Unknown.
        if (a == 0 || b == 0 || p + 1 != type.size())
            return HlslTypeInfo{};
        // A vector is one row, so its single size goes to columns: "vector<float,3>" is 1 by 3,
        // the same as "float3".
        info.rows = matrix ? a : 1;
        info.columns = matrix ? b : a;
        return info;
    }
    size_t p = 0;
    while (p < type.size() && std::isalpha(static_cast<unsigned char>(type[p])))
        ++p;
    // min16float and friends carry digits in their names.
    while (p < type.size() && type.compare(0, 3, "min") == 0 && std::isalnum(static_cast<unsigned char>(type[p])) &&
           ScalarBase(type.substr(0, p)) == HlslTypeInfo::Unknown)
        ++p;
    info.base = ScalarBase(type.substr(0, p));
    if (info.base == HlslTypeInfo::Unknown)
        return info;
    if (p == type.size())
        return info;
    unsigned a = ParseDimension(type, p);
    if (a == 0)
        return HlslTypeInfo{};
    if (p == type.size())
    {
        info.columns = a;
        return info;
    }
    // "float4x3" arrives here with a = 4 and p on the "x"; b becomes 3 and p must then be at the
    // end. Rows come first, and a size of 1 on either side still gives a matrix.
    if (type[p] != 'x')
        return HlslTypeInfo{};
    ++p;
    unsigned b = ParseDimension(type, p);
    if (b == 0 || p != type.size())
        return HlslTypeInfo{};
    info.matrix = true;
    info.rows = a;
    info.columns = b;
    return info;
}

bool HlslDeclarator::Has(const char* modifier) const
{
    return std::find(modifiers.begin(), modifiers.end(), modifier) != modifiers.end();
}

// The pointer leads into the structs vector, so it holds until that vector is changed or the
// source is parsed again. FindFunction's result has the same limit.
const HlslStructDecl* HlslProgramSource::FindStruct(const std::string& name) const
{
    for (const HlslStructDecl& s : structs)
        if (s.name == name)
            return &s;
    return nullptr;
}

const HlslFunctionDecl* HlslProgramSource::FindFunction(const std::string& name) const
{
    // The loop runs to the end instead of stopping at a match, so a later definition replaces an
    // earlier one, and prototypes are passed over.
    const HlslFunctionDecl* found = nullptr;
    for (const HlslFunctionDecl& f : functions)
        if (f.name == name && f.hasBody)
            found = &f;
    return found;
}

// An index past the end is taken as the last token. The parser counts on this when input runs out,
// since its cursor then equals the token count.
std::string HlslProgramSource::Where(size_t token) const
{
    if (tokens.tokens.empty())
        return tokens.files.empty() ? std::string() : tokens.files[0] + "(1)";
    const HlslToken& t = tokens.tokens[std::min(token, tokens.tokens.size() - 1)];
    return tokens.files[size_t(t.file)] + "(" + std::to_string(t.line) + ")";
}

namespace {

const char* const kModifiers[] = {"static",  "uniform",     "extern",      "const",      "shared",
                                  "volatile", "row_major",  "column_major", "inline",     "precise",
                                  "nointerpolation", "linear", "centroid", "noperspective", "in",
                                  "out",      "inout",      "groupshared"};

bool IsModifier(const std::string& word)
{
    for (const char* m : kModifiers)
        if (word == m)
            return true;
    return false;
}

// Recursive descent over the finished token list. Reading methods return false after Fail has set
// the message, and each caller passes that straight up. Declarations read before a failure stay in
// the output, so its contents are meaningful as a whole only when Run returns true.
class Parser
{
public:
    Parser(HlslProgramSource& out, std::string& error) : m_out(out), m_t(out.tokens.tokens), m_error(error) {}

    bool Run()
    {
        // Each successful TopLevel call consumes at least one token, so the loop ends. A text with
        // no tokens is a valid, empty program.
        while (m_i < m_t.size())
            if (!TopLevel())
                return false;
        return true;
    }

private:
    bool Is(size_t i, const char* text) const { return i < m_t.size() && m_t[i].text == text; }
    bool IsIdent(size_t i) const { return i < m_t.size() && m_t[i].kind == HlslToken::Identifier; }

    bool Fail(size_t token, const std::string& what)
    {
        m_error = m_out.Where(token) + ": error: " + what;
        return false;
    }

    // Byte just past a token. It works because token text is copied unchanged from the source; a
    // string lacks its two quotes, hence the 2.
    size_t EndOffset(size_t lastToken) const
    {
        return m_t[lastToken].offset + (m_t[lastToken].kind == HlslToken::String ? m_t[lastToken].text.size() + 2
                                                                                  : m_t[lastToken].text.size());
    }

    // Index of the token closing the bracket that opens at i.
    bool SkipBalanced(size_t& i, const char* open, const char* close)
    {
        size_t start = i;
        int depth = 0;
        for (; i < m_t.size(); ++i)
        {
            if (m_t[i].text == open)
                ++depth;
            else if (m_t[i].text == close && --depth == 0)
                return true;
        }
        return Fail(start, std::string("'") + open + "' without '" + close + "'");
    }

    // Here last is inclusive, while endToken and end in the stored item are one past it. Both
    // indexes must name existing tokens.
    void AddItem(HlslItem::Kind kind, size_t first, size_t last, size_t index = 0)
    {
        HlslItem item;
        item.kind = kind;
        item.firstToken = first;
        item.endToken = last + 1;
        item.begin = m_t[first].offset;
        item.end = EndOffset(last);
        item.index = index;
        m_out.items.push_back(std::move(item));
    }

    bool TopLevel()
    {
        size_t first = m_i;
        const std::string& word = m_t[m_i].text;
        if (word == ";")
        {
            ++m_i;
            return true;
        }
        // All three tokens are needed to tell a definition from "struct S v;", which goes on to
        // Declaration as a variable of type S.
        if (word == "struct" && IsIdent(m_i + 1) && Is(m_i + 2, "{"))
            return StructDecl();
        if (word == "cbuffer" || word == "tbuffer" || word == "technique" || word == "technique9" ||
            word == "technique10" || word == "pass")
        {
            // The block is kept as one opaque range, with a ";" after it if present. Variables
            // inside a cbuffer therefore don't show up among the globals.
            size_t i = m_i;
            while (i < m_t.size() && m_t[i].text != "{")
                ++i;
            if (!SkipBalanced(i, "{", "}"))
                return false;
            if (Is(i + 1, ";"))
                ++i;
            AddItem(HlslItem::Other, first, i);
            m_i = i + 1;
            return true;
        }
        if (word == "typedef")
        {
            size_t i = m_i;
            while (i < m_t.size() && m_t[i].text != ";")
                ++i;
            if (i == m_t.size())
                return Fail(first, "typedef without ';'");
            AddItem(HlslItem::Other, first, i);
            m_i = i + 1;
            return true;
        }
        return Declaration();
    }

    // Modifiers, then a type; m_i on the token after the type.
    bool ReadType(HlslDeclarator& d)
    {
        // A modifier word is taken as one only when another identifier follows, so the last word
        // of the run is left to be the type.
        while (IsIdent(m_i) && IsModifier(m_t[m_i].text) && IsIdent(m_i + 1))
            d.modifiers.push_back(m_t[m_i++].text);
        if (Is(m_i, "struct") && IsIdent(m_i + 1))
            ++m_i;
        if (!IsIdent(m_i))
            return Fail(m_i, "type expected, found '" + (m_i < m_t.size() ? m_t[m_i].text : std::string("end")) + "'");
        d.typeToken = m_i;
        d.type = m_t[m_i++].text;
        if (Is(m_i, "<") && (d.type == "vector" || d.type == "matrix"))
        {
            // Joining token texts drops the spaces, so "matrix < float, 4, 4 >" becomes
            // "matrix<float,4,4>", the form DescribeHlslType can read.
            while (m_i < m_t.size() && m_t[m_i].text != ">")
                d.type += m_t[m_i++].text;
            if (m_i == m_t.size())
                return Fail(d.typeToken, "'<' without '>'");
            d.type += m_t[m_i++].text;
        }
        d.typeTokenEnd = m_i;
        return true;
    }

    // [N] after a name.
    bool ReadArray(HlslDeclarator& d)
    {
        while (Is(m_i, "["))
        {
            // The size must be a single number token; "[]" and "[2 + 1]" are refused. Base 0 below
            // lets "0x10" mean 16.
            if (m_i + 2 >= m_t.size() || m_t[m_i + 1].kind != HlslToken::Number || !Is(m_i + 2, "]"))
                return Fail(m_i, "array size must be a number");
            unsigned long size = std::strtoul(m_t[m_i + 1].text.c_str(), nullptr, 0);
            if (size == 0 || size > 65535)
                return Fail(m_i, "array size out of range");
            // Several dimensions are flattened to one count: for "[2][3]" elements goes from 0 to
            // 2 to 6.
            d.elements = d.elements ? unsigned(d.elements * size) : unsigned(size);
            m_i += 3;
        }
        return true;
    }

    // ": SEMANTIC", ": register(c3)", ": packoffset(...)", "<annotations>".
    bool ReadSemantics(HlslDeclarator& d)
    {
        for (;;)
        {
            if (Is(m_i, ":") && IsIdent(m_i + 1))
            {
                const std::string& word = m_t[m_i + 1].text;
                if ((word == "register" || word == "packoffset") && Is(m_i + 2, "("))
                {
                    size_t close = m_i + 2;
                    if (!SkipBalanced(close, "(", ")"))
                        return false;
                    if (word == "register")
                    {
                        // register(c3) or register(vs_2_0, c3): the last word.
                        const std::string& reg = m_t[close - 1].text;
                        // For "register()" the token before the closer is the "(" itself, which
                        // the kind test turns away.
                        if (m_t[close - 1].kind != HlslToken::Identifier || reg.size() < 2 ||
                            !std::isdigit(static_cast<unsigned char>(reg[1])))
                            return Fail(m_i, "bad register '" + reg + "'");
                        char letter = char(std::tolower(static_cast<unsigned char>(reg[0])));
                        if (std::strchr("cibs", letter) == nullptr)
                            return Fail(m_i, "bad register '" + reg + "'");
                        d.registerLetter = letter;
                        // "C12" gives letter 'c' and index 12: the letter is lowered first, and
                        // atoi reads from the second character.
                        d.registerIndex = std::atoi(reg.c_str() + 1);
                    }
                    m_i = close + 1;
                    continue;
                }
                d.semantic = word;
                d.semanticToken = m_i + 1;
                m_i += 2;
                continue;
            }
            if (Is(m_i, "<"))
            {
                if (!SkipBalanced(m_i, "<", ">"))
                    return false;
                ++m_i;
                continue;
            }
            return true;
        }
    }

    // "= ..." up to the ',' or ';' (or ')' for parameters) at depth 0.
    bool ReadInitializer(HlslDeclarator& d)
    {
        if (!Is(m_i, "="))
            return true;
        d.hasInitializer = true;
        size_t start = m_i++;
        int depth = 0;
        bool negative = false;
        for (; m_i < m_t.size(); ++m_i)
        {
            const HlslToken& t = m_t[m_i];
            if (t.text == "(" || t.text == "{" || t.text == "[")
                ++depth;
            else if (t.text == ")" || t.text == "}" || t.text == "]")
            {
                // A closer at depth 0 belongs to the surrounding construct, such as the ")" that
                // ends a parameter list after a default value.
                if (depth == 0)
                    return true;
                --depth;
            }
            else if (depth == 0 && (t.text == "," || t.text == ";"))
                return true;
            if (t.kind == HlslToken::Number)
            {
                float v = std::strtof(t.text.c_str(), nullptr);
                if (t.text.size() > 2 && (t.text[1] == 'x' || t.text[1] == 'X'))
                    v = float(std::strtoul(t.text.c_str(), nullptr, 16));
                d.initializer.push_back(negative ? -v : v);
            }
            else if (t.text == "true" || t.text == "false")
                d.initializer.push_back(t.text == "true" ? 1.0f : 0.0f);
            // Remembers just the token before the next one, so the minus in "-2" applies and then
            // lapses. In "3 - 2" the list gets 3 and -2, not 1.
            negative = t.text == "-";
        }
        return Fail(start, "initializer without end");
    }

    // Needs the cursor on "struct" with the name and "{" behind it, which TopLevel has checked.
    // The closing brace is located first and bounds the member loop.
    bool StructDecl()
    {
        size_t first = m_i;
        HlslStructDecl s;
        s.name = m_t[m_i + 1].text;
        size_t close = m_i + 2;
        if (!SkipBalanced(close, "{", "}"))
            return false;
        m_i += 3;
        while (m_i < close)
        {
            HlslDeclarator member;
            if (!ReadType(member))
                return false;
            for (;;)
            {
                // Each name starts from a fresh copy of the shared type and modifiers, so in
                // "float a[2], b;" the array size of a does not reach b.
                HlslDeclarator d = member;
                if (!IsIdent(m_i))
                    return Fail(m_i, "member name expected in '" + s.name + "'");
                if (!ReadNamedDeclarator(d))
                    return false;
                s.members.push_back(std::move(d));
                if (Is(m_i, ","))
                {
                    ++m_i;
                    continue;
                }
                break;
            }
            if (!Is(m_i, ";"))
                return Fail(m_i, "';' expected in '" + s.name + "'");
            ++m_i;
        }
        m_i = close + 1;
        size_t last = close;
        // struct S { ... } name; is not used by shaders: the names are skipped.
        while (m_i < m_t.size() && m_t[m_i].text != ";")
            ++m_i;
        // The item takes in the ";" when there is one; at the end of the text it stops at the
        // brace.
        if (m_i < m_t.size())
            last = m_i++;
        // Must come before AddItem, which stores the index of the structure just appended.
        m_out.structs.push_back(std::move(s));
        AddItem(HlslItem::Struct, first, last, m_out.structs.size() - 1);
        return true;
    }

    // The name at the cursor (already checked to be an identifier), then the
    // array size, semantics and initializer that may follow it.
    bool ReadNamedDeclarator(HlslDeclarator& d)
    {
        d.name = m_t[m_i].text;
        d.nameToken = m_i;
        d.line = m_t[m_i].line;
        d.file = m_t[m_i].file;
        ++m_i;
        return ReadArray(d) && ReadSemantics(d) && ReadInitializer(d);
    }

    bool Parameters(HlslFunctionDecl& f)
    {
        ++m_i; // (
        if (Is(m_i, "void") && Is(m_i + 1, ")"))
            ++m_i;
        // Ends on truncated input too: past the last token ReadType finds no identifier and fails.
        while (!Is(m_i, ")"))
        {
            HlslDeclarator p;
            if (!ReadType(p))
                return false;
            if (!IsIdent(m_i))
                return Fail(m_i, "parameter name expected in '" + f.name + "'");
            if (!ReadNamedDeclarator(p))
                return false;
            f.parameters.push_back(std::move(p));
            if (Is(m_i, ","))
                ++m_i;
            else if (!Is(m_i, ")"))
                return Fail(m_i, "',' or ')' expected in the parameters of '" + f.name + "'");
        }
        ++m_i;
        return true;
    }

    // Reads modifiers and type once, then looks one token past the name: "(" means a function,
    // anything else a list of variables sharing that type.
    bool Declaration()
    {
        size_t first = m_i;
        HlslDeclarator head;
        if (!ReadType(head))
            return false;
        if (!IsIdent(m_i))
            return Fail(m_i, "name expected after '" + head.type + "'");
        if (Is(m_i + 1, "("))
        {
            HlslFunctionDecl f;
            f.returnType = head.type;
            f.returnTypeToken = head.typeToken;
            f.name = m_t[m_i].text;
            f.line = m_t[m_i].line;
            f.file = m_t[m_i].file;
            ++m_i;
            if (!Parameters(f))
                return false;
            // A scratch declarator lets ReadSemantics serve the return value; the semantic and its
            // token are all that is kept from it.
            HlslDeclarator ret;
            if (!ReadSemantics(ret))
                return false;
            f.semantic = ret.semantic;
            f.semanticToken = ret.semanticToken;
            // For a prototype the last token is the ";" under the cursor. With a body,
            // SkipBalanced moves it to the closing brace, so the item's range covers the whole
            // definition.
            size_t last = m_i;
            if (Is(m_i, "{"))
            {
                f.hasBody = true;
                f.bodyBegin = m_t[m_i].offset;
                if (!SkipBalanced(last, "{", "}"))
                    return false;
            }
            else if (!Is(m_i, ";"))
                return Fail(m_i, "'{' expected after '" + f.name + "(...)'");
            m_i = last + 1;
            m_out.functions.push_back(std::move(f));
            AddItem(HlslItem::Function, first, last, m_out.functions.size() - 1);
            return true;
        }
        // Indexes are kept instead of pointers, since globals can move its elements each time it
        // grows.
        std::vector<size_t> declared;
        for (;;)
        {
            HlslDeclarator d = head;
            if (!IsIdent(m_i))
                return Fail(m_i, "name expected after '" + head.type + "'");
            if (!ReadNamedDeclarator(d))
                return false;
            m_out.globals.push_back(std::move(d));
            declared.push_back(m_out.globals.size() - 1);
            if (Is(m_i, ","))
            {
                ++m_i;
                continue;
            }
            if (Is(m_i, ";"))
                break;
            return Fail(m_i, "';' expected after '" + m_out.globals.back().name + "'");
        }
        // The cursor is still on the ";" here, which makes it the item's last token. The variable
        // list must be attached before another item is added, as it goes to items.back().
        AddItem(HlslItem::Variables, first, m_i);
        m_out.items.back().variables = std::move(declared);
        ++m_i;
        return true;
    }

    HlslProgramSource& m_out;
    // Refers to the token vector inside m_out, so that vector must be filled before parsing and
    // not altered during it.
    const std::vector<HlslToken>& m_t;
    std::string& m_error;
    // Cursor: index of the next unread token. It may equal the token count, so reads go through Is
    // and IsIdent or follow a bounds check.
    size_t m_i = 0;
};

} // namespace

bool ParseHlslSource(std::string_view text, const std::string& name, HlslProgramSource& out, std::string& error)
{
    // Clearing comes first, so neither text nor name may refer to storage inside out.
    out = HlslProgramSource{};
    if (!TokenizeHlsl(text, name, out.tokens, error))
        return false;
    return Parser(out, error).Run();
}
