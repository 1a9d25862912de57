#pragma once
// The vertex-shader assembler behind D3DXAssembleShader: vs_1_1 and vs_2_0
// text (dcl_*, def, arithmetic and matrix instructions, a0, the output
// registers) translated into a GLSL vertex program of the layer's record.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ProgramRecord;

// A run of constant registers: first register and count.
using AsmRegisterRun = std::pair<unsigned, unsigned>;

// False with "line N: error: ..." for anything that is not such a program.
// readRuns, when given, receives the runs of constant registers the program
// reads from the device (def'd registers are the program's own); a relative
// read c[a0.x + N] reads from N to the last register.
bool AssembleVertexProgram(std::string_view text, ProgramRecord& record, std::string& messages,
                           std::vector<AsmRegisterRun>* readRuns = nullptr);
