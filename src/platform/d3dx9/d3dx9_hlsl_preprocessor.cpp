/*
 * Turns HLSL source into preprocessed text, with macros expanded, conditionals resolved and
 * includes spliced in between "#line" marks that keep later messages on the right file and line.
 * The caller's macros go in first; then File splits the source into logical lines of tokens and
 * handles each as a directive or as text to expand. An include makes File call itself, so macros
 * and limit counters are shared by the whole run while the reading position is saved and restored.
 * Conditions are macro-expanded before ConditionReader evaluates them. A false return ends the
 * run, and the first message is kept.
 */
#include "platform/d3dx9/d3dx9_hlsl_preprocessor.h"

#include "platform/d3dx9/d3dx9_hlsl_limits.h"
#include "platform/d3dx9/d3dx9_hlsl_source.h"
#include "platform/d3dx9/d3dx9_shader.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// ScanToken makes only the first four kinds. The last two are marks used during expansion: Paste
// removes placemarkers and the expansion code consumes End tokens, so Write meets neither.
enum class Kind : unsigned char
{
    Identifier,
    Number,
    String,
    Punct,
    Placemarker, // an empty argument beside "##"
    End,         // the end of a macro's replacement: the macro may expand again
};

struct Token
{
    std::string text;
    Kind kind = Kind::Punct;
    bool space = false;    // whitespace before it on its line
    bool expanded = false; // made by a macro: set apart from its neighbours in the output
    bool painted = false;  // named its macro inside that macro's own replacement: never expands
    // Set by Define rather than judged from the text: a "##" that arrives through an argument is
    // an ordinary token and must not join its neighbours.
    bool paste = false;    // a "##" of a macro body
};

// One logical line: continuations joined, comments gone.
struct Line
{
    int line = 1; // the physical line it starts on
    bool directive = false;
    std::vector<Token> tokens;
};

// The body is kept as written, so names in it are looked up at each use and a later #define of
// them takes effect.
struct Macro
{
    // True for "F()" as well, where parameters is empty: such a name expands only when a "("
    // follows it.
    bool function = false;
    std::vector<std::string> parameters;
    std::vector<Token> body;
    bool pastes = false;
};

// Tried before the two-character table, so ">>=" is one token and not ">>" and "=".
const char* const kPunctuators3[] = {">>=", "<<=", "..."};
const char* const kPunctuators2[] = {"##", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
                                     "*=", "/=", "%=", "+=", "-=", "&=", "^=", "|=", "->", "::"};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The token at text[i]; returns the offset past it.
size_t ScanToken(std::string_view text, size_t i, Token& token)
{
    // text[i] must exist and must not be whitespace, which would come back as a punctuator. The
    // result is always beyond i, so loops over a text advance, and there is no failure: an unknown
    // character becomes a Punct of its own.
    const size_t n = text.size();
    const char c = text[i];
    size_t start = i;
    if (IsHlslIdentStart(c))
    {
        token.kind = Kind::Identifier;
        token.text = std::string(ScanHlslIdentifier(text, i));
        return i;
    }
    if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(text[i + 1])))
    {
        // A preprocessing number: "1.5e-3f", "0x1F", "0A40" are one token each.
        token.kind = Kind::Number;
        // The first character is already taken, so text[i - 1] exists. A sign belongs to the
        // number only right after e, E, p or P, which makes "0xE+1" a single token, as in C.
        for (++i; i < n; ++i)
        {
            char d = text[i];
            char before = text[i - 1];
            if (IsHlslIdentChar(d) || d == '.')
                continue;
            if ((d == '+' || d == '-') && (before == 'e' || before == 'E' || before == 'p' || before == 'P'))
                continue;
            break;
        }
        token.text = std::string(text.substr(start, i - start));
        return i;
    }
    if (c == '"' || c == '\'')
    {
        token.kind = Kind::String;
        // Stops at the closing quote, a newline or the end of the text. A backslash takes the next
        // character along, so an escaped quote does not close the literal. An unclosed literal
        // still becomes a String, hence the tests of the last character in Include and
        // LineDirective.
        for (++i; i < n && text[i] != c && text[i] != '\n'; ++i)
            if (text[i] == '\\' && i + 1 < n && text[i + 1] != '\n')
                ++i;
        if (i < n && text[i] == c)
            ++i;
        token.text = std::string(text.substr(start, i - start));
        return i;
    }
    token.kind = Kind::Punct;
    for (const char* p : kPunctuators3)
        if (text.substr(i, 3) == p)
        {
            token.text = p;
            return i + 3;
        }
    for (const char* p : kPunctuators2)
        if (text.substr(i, 2) == p)
        {
            token.text = p;
            return i + 2;
        }
    token.text = std::string(1, c);
    return i + 1;
}

bool IsPunct(const Token& t, const char* text)
{
    return t.kind == Kind::Punct && t.text == text;
}

// "#if" arithmetic: the C integer expression with "?:", in 64 bits that wrap.
class ConditionReader
{
public:
    // Keeps a reference, so the tokens must outlive the reader. They arrive macro-expanded, with
    // "defined" already turned into 0 or 1.
    explicit ConditionReader(const std::vector<Token>& tokens) : m_t(tokens) {}

    // After a complete expression all tokens must be used up: "1 2" stops after the 1 and is
    // refused. The message carries no file or line; the caller adds them. On failure value is left
    // as it was.
    bool Read(bool& value, std::string& error)
    {
        int64_t v = 0;
        if (m_t.empty())
            m_error = "#if with no expression";
        else if (Expression(v, true) && m_at < m_t.size())
            m_error = "missing binary operator before '" + m_t[m_at].text + "' in #if";
        if (!m_error.empty())
        {
            error = m_error;
            return false;
        }
        value = v != 0;
        return true;
    }

private:
    bool Fail(const std::string& what)
    {
        if (m_error.empty())
            m_error = what;
        return false;
    }

    // Expression and Unary each count one while in progress, so a parenthesis costs two, matched
    // by a limit of twice kHlslMaxNesting. A failure leaves the count raised, as it ends the
    // reading.
    bool Deeper()
    {
        if (++m_depth > 2 * kHlslMaxNesting)
            return Fail("#if expression nested deeper than " + std::to_string(2 * kHlslMaxNesting) + " levels");
        return true;
    }

    bool At(const char* text) const { return m_at < m_t.size() && IsPunct(m_t[m_at], text); }

    // live tells whether the value counts. Both branches of "?:" are parsed, but only the chosen
    // one is live, so "1 ? 2 : 1/0" gives 2 and no division error. The last operand is again an
    // Expression, which makes "?:" group to the right.
    bool Expression(int64_t& v, bool live)
    {
        if (!Deeper() || !Binary(v, 1, live))
            return false;
        if (At("?"))
        {
            ++m_at;
            int64_t a = 0, b = 0;
            if (!Expression(a, live && v != 0))
                return false;
            if (!At(":"))
                return Fail("missing ':' in #if");
            ++m_at;
            if (!Expression(b, live && v == 0))
                return false;
            v = v != 0 ? a : b;
        }
        --m_depth;
        return true;
    }

    // 0 marks a token that is no binary operator, such as "?", ":" or ")", and so ends the loop in
    // Binary. Higher numbers bind tighter.
    static int Precedence(const Token& t)
    {
        if (t.kind != Kind::Punct)
            return 0;
        static const std::pair<const char*, int> table[] = {
            {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},  {"==", 6}, {"!=", 6}, {"<", 7}, {">", 7},
            {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9},  {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10}};
        for (const auto& [text, precedence] : table)
            if (t.text == text)
                return precedence;
        return 0;
    }

    // Precedence climbing: reads an operand, then applies operators of at least min. The right
    // side is read with precedence + 1, so equal operators group to the left: in "1 - 2 - 3" the
    // first right side is just 2, giving -1 and then -4. In "1 + 2 * 3" it takes "2 * 3" whole. As
    // min rises with each call, the recursion stays shallow.
    bool Binary(int64_t& lhs, int min, bool live)
    {
        if (!Unary(lhs, live))
            return false;
        while (m_at < m_t.size())
        {
            int precedence = Precedence(m_t[m_at]);
            if (precedence < min || precedence == 0)
                return true;
            std::string op = m_t[m_at++].text;
            // The right side of "&&" counts only if the left is nonzero, that of "||" only if it
            // is zero. It is parsed regardless: in "0 && 1/0" the division is dead and raises no
            // error.
            bool rhsLive = live && (op == "&&" ? lhs != 0 : op == "||" ? lhs == 0 : true);
            int64_t rhs = 0;
            if (!Binary(rhs, precedence + 1, rhsLive) || !Apply(op, lhs, rhs, rhsLive))
                return false;
        }
        return true;
    }

    // Sums, products and left shifts are done on the unsigned copies, which wrap where signed
    // overflow would be undefined. Comparisons, ">>" and division use the signed values. Shift
    // counts keep their low six bits, so 1 << 65 is 2. The branches after "*" are reached only by
    // "/" and "%"; a divisor of -1 is split off because the smallest int64 divided by it
    // overflows.
    bool Apply(const std::string& op, int64_t& a, int64_t b, bool live)
    {
        const uint64_t ua = uint64_t(a), ub = uint64_t(b);
        if (op == "||")
            a = a != 0 || b != 0;
        else if (op == "&&")
            a = a != 0 && b != 0;
        else if (op == "|")
            a = int64_t(ua | ub);
        else if (op == "^")
            a = int64_t(ua ^ ub);
        else if (op == "&")
            a = int64_t(ua & ub);
        else if (op == "==")
            a = a == b;
        else if (op == "!=")
            a = a != b;
        else if (op == "<")
            a = a < b;
        else if (op == ">")
            a = a > b;
        else if (op == "<=")
            a = a <= b;
        else if (op == ">=")
            a = a >= b;
        else if (op == "<<")
            a = int64_t(ua << (ub & 63));
        else if (op == ">>")
            a = a >> (ub & 63);
        else if (op == "+")
            a = int64_t(ua + ub);
        else if (op == "-")
            a = int64_t(ua - ub);
        else if (op == "*")
            a = int64_t(ua * ub);
        else if (b == 0)
        {
            // Only an operand that is evaluated may divide by zero.
            if (live)
                return Fail("division by zero in #if");
            // A dead division still needs some value for the parse to go on.
            a = 0;
        }
        else if (b == -1)
            a = op == "/" ? int64_t(0 - ua) : 0;
        else
            a = op == "/" ? a / b : a % b;
        return true;
    }

    // One operand with its prefix operators, each handled by a further call: "-~0" first makes ~0
    // = -1 and then 1. They reach only the next operand, so "!0 == 0" is (!0) == 0, which is 0.
    bool Unary(int64_t& v, bool live)
    {
        if (!Deeper())
            return false;
        if (m_at >= m_t.size())
            return Fail("#if expression ends too early");
        const Token& t = m_t[m_at++];
        if (IsPunct(t, "+") || IsPunct(t, "-") || IsPunct(t, "~") || IsPunct(t, "!"))
        {
            if (!Unary(v, live))
                return false;
            v = t.text == "-" ? int64_t(0 - uint64_t(v)) : t.text == "~" ? ~v : t.text == "!" ? v == 0 : v;
        }
        else if (IsPunct(t, "("))
        {
            if (!Expression(v, live))
                return false;
            if (!At(")"))
                return Fail("missing ')' in #if");
            ++m_at;
        }
        else if (t.kind == Kind::Number)
        {
            if (!Number(t.text, v))
                return false;
        }
        else if (t.kind == Kind::Identifier)
            v = 0; // a name no macro stands for
        else if (t.kind == Kind::String && t.text.size() >= 3 && t.text[0] == '\'')
            v = static_cast<unsigned char>(t.text[1] == '\\' ? t.text[2] : t.text[1]);
        else
            return Fail("unexpected '" + t.text + "' in #if");
        --m_depth;
        return true;
    }

    // Suffixes are dropped without effect; values stay signed. "0x1F" gives 1 * 16 + 15 = 31, and
    // "010" is octal, 1 * 8 + 0 = 8. Digits beyond 64 bits wrap, so 0xFFFFFFFFFFFFFFFF reads as
    // -1. A "." is no digit in any base, so "1.5" is refused.
    bool Number(const std::string& text, int64_t& v)
    {
        std::string digits = text;
        while (!digits.empty() && std::strchr("uUlL", digits.back()) != nullptr)
            digits.pop_back();
        unsigned base = 10;
        size_t at = 0;
        if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        {
            base = 16;
            at = 2;
        }
        else if (digits.size() > 1 && digits[0] == '0')
            base = 8;
        // Catches "0x" with nothing but a suffix after it, which would otherwise read as 0.
        if (at == digits.size())
            return Fail("invalid number '" + text + "' in #if");
        uint64_t value = 0;
        for (; at < digits.size(); ++at)
        {
            char c = digits[at];
            unsigned d = IsDigit(c) ? unsigned(c - '0')
                         : (c >= 'a' && c <= 'f') ? unsigned(c - 'a' + 10)
                         : (c >= 'A' && c <= 'F') ? unsigned(c - 'A' + 10)
                                                  : 99;
            if (d >= base)
                return Fail("invalid number '" + text + "' in #if");
            value = value * base + d;
        }
        v = int64_t(value);
        return true;
    }

    const std::vector<Token>& m_t;
    size_t m_at = 0;
    unsigned m_depth = 0;
    std::string m_error;
};

// State of one run. Predefine comes first, then File once for the main text; after a false return
// the state is left half-way and the object is spent. It keeps references to the caller's output
// and error strings, so both must outlive it.
class Preprocessor
{
public:
    Preprocessor(ID3DXInclude* include, std::string& output, std::string& error)
        : m_include(include), m_out(output), m_error(error)
    {
    }

    // Each entry is turned into the text that would follow "#define " and goes through Split and
    // Define like source. A null Name ends the list, and a null list is empty. The space between
    // name and definition keeps "(1)" from being taken for a parameter list, while the Name "F(x)"
    // does give a function-like macro.
    bool Predefine(const D3DXMACRO* macros, const std::string& name)
    {
        m_display = name;
        m_line = 1;
        for (const D3DXMACRO* m = macros; m != nullptr && m->Name != nullptr; ++m)
        {
            std::string text = std::string(m->Name) + " " + (m->Definition ? m->Definition : "");
            // Line breaks become spaces so that the definition is a single logical line; only
            // lines[0] is defined below.
            for (char& c : text)
                if (c == '\n' || c == '\r')
                    c = ' ';
            std::vector<Line> lines;
            if (!Split(text, lines))
                return false;
            // If Define failed, its own message is already set and Fail keeps that one, so this
            // text shows only for an entry without any token.
            if (lines.empty() || !Define(lines[0].tokens, 0))
                return Fail("the macro \"" + std::string(m->Name) + "\" given to the compiler has no valid name");
        }
        return true;
    }

    // Conditions are local, so an #if must be closed in the file that opened it. The reading
    // position is put back on success, but macros are not: what an include defines stays defined
    // for its includer.
    bool File(std::string_view text, const std::string& name)
    {
        // m_display still names the includer here, so the check is given the name for its message.
        if (!CheckBrackets(text, name))
            return false;
        std::vector<Line> lines;
        // Messages of the split name this file.
        const std::string display0 = m_display;
        const int line0 = m_line, offset0 = m_offset, outLine0 = m_outLine;
        const std::vector<Line>* lines0 = m_lines;
        const size_t next0 = m_next;
        m_display = name;
        m_offset = 0;
        m_outLine = 1;
        if (!Split(text, lines))
            return false;
        // PullLine reads through this pointer to a local vector, so it has to be put back before
        // an includer goes on.
        m_lines = &lines;
        struct Condition
        {
            bool active = true;      // this branch is read
            bool taken = false;      // a branch of this #if has been read (or none may be)
            bool sawElse = false;
            bool outerActive = true; // the lines around the #if are read
            int line = 1;
        };
        std::vector<Condition> conditions;
        auto active = [&] { return conditions.empty() || conditions.back().active; };
        for (m_next = 0; m_next < lines.size();)
        {
            // m_next moves on before the line is handled, because Expand may take further lines
            // for an argument list; those are then not read here again.
            const Line& line = lines[m_next++];
            m_line = line.line + m_offset;
            if (!line.directive)
            {
                if (!active())
                    continue;
                // Reversed, since the back of the vector is the top of the stack and thus the next
                // token.
                std::vector<Token> stack(line.tokens.rbegin(), line.tokens.rend());
                std::vector<Token> out;
                if (!Expand(stack, true, out) || !Write(line.line, out))
                    return false;
                continue;
            }
            const std::vector<Token>& t = line.tokens;
            if (t.size() < 2)
                continue; // "#" alone
            // Conditional directives are handled ahead of the active() test: they must be followed
            // in skipped text too, or the nesting would be lost. Other directives there are
            // ignored, unknown ones included.
            const std::string& word = t[1].kind == Kind::Identifier ? t[1].text : std::string();
            if (word == "if" || word == "ifdef" || word == "ifndef")
            {
                Condition c;
                c.outerActive = active();
                c.line = m_line;
                bool value = false;
                // Inside skipped text the condition is not evaluated and so cannot fail. Setting
                // taken keeps any later #elif or #else of this #if from becoming active.
                if (!c.outerActive)
                    c.taken = true;
                else if (word == "if" ? !If(t, value) : !Defined(t, value))
                    return false;
                c.active = c.outerActive && (word == "ifndef" ? !value : value);
                c.taken = c.taken || c.active;
                conditions.push_back(c);
            }
            else if (word == "elif" || word == "else")
            {
                if (conditions.empty())
                    return Fail("#" + word + " without #if");
                Condition& c = conditions.back();
                if (c.sawElse)
                    return Fail("#" + word + " after #else");
                bool value = true;
                // Once a branch has been read, later conditions are not evaluated: after "#if 1",
                // "#elif 1/0" raises no error.
                if (c.taken)
                    value = false;
                else if (word == "elif" && !If(t, value))
                    return false;
                c.sawElse = word == "else";
                c.active = value;
                c.taken = c.taken || value;
            }
            else if (word == "endif")
            {
                if (conditions.empty())
                    return Fail("#endif without #if");
                conditions.pop_back();
            }
            else if (!active())
                continue;
            else if (word == "define")
            {
                if (!Define(t, 2))
                    return false;
            }
            else if (word == "undef")
            {
                if (t.size() < 3 || t[2].kind != Kind::Identifier)
                    return Fail("#undef needs a macro name");
                m_macros.erase(t[2].text);
            }
            else if (word == "include")
            {
                if (!Include(t, line.line))
                    return false;
            }
            else if (word == "line")
            {
                if (!LineDirective(t, line.line))
                    return false;
            }
            else if (word == "pragma")
            {
                // Passed on unexpanded, with each gap between tokens written as one space.
                Reach(line.line);
                m_out += "#pragma";
                for (size_t i = 2; i < t.size(); ++i)
                    m_out += (t[i].space || i == 2 ? " " : "") + t[i].text;
            }
            else if (word == "error")
            {
                std::string text;
                for (size_t i = 2; i < t.size(); ++i)
                    text += (i > 2 && t[i].space ? " " : "") + t[i].text;
                return Fail("#error " + text);
            }
            else
                return Fail("unknown directive '#" + t[1].text + "'");
        }
        if (!conditions.empty())
        {
            // Names the line of the innermost open #if instead of the end of the file.
            m_line = conditions.back().line;
            return Fail("unterminated #if");
        }
        // Ends the last line, so the "#line" that Include writes next starts a line of its own.
        m_out += '\n';
        m_display = display0;
        m_line = line0;
        m_offset = offset0;
        m_outLine = outLine0;
        m_lines = lines0;
        m_next = next0;
        return true;
    }

private:
    // Takes the place from m_display and m_line, so these must be right before a call. Only the
    // first failure is recorded, which lets outer callers add a broader message without hiding the
    // precise one.
    bool Fail(const std::string& what)
    {
        if (m_error.empty())
            m_error = m_display + "(" + std::to_string(m_line) + "): error: " + what;
        return false;
    }

    bool FailExpansion()
    {
        return Fail("macro expansion exceeds " + std::to_string(kHlslMaxExpandedTokens) + " tokens");
    }

    bool FailDepth()
    {
        return Fail("macros nested deeper than " + std::to_string(kHlslMaxMacroDepth) + " levels");
    }

    // What macros make along the way, arguments expanded included: tokens
    // and their bytes (a pasted or quoted token can grow without more tokens).
    bool Charge(const Token& token)
    {
        // Both totals run over the whole run. Short input can ask for huge output: if A1 is "A0
        // A0", A2 is "A1 A1" and so on, A30 stands for 2^30 tokens.
        m_work += 1;
        m_bytes += token.text.size();
        return (m_work <= kHlslMaxMacroWork && m_bytes <= kHlslMaxMacroBytes) || FailExpansion();
    }

    bool Append(std::vector<Token>& out, const Token& token)
    {
        out.push_back(token);
        return Charge(token);
    }

    // Bracket depth over the whole file, directives included (the #if
    // reader descends through them too).
    bool CheckBrackets(std::string_view text, const std::string& name)
    {
        // All three kinds of bracket share one count, and closers are not matched to openers. A
        // closer at depth 0 is ignored, which keeps the unsigned count from wrapping.
        unsigned depth = 0;
        int line = 1;
        for (size_t i = 0; i < text.size(); ++i)
        {
            char c = text[i];
            if (c == '\n')
                ++line;
            else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/')
                i = SkipHlslLineComment(text, i) - 1; // the newline is counted next
            else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*')
            {
                size_t after = SkipHlslBlockComment(text, i, line);
                if (after == std::string_view::npos)
                    break; // the split reports it
                i = after - 1;
            }
            else if (c == '(' || c == '[' || c == '{')
            {
                if (++depth > kHlslMaxNesting)
                {
                    m_error = name + "(" + std::to_string(line) + "): error: brackets nested deeper than " +
                              std::to_string(kHlslMaxNesting) + " levels";
                    return false;
                }
            }
            else if ((c == ')' || c == ']' || c == '}') && depth > 0)
                --depth;
        }
        return true;
    }

    // Logical lines of a text.
    bool Split(std::string_view source, std::vector<Line>& out)
    {
        // Continuations go first; each character keeps its physical line.
        std::string text;
        std::vector<int> physical;
        text.reserve(source.size());
        physical.reserve(source.size());
        int line = 1;
        for (size_t i = 0; i < source.size(); ++i)
        {
            if (source[i] == '\\' && i + 1 < source.size() && (source[i + 1] == '\n' || source[i + 1] == '\r'))
            {
                // Steps over CR LF as one line break; the loop's own ++i accounts for the
                // backslash.
                i += source[i + 1] == '\r' && i + 2 < source.size() && source[i + 2] == '\n' ? 2 : 1;
                ++line;
                continue;
            }
            text += source[i];
            physical.push_back(line);
            if (source[i] == '\n')
                ++line;
        }
        Line current;
        bool space = false;
        // Lines without tokens are dropped, so a stored Line has at least one token, which
        // PullLine needs. Blank lines come back in the output through Reach.
        auto finish = [&] {
            if (!current.tokens.empty())
                out.push_back(std::move(current));
            current = Line{};
            space = false;
        };
        const size_t n = text.size();
        for (size_t i = 0; i < n;)
        {
            char c = text[i];
            if (c == '\n')
            {
                finish();
                ++i;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\0')
            {
                space = true;
                ++i;
                continue;
            }
            if (c == '/' && i + 1 < n && text[i + 1] == '/')
            {
                i = SkipHlslLineComment(text, i);
                space = true;
                continue;
            }
            if (c == '/' && i + 1 < n && text[i + 1] == '*')
            {
                // A block comment counts as a space and does not end the logical line even when it
                // spans several, so a directive goes on after it. The line count is not needed
                // here, as physical already holds it.
                int ignored = 0;
                size_t after = SkipHlslBlockComment(text, i, ignored);
                if (after == std::string_view::npos)
                {
                    // Points the message at the comment's opening rather than at the end of the
                    // text.
                    m_line = physical[i] + m_offset;
                    return Fail("unterminated comment");
                }
                i = after;
                space = true;
                continue;
            }
            Token token;
            i = ScanToken(text, i, token);
            token.space = space;
            space = false;
            if (current.tokens.empty())
            {
                current.line = physical[i - 1];
                current.directive = IsPunct(token, "#");
            }
            current.tokens.push_back(std::move(token));
        }
        finish();
        return true;
    }

    // at is the index of the name: 2 after "#" and "define", 0 for a caller's macro. Defining a
    // name again silently replaces the earlier macro.
    bool Define(const std::vector<Token>& t, size_t at)
    {
        if (at >= t.size() || t[at].kind != Kind::Identifier)
            return Fail("#define needs a macro name");
        if (t[at].text == "defined")
            return Fail("\"defined\" cannot be a macro name");
        Macro macro;
        size_t i = at + 1;
        // A function-like macro's "(" follows its name with no space.
        if (i < t.size() && IsPunct(t[i], "(") && !t[i].space)
        {
            macro.function = true;
            ++i;
            // "F()" closes at once and has no parameters. Otherwise each round takes a name and
            // then needs ")" or ","; a comma demands another name, so "(a,)" is malformed.
            bool closed = i < t.size() && IsPunct(t[i], ")");
            while (!closed)
            {
                if (i < t.size() && IsPunct(t[i], "..."))
                    return Fail("macro \"" + t[at].text + "\": variadic macros are not supported");
                if (i >= t.size() || t[i].kind != Kind::Identifier)
                    return Fail("macro \"" + t[at].text + "\": malformed parameter list");
                if (ParameterIndex(macro, t[i].text) >= 0)
                    return Fail("macro \"" + t[at].text + "\": parameter \"" + t[i].text + "\" given twice");
                macro.parameters.push_back(t[i].text);
                ++i;
                if (i < t.size() && IsPunct(t[i], ")"))
                    closed = true;
                else if (i >= t.size() || !IsPunct(t[i], ","))
                    return Fail("macro \"" + t[at].text + "\": malformed parameter list");
                else
                    ++i;
            }
            ++i;
        }
        // What remains may be empty; the macro then expands to nothing.
        macro.body.assign(t.begin() + ptrdiff_t(std::min(i, t.size())), t.end());
        for (Token& token : macro.body)
            if (IsPunct(token, "##"))
                macro.pastes = token.paste = true;
        // pastes implies a body that is not empty, as front() and back() require. The check gives
        // Paste a token on both sides of a "##".
        if (macro.pastes && (macro.body.front().paste || macro.body.back().paste))
            return Fail("macro \"" + t[at].text + "\": \"##\" cannot stand at either end of a macro");
        m_macros[t[at].text] = std::move(macro);
        return true;
    }

    // The index serves for the arguments too, which are stored in parameter order; -1 means the
    // name is no parameter.
    static int ParameterIndex(const Macro& macro, const std::string& name)
    {
        for (size_t i = 0; i < macro.parameters.size(); ++i)
            if (macro.parameters[i] == name)
                return int(i);
        return -1;
    }

    // The next line of the file into the stack, for arguments that run on.
    bool PullLine(std::vector<Token>& stack)
    {
        // A directive is left unread, so an argument list cannot run across one. Nor can it leave
        // the file, as m_lines holds only the file being read.
        if (m_lines == nullptr || m_next >= m_lines->size() || (*m_lines)[m_next].directive)
            return false;
        const std::vector<Token>& tokens = (*m_lines)[m_next++].tokens;
        for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
            stack.push_back(*it);
        // The line break counts as whitespace before the line's first token, which the reversed
        // push has left on top.
        stack.back().space = true;
        return true;
    }

    // Whether "(" comes next, past the ends of replacements (which end there).
    bool ParenthesisFollows(std::vector<Token>& stack, bool pull)
    {
        // End tokens met here are dropped and their macros may expand again, so with "#define G F"
        // the call "G(1)" finds its "(" beyond G's replacement. If a pulled line does not start
        // with "(", its tokens stay on the stack and are expanded along with the current line.
        for (;;)
        {
            if (stack.empty())
            {
                if (!pull || !PullLine(stack))
                    return false;
                continue;
            }
            if (stack.back().kind != Kind::End)
                return IsPunct(stack.back(), "(");
            m_active.erase(stack.back().text);
            stack.pop_back();
        }
    }

    // Needs the "(" on top of the stack, as ParenthesisFollows leaves it. Collects unexpanded
    // tokens up to the matching ")" and splits at commas outside inner parentheses. Braces and
    // square brackets do not shield a comma: F({1, 2}) has two arguments.
    bool Arguments(const std::string& name, const Macro& macro, std::vector<Token>& stack, bool pull,
                   std::vector<std::vector<Token>>& args)
    {
        stack.pop_back(); // "("
        args.assign(1, {});
        unsigned depth = 0;
        for (;;)
        {
            if (stack.empty())
            {
                if (!pull || !PullLine(stack))
                    return Fail("unterminated argument list of macro \"" + name + "\"");
                continue;
            }
            Token token = std::move(stack.back());
            stack.pop_back();
            if (token.kind == Kind::End)
            {
                m_active.erase(token.text);
                continue;
            }
            // The test for ")" also lowers the depth. At 0 it closes the call, and the wrapped
            // count is not used again; above 0 the ")" belongs to the argument.
            if (IsPunct(token, "("))
                ++depth;
            else if (IsPunct(token, ")") && depth-- == 0)
                break;
            else if (IsPunct(token, ",") && depth == 0)
            {
                args.emplace_back();
                continue;
            }
            args.back().push_back(std::move(token));
        }
        // "F()" arrives here as one empty argument. That is right for a macro with one parameter,
        // but means no arguments for a macro without any.
        if (macro.parameters.empty() && args.size() == 1 && args[0].empty())
            args.clear();
        if (args.size() != macro.parameters.size())
            return Fail("macro \"" + name + "\" takes " + std::to_string(macro.parameters.size()) + " arguments, " +
                        std::to_string(args.size()) + " given");
        return true;
    }

    // Quotes the argument as written, with a gap between tokens as one space and none at the
    // start. Quotes and backslashes are escaped only inside String tokens, so the argument "a"
    // becomes "\"a\"".
    static Token Stringize(const std::vector<Token>& arg)
    {
        Token s;
        s.kind = Kind::String;
        s.text = "\"";
        for (size_t i = 0; i < arg.size(); ++i)
        {
            if (i > 0 && arg[i].space)
                s.text += ' ';
            for (char c : arg[i].text)
            {
                if (arg[i].kind == Kind::String && (c == '"' || c == '\\'))
                    s.text += '\\';
                s.text += c;
            }
        }
        s.text += '"';
        return s;
    }

    // A macro's replacement: parameters stand for their arguments (expanded,
    // or as written beside "#" and "##"), then "##" joins its neighbours.
    bool Replace(const Macro& macro, const std::vector<std::vector<Token>>& args, std::vector<Token>& out)
    {
        // One slot per argument, filled at its first use, so a parameter that occurs five times
        // has its argument expanded once. An empty optional means not expanded yet, unlike an
        // expansion that came to no tokens.
        std::vector<std::optional<std::vector<Token>>> expanded(args.size());
        const std::vector<Token>& body = macro.body;
        for (size_t i = 0; i < body.size(); ++i)
        {
            const Token& b = body[i];
            // "#" quotes only a parameter of a function-like macro; elsewhere it stays a plain
            // token.
            if (macro.function && IsPunct(b, "#") && i + 1 < body.size() && body[i + 1].kind == Kind::Identifier)
            {
                int p = ParameterIndex(macro, body[i + 1].text);
                if (p >= 0)
                {
                    if (!Append(out, Stringize(args[size_t(p)])))
                        return false;
                    ++i;
                    continue;
                }
            }
            int p = macro.function && b.kind == Kind::Identifier ? ParameterIndex(macro, b.text) : -1;
            if (p < 0)
            {
                if (!Append(out, b))
                    return false;
                continue;
            }
            const std::vector<Token>& arg = args[size_t(p)];
            // Beside "##" the argument goes in unexpanded: with "#define A 1" and "#define CAT(x,
            // y) x ## y", CAT(A, B) gives AB and not 1B.
            bool pasted = (i > 0 && body[i - 1].paste) || (i + 1 < body.size() && body[i + 1].paste);
            if (pasted)
            {
                // Keeps a neighbour for the "##", which would otherwise join whatever token stood
                // further along.
                if (arg.empty())
                    out.push_back(Token{std::string(), Kind::Placemarker});
                for (const Token& token : arg)
                    if (!Append(out, token))
                        return false;
                continue;
            }
            std::optional<std::vector<Token>>& e = expanded[size_t(p)];
            if (!e)
            {
                // The argument is complete, so no lines are pulled. The macro being replaced joins
                // m_active only after this, which lets F(F(1)) expand the inner F as well.
                std::vector<Token> stack(arg.rbegin(), arg.rend());
                e.emplace();
                if (!Expand(stack, false, *e))
                    return false;
            }
            for (const Token& token : *e)
                if (!Append(out, token))
                    return false;
        }
        if (macro.pastes && !Paste(out))
            return false;
        // Done after Paste, because the tokens made there start with the flag off.
        for (Token& token : out)
            token.expanded = true;
        return true;
    }

    // Works from left to right, merging the token after each "##" into the last one in joined: "a
    // ## b ## c" makes ab, then abc. Only the tokens that touch the "##" join, so with "x ## y"
    // the arguments "a b" and "c d" give a bc d.
    bool Paste(std::vector<Token>& tokens)
    {
        std::vector<Token> joined;
        joined.reserve(tokens.size());
        for (size_t j = 0; j < tokens.size(); ++j)
        {
            if (!tokens[j].paste)
            {
                joined.push_back(std::move(tokens[j]));
                continue;
            }
            if (joined.empty() || j + 1 >= tokens.size())
                return Fail("\"##\" at either end of a macro's replacement");
            Token right = std::move(tokens[++j]);
            Token& left = joined.back();
            if (right.kind == Kind::Placemarker)
                continue;
            if (left.kind == Kind::Placemarker)
            {
                left = std::move(right);
                continue;
            }
            std::string text = left.text + right.text;
            Token token;
            // The joined text must scan as exactly one token: "x" and "1" make x1, but "." and "x"
            // stop after the "." and fail. The result is not painted, so an identifier made here
            // can still expand.
            if (ScanToken(text, 0, token) != text.size() || token.kind == Kind::Placemarker)
                return Fail("pasting \"" + left.text + "\" and \"" + right.text + "\" does not give a valid token");
            token.space = left.space;
            left = std::move(token);
        }
        tokens.clear();
        for (Token& token : joined)
            if (token.kind != Kind::Placemarker)
                tokens.push_back(std::move(token));
        return true;
    }

    // Expands what the stack holds (its top is the next token) into out.
    // With pull, an invocation's arguments may run on over the file's next
    // lines.
    bool Expand(std::vector<Token>& stack, bool pull, std::vector<Token>& out)
    {
        // Calls nest through Replace, which comes back here to expand arguments. A failure leaves
        // the count raised, as the run is over.
        if (++m_nesting > kHlslMaxMacroDepth)
            return FailDepth();
        while (!stack.empty())
        {
            Token t = std::move(stack.back());
            stack.pop_back();
            if (t.kind == Kind::End)
            {
                m_active.erase(t.text);
                continue;
            }
            auto found = t.kind == Kind::Identifier && !t.painted ? m_macros.find(t.text) : m_macros.end();
            if (found == m_macros.end())
            {
                out.push_back(std::move(t));
                continue;
            }
            // The name stands inside its own replacement: with "#define x x + 1", x becomes "x +
            // 1" and this inner x is painted, so it stays unexpanded even if it later passes
            // through another macro.
            if (m_active.count(t.text) != 0)
            {
                t.painted = true;
                out.push_back(std::move(t));
                continue;
            }
            const Macro& macro = found->second;
            std::vector<Token> replacement;
            if (macro.function)
            {
                // Without a "(" the name of a function-like macro is ordinary text.
                if (!ParenthesisFollows(stack, pull))
                {
                    out.push_back(std::move(t));
                    continue;
                }
                std::vector<std::vector<Token>> args;
                if (!Arguments(t.text, macro, stack, pull, args))
                    return false;
            if (!Replace(macro, args, replacement))
                    return false;
            }
            else if (!Replace(macro, {}, replacement))
                return false;
            // The End goes below the replacement, which is then read again together with the
            // tokens behind it. The macro's name stays in m_active until this End comes up, and
            // that is what stops endless self-expansion.
            Token end;
            end.kind = Kind::End;
            end.text = t.text;
            stack.push_back(std::move(end));
            for (auto it = replacement.rbegin(); it != replacement.rend(); ++it)
                stack.push_back(std::move(*it));
            m_active.insert(t.text);
            if (m_active.size() > kHlslMaxMacroDepth)
                return FailDepth();
        }
        --m_nesting;
        return true;
    }

    // Moves the output to the start of a physical line of the file.
    void Reach(int line)
    {
        // Makes up for lines that wrote nothing: directives, blank lines, skipped branches and
        // lines pulled into a call. Output lines stay level with the source, so plain text needs
        // no "#line".
        for (; m_outLine < line; ++m_outLine)
            m_out += '\n';
    }

    bool Write(int line, const std::vector<Token>& tokens)
    {
        m_emitted += tokens.size();
        if (m_emitted > kHlslMaxExpandedTokens)
            return FailExpansion();
        Reach(line);
        // A macro's token gets a space on both sides, so that it cannot run into its neighbour:
        // with "#define NEG -", "-NEG" is written as "- -" and not as "--".
        bool apart = false;
        for (size_t i = 0; i < tokens.size(); ++i)
        {
            const Token& t = tokens[i];
            // What reads the output next would take a "#" at a line's start
            // for a directive; anywhere else it is no HLSL either.
            if (t.kind == Kind::Punct && t.text[0] == '#')
                return Fail("'" + t.text + "' outside a directive");
            if (i > 0 && (t.space || t.expanded || apart))
                m_out += ' ';
            m_out += t.text;
            apart = t.expanded;
        }
        return true;
    }

    // Serves #if and #elif, whose expression starts at t[2]. "defined" is answered before
    // expansion, which would replace its operand: with "#define A 0", "defined(A)" has to become 1
    // and not turn into "defined(0)".
    bool If(const std::vector<Token>& t, bool& value)
    {
        std::vector<Token> tokens;
        for (size_t i = 2; i < t.size(); ++i)
        {
            if (t[i].kind != Kind::Identifier || t[i].text != "defined")
            {
                tokens.push_back(t[i]);
                continue;
            }
            size_t j = i + 1;
            bool parenthesis = j < t.size() && IsPunct(t[j], "(");
            if (parenthesis)
                ++j;
            if (j >= t.size() || t[j].kind != Kind::Identifier)
                return Fail("\"defined\" needs a macro name");
            Token number;
            number.kind = Kind::Number;
            number.text = m_macros.count(t[j].text) != 0 ? "1" : "0";
            tokens.push_back(number);
            if (parenthesis && (++j >= t.size() || !IsPunct(t[j], ")")))
                return Fail("missing ')' after \"defined\"");
            i = j;
        }
        std::vector<Token> stack(tokens.rbegin(), tokens.rend());
        std::vector<Token> expanded;
        if (!Expand(stack, false, expanded))
            return false;
        std::string error;
        if (!ConditionReader(expanded).Read(value, error))
            return Fail(error);
        return true;
    }

    // Answers whether the name is defined for #ifdef and #ifndef alike; File inverts the value for
    // the latter.
    bool Defined(const std::vector<Token>& t, bool& value)
    {
        if (t.size() < 3 || t[2].kind != Kind::Identifier)
            return Fail("#" + t[1].text + " needs a macro name");
        value = m_macros.count(t[2].text) != 0;
        return true;
    }

    // physical is the directive's line in the including file, without any #line offset. The
    // recursion through File runs between the two "#line" marks written here.
    bool Include(const std::vector<Token>& directive, int physical)
    {
        std::vector<Token> t(directive.begin() + 2, directive.end());
        if (!t.empty() && t[0].kind != Kind::String && !IsPunct(t[0], "<"))
        {
            // "#include NAME": the name's expansion holds the file.
            std::vector<Token> stack(t.rbegin(), t.rend());
            t.clear();
            if (!Expand(stack, false, t))
                return false;
        }
        std::string file;
        bool local = true;
        if (!t.empty() && t[0].kind == Kind::String && t[0].text.size() >= 2 && t[0].text[0] == '"' &&
            t[0].text.back() == '"')
            file = t[0].text.substr(1, t[0].text.size() - 2);
        else if (!t.empty() && IsPunct(t[0], "<"))
        {
            local = false;
            size_t i = 1;
            // Puts a name in <> together again from its tokens: "sub/a.h" comes as sub, /, a, .
            // and h. Without a ">" the name is cleared and the error below reports it.
            for (; i < t.size() && !IsPunct(t[i], ">"); ++i)
                file += (i > 1 && t[i].space ? " " : "") + t[i].text;
            if (i == t.size())
                file.clear();
        }
        if (file.empty())
            return Fail("#include needs a file name in \"\" or <>");
        auto cached = m_included.find(file);
        if (cached == m_included.end())
        {
            // A quoted name is tried as local and then as system, a name in <> as system only.
            // data is reset in between, as the first attempt may have changed it; success with
            // null data counts as not opened.
            const void* data = nullptr;
            UINT bytes = 0;
            bool opened = m_include != nullptr &&
                          ((local && SUCCEEDED(m_include->Open(D3DXINC_LOCAL, file.c_str(), nullptr, &data, &bytes)) &&
                            data != nullptr) ||
                           ((data = nullptr, SUCCEEDED(m_include->Open(D3DXINC_SYSTEM, file.c_str(), nullptr, &data,
                                                                        &bytes))) &&
                            data != nullptr));
            if (!opened)
                return Fail("cannot open include file \"" + file + "\"");
            // The text is copied before Close gives the handler's buffer back. The key is the name
            // as written, so including it again does not open it again.
            cached = m_included.emplace(file, std::string(static_cast<const char*>(data), bytes)).first;
            m_include->Close(data);
        }
        // Repeated inclusions count too, so a file that keeps including itself ends here. The byte
        // total below likewise adds a cached text each time.
        if (++m_includes > kHlslMaxIncludes)
            return Fail("more than " + std::to_string(kHlslMaxIncludes) + " files included");
        m_includedBytes += cached->second.size();
        if (m_includedBytes > kHlslMaxIncludedBytes)
            return Fail("the includes read more than " + std::to_string(kHlslMaxIncludedBytes >> 20) + " MB");
        Reach(physical);
        m_out += "#line 1 \"" + file + "\"\n";
        const std::string text = cached->second;
        if (!File(text, file))
            return false;
        m_out += "#line " + std::to_string(physical + 1 + m_offset) + " \"" + m_display + "\"\n";
        m_outLine = physical + 1;
        return true;
    }

    // "#line N" or "#line N "name"": the next line is line N (of that name).
    bool LineDirective(const std::vector<Token>& t, int physical)
    {
        // Nine digits at most, so std::stoi cannot overflow a 32-bit int; signs and suffixes are
        // refused.
        if (t.size() < 3 || t[2].kind != Kind::Number || t[2].text.size() > 9 ||
            t[2].text.find_first_not_of("0123456789") != std::string::npos)
            return Fail("#line needs a line number");
        int number = std::stoi(t[2].text);
        if (t.size() > 3)
        {
            if (t[3].kind != Kind::String || t[3].text.size() < 2 || t[3].text[0] != '"' || t[3].text.back() != '"')
                return Fail("#line needs a file name in \"\"");
            m_display = t[3].text.substr(1, t[3].text.size() - 2);
        }
        m_offset = number - (physical + 1);
        Reach(physical);
        // No newline follows, because m_outLine still stands on this line; the next Reach adds it.
        m_out += "#line " + std::to_string(number) + " \"" + m_display + "\"";
        return true;
    }

    // Not owned. It may be null, in which case an #include that is reached fails.
    ID3DXInclude* m_include;
    std::string& m_out;
    std::string& m_error;
    std::unordered_map<std::string, Macro> m_macros;
    // Macros whose replacement is still being read; each has an End waiting on a stack.
    std::unordered_set<std::string> m_active;
    std::map<std::string, std::string> m_included;
    // This and the next four totals are not reset between lines or files, so their limits hold for
    // the whole run.
    uint64_t m_work = 0;
    uint64_t m_bytes = 0;
    uint64_t m_emitted = 0;
    uint64_t m_includedBytes = 0;
    unsigned m_includes = 0;
    // Calls of Expand in progress.
    unsigned m_nesting = 0;
    // The file being read: its name in messages, the line of messages, what
    // #line adds to physical lines, the output's physical line, its lines and
    // the next of them.
    std::string m_display;
    int m_line = 1;
    int m_offset = 0;
    int m_outLine = 1;
    // Points to a local of the File call in progress; null while the caller's macros are read.
    const std::vector<Line>* m_lines = nullptr;
    size_t m_next = 0;
};

} // namespace

// Macros and included texts do not carry over from one call to the next. On false, error holds the
// first message and output may hold part of the result.
bool PreprocessHlslText(std::string_view source, const std::string& name, const D3DXMACRO* macros,
                        ID3DXInclude* include, std::string& output, std::string& error)
{
    output.clear();
    error.clear();
    Preprocessor preprocessor(include, output, error);
    return preprocessor.Predefine(macros, name) && preprocessor.File(source, name);
}
