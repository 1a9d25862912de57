// Parses any input as an effect file: the HLSL compiler's preprocessor with
// its bounds, then the effect's own syntax (globals with semantics and
// annotations, sampler_state blocks, techniques, passes and their states).
// Inputs are bounded to 8 KB. A parse gives either the HLSL left for the
// compiler, as long as the text, or an error naming a line.
#include "fuzz_registry.h"
#include "platform/d3dx9/d3dx9_effect.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_d3dx_effect {

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    std::string hlsl, error;
    const bool ok =
        D3DXParseEffectText(reinterpret_cast<const char*>(data), UINT(size), "fuzz.fx", &hlsl, &error);
    if (ok != error.empty())
        std::abort();
    if (!ok && error.find("error") == std::string::npos)
        std::abort();
    return 0;
}

} // namespace fuzz_d3dx_effect

ZP_FUZZ_TARGET(fuzz_d3dx_effect)
