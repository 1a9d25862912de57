// Compiled program records from outside: any bytes must give a record or a
// reason, and a record read must write back to bytes that read the same.
#include "fuzz_registry.h"
#include "platform/d3d9/d3d9_program_record.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_shader_record {

int TestOneInput(const uint8_t* data, size_t size)
{
    ProgramRecord record;
    std::string error;
    if (size >= kProgramRecordHeaderSize)
        ProgramRecordSize(data);
    if (!ReadProgramRecord(data, size, record, error))
    {
        if (error.empty())
            std::abort();
        return 0;
    }
    std::vector<uint8_t> again = WriteProgramRecord(record);
    ProgramRecord second;
    if (!ReadProgramRecord(again.data(), again.size(), second, error))
        std::abort();
    if (second.glsl != record.glsl || second.inputs.size() != record.inputs.size() ||
        second.samplers.size() != record.samplers.size() || second.constants.size() != record.constants.size())
        std::abort();
    return 0;
}

} // namespace fuzz_shader_record

ZP_FUZZ_TARGET(fuzz_shader_record)
