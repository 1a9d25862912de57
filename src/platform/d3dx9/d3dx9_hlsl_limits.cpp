#include "platform/d3dx9/d3dx9_hlsl_limits.h"

#include "platform/d3dx9/d3dx9_hlsl_source.h"
#include "platform/d3dx9/d3dx9_shader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

uint64_t AddCapped(uint64_t a, uint64_t b)
{
    return std::min(a + b, kHlslMaxExpandedTokens + 1);
}

struct PpToken
{
    std::string text;
    bool identifier = false;
};

// One line as the preprocessor sees it: continuations joined, comments gone.
struct LogicalLine
{
    int line = 1;
    std::vector<PpToken> tokens;
    bool directive = false;
};

struct Macro
{
    bool function = false;
    std::vector<std::string> parameters;
    std::vector<PpToken> body;
};

// What a macro use expands to: its token count, and the function-like macro
// its expansion ends with (which may take its arguments from what follows).
struct Expansion
{
    uint64_t tokens = 0;
    std::string tail;
};

class SourceLimits
{
public:
    SourceLimits(ID3DXInclude* include, std::map<std::string, std::string>& included, std::string& error)
        : m_include(include), m_included(included), m_error(error)
    {
    }

    bool AddPredefined(const D3DXMACRO* macros)
    {
        for (const D3DXMACRO* m = macros; m != nullptr && m->Name != nullptr; ++m)
        {
            std::string text = std::string(m->Name) + " " + (m->Definition ? m->Definition : "");
            std::replace(text.begin(), text.end(), '\n', ' ');
            std::replace(text.begin(), text.end(), '\r', ' ');
            std::vector<LogicalLine> lines;
            if (!Split(text, "macros", lines) || lines.empty())
                continue;
            Define(lines[0].tokens, 0);
        }
        return true;
    }

    bool File(std::string_view text, const std::string& name, unsigned includeDepth)
    {
        if (!CheckBrackets(text, name))
            return false;
        std::vector<LogicalLine> lines;
        if (!Split(text, name, lines))
            return true; // glslang reports an unterminated comment itself
        // Branches of #ifdef / #ifndef follow the macros known; those of #if
        // count as taken, which can only overestimate.
        std::vector<int> conditions; // 1 taken, 0 skipped, 2 unknown
        auto active = [&] { return std::all_of(conditions.begin(), conditions.end(), [](int c) { return c != 0; }); };
        for (const LogicalLine& line : lines)
        {
            m_file = &name;
            m_line = line.line;
            const std::vector<PpToken>& t = line.tokens;
            if (!line.directive)
            {
                if (active() && !Count(t))
                    return false;
                continue;
            }
            std::string word = t.size() > 1 ? t[1].text : std::string();
            if (word == "ifdef" || word == "ifndef")
            {
                bool defined = t.size() > 2 && m_macros.count(t[2].text) != 0;
                conditions.push_back(defined == (word == "ifdef") ? 1 : 0);
            }
            else if (word == "if")
            {
                conditions.push_back(2);
                if (active() && !Count(std::vector<PpToken>(t.begin() + 2, t.end())))
                    return false;
            }
            else if (word == "elif" || word == "else")
            {
                if (!conditions.empty())
                    conditions.back() = conditions.back() == 1 ? 0 : 2;
            }
            else if (word == "endif")
            {
                if (!conditions.empty())
                    conditions.pop_back();
            }
            else if (!active())
                continue;
            else if (word == "define")
                Define(std::vector<PpToken>(t.begin() + 2, t.end()), 0);
            else if (word == "undef" && t.size() > 2)
            {
                m_macros.erase(t[2].text);
                m_memo.clear();
            }
            else if (word == "include" && !Include(t, includeDepth))
                return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& what)
    {
        m_error = *m_file + "(" + std::to_string(m_line) + "): error: " + what;
        return false;
    }

    // Bracket depth over the whole file, directives included (the
    // preprocessor's own expression reader descends through them too).
    bool CheckBrackets(std::string_view text, const std::string& name)
    {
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
                    break; // nothing after an open comment counts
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
    static bool Split(std::string_view text, const std::string&, std::vector<LogicalLine>& out)
    {
        int line = 1;
        size_t i = 0;
        const size_t n = text.size();
        LogicalLine current;
        bool lineStart = true;
        auto finish = [&] {
            if (!current.tokens.empty())
                out.push_back(std::move(current));
            current = LogicalLine{};
            lineStart = true;
        };
        while (i < n)
        {
            char c = text[i];
            if (c == '\\' && i + 1 < n && (text[i + 1] == '\n' || text[i + 1] == '\r'))
            {
                i += text[i + 1] == '\r' && i + 2 < n && text[i + 2] == '\n' ? 3 : 2;
                ++line;
                continue;
            }
            if (c == '\n')
            {
                finish();
                ++line;
                ++i;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c)) || c == '\0')
            {
                ++i;
                continue;
            }
            if (c == '/' && i + 1 < n && text[i + 1] == '/')
            {
                i = SkipHlslLineComment(text, i);
                continue;
            }
            if (c == '/' && i + 1 < n && text[i + 1] == '*')
            {
                i = SkipHlslBlockComment(text, i, line);
                if (i == std::string_view::npos)
                    return false;
                continue;
            }
            if (current.tokens.empty())
                current.line = line;
            PpToken token;
            if (IsHlslIdentStart(c))
            {
                token.text = std::string(ScanHlslIdentifier(text, i));
                token.identifier = true;
            }
            else if (std::isdigit(static_cast<unsigned char>(c)))
            {
                size_t start = i;
                while (i < n && (IsHlslIdentChar(text[i]) || text[i] == '.'))
                    ++i;
                token.text = std::string(text.substr(start, i - start));
            }
            else if (c == '"' || c == '\'')
            {
                size_t start = i++;
                while (i < n && text[i] != c && text[i] != '\n')
                    i += text[i] == '\\' && i + 1 < n && text[i + 1] != '\n' ? 2 : 1;
                if (i < n && text[i] == c)
                    ++i;
                token.text = std::string(text.substr(start, i - start));
            }
            else
            {
                token.text = std::string(1, c);
                ++i;
            }
            if (lineStart && token.text == "#")
                current.directive = true;
            lineStart = false;
            current.tokens.push_back(std::move(token));
        }
        finish();
        return true;
    }

    // "NAME body" or "NAME(a, b) body".
    void Define(const std::vector<PpToken>& t, size_t at)
    {
        if (at >= t.size() || !t[at].identifier)
            return;
        Macro macro;
        size_t i = at + 1;
        // A function-like macro's "(" follows its name directly; the token
        // reader has dropped the spacing, so "#define A (x)" counts as one
        // too, which can only overestimate.
        if (i < t.size() && t[i].text == "(")
        {
            macro.function = true;
            for (++i; i < t.size() && t[i].text != ")"; ++i)
                if (t[i].identifier)
                    macro.parameters.push_back(t[i].text);
            if (i < t.size())
                ++i;
        }
        macro.body.assign(t.begin() + ptrdiff_t(std::min(i, t.size())), t.end());
        m_macros[t[at].text] = std::move(macro);
        m_memo.clear();
    }

    bool Include(const std::vector<PpToken>& t, unsigned depth)
    {
        if (m_include == nullptr || t.size() < 3 || depth >= 32)
            return true;
        std::string file;
        if (t[2].text.size() >= 2 && t[2].text[0] == '"')
            file = t[2].text.substr(1, t[2].text.size() - 2);
        else if (t[2].text == "<")
            for (size_t i = 3; i < t.size() && t[i].text != ">"; ++i)
                file += t[i].text;
        if (file.empty())
            return true;
        auto cached = m_included.find(file);
        if (cached == m_included.end())
        {
            const void* data = nullptr;
            UINT bytes = 0;
            if (FAILED(m_include->Open(D3DXINC_LOCAL, file.c_str(), nullptr, &data, &bytes)) || data == nullptr)
            {
                data = nullptr;
                if (FAILED(m_include->Open(D3DXINC_SYSTEM, file.c_str(), nullptr, &data, &bytes)) || data == nullptr)
                    return true; // the preprocessor reports it
            }
            cached = m_included.emplace(file, std::string(static_cast<const char*>(data), bytes)).first;
            m_include->Close(data);
        }
        if (++m_includes > kHlslMaxIncludes)
            return Fail("more than " + std::to_string(kHlslMaxIncludes) + " files included");
        m_includedBytes += cached->second.size();
        if (m_includedBytes > kHlslMaxIncludedBytes)
            return Fail("the includes read more than " + std::to_string(kHlslMaxIncludedBytes >> 20) + " MB");
        const std::string text = cached->second;
        const std::string* file0 = m_file;
        int line0 = m_line;
        bool ok = File(text, file, depth + 1);
        m_file = file0;
        m_line = line0;
        return ok;
    }

    // The expansion of a line's tokens, added to the total.
    bool Count(const std::vector<PpToken>& t)
    {
        m_depth = 0;
        uint64_t tokens = Weigh(t, nullptr, nullptr).tokens;
        if (m_tooDeep)
            return Fail("macros nested deeper than " + std::to_string(kHlslMaxMacroDepth) + " levels");
        m_total = AddCapped(m_total, tokens);
        if (m_total > kHlslMaxExpandedTokens)
            return Fail("macro expansion exceeds " + std::to_string(kHlslMaxExpandedTokens) + " tokens");
        return true;
    }

    // The arguments of a call whose "(" is at t[open]; at returns past ")".
    static bool Arguments(const std::vector<PpToken>& t, size_t open, std::vector<std::vector<PpToken>>& args,
                          size_t& at)
    {
        int depth = 0;
        args.assign(1, {});
        for (size_t i = open + 1; i < t.size(); ++i)
        {
            const std::string& s = t[i].text;
            if (s == "(")
                ++depth;
            else if (s == ")" && depth-- == 0)
            {
                at = i + 1;
                return true;
            }
            else if (s == "," && depth == 0)
            {
                args.emplace_back();
                continue;
            }
            args.back().push_back(t[i]);
        }
        return false;
    }

    // A sequence's expansion; within a function-like macro's body its
    // parameters stand for their arguments' expansions.
    Expansion Weigh(const std::vector<PpToken>& t, const Macro* inside, const std::vector<uint64_t>* arguments)
    {
        Expansion out;
        if (++m_depth > kHlslMaxMacroDepth || m_tooDeep)
        {
            m_tooDeep = true;
            --m_depth;
            return out;
        }
        for (size_t i = 0; i < t.size();)
        {
            const PpToken& token = t[i];
            std::string tail;
            if (inside && token.identifier)
            {
                auto p = std::find(inside->parameters.begin(), inside->parameters.end(), token.text);
                if (p != inside->parameters.end())
                {
                    size_t index = size_t(p - inside->parameters.begin());
                    out.tokens = AddCapped(out.tokens, arguments && index < arguments->size() ? (*arguments)[index] : 1);
                    out.tail.clear();
                    ++i;
                    continue;
                }
            }
            auto found = token.identifier ? m_macros.find(token.text) : m_macros.end();
            std::string name = token.text;
            ++i;
            if (found != m_macros.end() && !m_active.count(name))
            {
                Expansion e;
                if (!found->second.function)
                    e = Object(name, found->second);
                else if (i < t.size() && t[i].text == "(")
                    e = Call(name, found->second, t, i, inside, arguments);
                else
                {
                    // A function-like name without arguments stays itself,
                    // unless what follows the expansion supplies them.
                    e.tokens = 1;
                    e.tail = name;
                }
                // An expansion ending in a function-like name takes the
                // arguments that follow it.
                while (!e.tail.empty() && i < t.size() && t[i].text == "(" && !m_tooDeep)
                {
                    auto callee = m_macros.find(e.tail);
                    if (callee == m_macros.end() || m_active.count(e.tail))
                        break;
                    Expansion call = Call(e.tail, callee->second, t, i, inside, arguments);
                    e.tokens = AddCapped(e.tokens, call.tokens);
                    e.tail = call.tail;
                }
                out.tokens = AddCapped(out.tokens, e.tokens);
                out.tail = e.tail;
                continue;
            }
            out.tokens = AddCapped(out.tokens, 1);
            out.tail.clear();
        }
        --m_depth;
        return out;
    }

    Expansion Object(const std::string& name, const Macro& macro)
    {
        std::string key = name;
        if (auto memo = m_memo.find(key); memo != m_memo.end())
            return memo->second;
        m_active.insert(name);
        Expansion e = Weigh(macro.body, nullptr, nullptr);
        m_active.erase(name);
        e.tokens = std::max<uint64_t>(e.tokens, 1);
        if (!m_tooDeep)
            m_memo[key] = e;
        return e;
    }

    // A call at t[open] == "("; open moves past its ")" (to the end when it
    // has none).
    Expansion Call(const std::string& name, const Macro& macro, const std::vector<PpToken>& t, size_t& open,
                   const Macro* inside, const std::vector<uint64_t>* arguments)
    {
        std::vector<std::vector<PpToken>> args;
        size_t next = t.size();
        bool closed = Arguments(t, open, args, next);
        open = next;
        std::vector<uint64_t> weights;
        std::string key = name;
        for (const std::vector<PpToken>& arg : args)
        {
            weights.push_back(std::max<uint64_t>(Weigh(arg, inside, arguments).tokens, 1));
            key += "," + std::to_string(weights.back());
        }
        if (!closed)
            return Expansion{1, std::string()};
        if (auto memo = m_memo.find(key); memo != m_memo.end())
            return memo->second;
        m_active.insert(name);
        Expansion e = Weigh(macro.body, &macro, &weights);
        m_active.erase(name);
        e.tokens = std::max<uint64_t>(e.tokens, 1);
        if (!m_tooDeep)
            m_memo[key] = e;
        return e;
    }

    ID3DXInclude* m_include;
    std::map<std::string, std::string>& m_included;
    std::string& m_error;
    std::map<std::string, Macro> m_macros;
    std::map<std::string, Expansion> m_memo;
    std::set<std::string> m_active;
    uint64_t m_total = 0;
    uint64_t m_includedBytes = 0;
    unsigned m_includes = 0;
    unsigned m_depth = 0;
    bool m_tooDeep = false;
    const std::string* m_file = nullptr;
    int m_line = 1;
};

bool IsOperator(const std::string& text)
{
    return text.size() == 1 && std::strchr("+-*/%<>=!~&|^?:.", text[0]) != nullptr;
}

} // namespace

bool CheckHlslSourceLimits(std::string_view source, const std::string& name, const D3DXMACRO* macros,
                           ID3DXInclude* include, std::map<std::string, std::string>& included, std::string& error)
{
    SourceLimits limits(include, included, error);
    limits.AddPredefined(macros);
    return limits.File(source, name, 0);
}

bool CheckHlslTokenLimits(const HlslTokens& tokens, std::string& error)
{
    // Operators counted per bracket level of the current expression; a
    // bracketed group counts as one step of the level around it. Each level
    // also counts the "else" branches chained one inside the other.
    struct Level
    {
        unsigned chain = 0;
        unsigned elses = 0;
    };
    std::vector<Level> levels(1);
    const std::vector<HlslToken>& t = tokens.tokens;
    auto fail = [&](const HlslToken& at, const std::string& what) {
        error = tokens.files[size_t(at.file)] + "(" + std::to_string(at.line) + "): error: " + what;
        return false;
    };
    auto nextIsElse = [&](size_t i) { return i + 1 < t.size() && t[i + 1].text == "else"; };
    const std::string chainText = "an expression chains more than " + std::to_string(kHlslMaxOperatorChain) +
                                  " operators";
    const std::string nestText = "brackets nested deeper than " + std::to_string(kHlslMaxNesting) + " levels";
    for (size_t i = 0; i < t.size(); ++i)
    {
        const std::string& s = t[i].text;
        if (t[i].kind == HlslToken::Identifier)
        {
            if (s == "else" && ++levels.back().elses > kHlslMaxNesting)
                return fail(t[i], "statements nested deeper than " + std::to_string(kHlslMaxNesting) + " levels");
            continue;
        }
        if (t[i].kind != HlslToken::Punct)
            continue;
        if (s == "(" || s == "[" || s == "{")
        {
            if (levels.size() >= kHlslMaxNesting)
                return fail(t[i], nestText);
            levels.emplace_back();
        }
        else if (s == ")" || s == "]" || s == "}")
        {
            if (levels.size() > 1)
                levels.pop_back();
            // A group in an expression (a cast, a call, an index) is a step
            // of the chain around it, as deep for the parser as an operator.
            if (s != "}" && ++levels.back().chain > kHlslMaxOperatorChain)
                return fail(t[i], chainText);
            if (s == "}")
            {
                levels.back().chain = 0;
                if (!nextIsElse(i))
                    levels.back().elses = 0;
            }
        }
        else if (s == ";" || s == ",")
        {
            levels.back().chain = 0;
            if (s == ";" && !nextIsElse(i))
                levels.back().elses = 0;
        }
        else if (IsOperator(s) && ++levels.back().chain > kHlslMaxOperatorChain)
            return fail(t[i], chainText);
    }
    return true;
}
