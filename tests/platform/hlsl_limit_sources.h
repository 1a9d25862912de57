#pragma once
// Shader sources that probe the compiler's limits, for the limit tests in
// process and the ones that run zptool.

#include <string>

namespace hlsltest {

inline std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// A pixel program whose third line returns the expression.
inline std::string Returning(const std::string& expression)
{
    return "float4 ps_main(float4 c : COLOR0) : COLOR\n{\n    return float4(" + expression + ", 0, 0, 1);\n}\n";
}

} // namespace hlsltest
