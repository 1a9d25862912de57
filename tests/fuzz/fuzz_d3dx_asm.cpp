// Reads any input as vertex-shader assembly and, from the same bytes, as HLSL
// for the declaration reader the compiler runs before glslang. A program
// that assembles must come out as a record that reads back.
#include "fuzz_registry.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_asm.h"
#include "platform/d3dx9/d3dx9_hlsl_source.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_d3dx_asm {

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    ProgramRecord record;
    std::string messages;
    std::vector<AsmRegisterRun> runs;
    if (AssembleVertexProgram(text, record, messages, &runs))
    {
        std::vector<uint8_t> bytes = WriteProgramRecord(record);
        ProgramRecord again;
        std::string error;
        if (!ReadProgramRecord(bytes.data(), bytes.size(), again, error) || again.glsl != record.glsl)
            std::abort();
        for (const AsmRegisterRun& run : runs)
            if (run.second == 0 || run.first + run.second > kVertexFloatRegisters)
                std::abort();
    }
    else if (messages.empty())
        std::abort();
    HlslProgramSource source;
    std::string error;
    if (ParseHlslSource(text, "fuzz", source, error))
        for (const HlslItem& item : source.items)
            if (item.begin > item.end || item.end > text.size())
                std::abort();
    return 0;
}

} // namespace fuzz_d3dx_asm

ZP_FUZZ_TARGET(fuzz_d3dx_asm)
