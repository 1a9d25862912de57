// Compiles any input as HLSL through glslang and SPIRV-Cross: the text up to
// the first NUL byte is the program, the rest is what every "#include" reads.
// A text that names "vs_main" is a vertex program, any other a pixel program
// with "ps_main". Inputs are bounded to 4 KB; the compiler's own bounds on
// nesting, operator chains and macro expansion keep each run short. A compile
// gives either GLSL or a message.
#include "fuzz_include.h"
#include "fuzz_registry.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_hlsl_compile {

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    FuzzInclude include(input);
    std::string program(include.Program());
    bool vertex = program.find("vs_main") != std::string::npos;
    HlslCompileRequest request;
    request.source = program;
    request.sourceName = "fuzz.fx";
    request.include = &include;
    request.entry = vertex ? "vs_main" : "ps_main";
    request.profile = vertex ? "vs_2_0" : "ps_2_0";
    ProgramRecord record;
    std::string messages;
    if (CompileHlsl(request, record, messages))
    {
        if (record.glsl.empty())
            std::abort();
    }
    else if (messages.empty())
        std::abort();
    return 0;
}

} // namespace fuzz_hlsl_compile

ZP_FUZZ_TARGET(fuzz_hlsl_compile)
