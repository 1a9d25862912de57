#include "platform/d3dx9/d3dx9_hlsl_limits.h"

#include "platform/d3dx9/d3dx9_hlsl_source.h"

#include <cstring>
#include <vector>

namespace {

bool IsOperator(const std::string& text)
{
    return text.size() == 1 && std::strchr("+-*/%<>=!~&|^?:.", text[0]) != nullptr;
}

} // namespace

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
