#pragma once
// A check of compiled programs' GLSL for the shader tests: the GLSL 330 front
// end of glslang reads it as the gl back end will build it.

#include "platform/d3d9/d3d9_program_record.h"

#include <string>

// Checks programs' GLSL with a GLSL 330 front end as the back end will build
// it (a version line, ZP_SHADE defined); with both stages, also that they
// agree on their interface. False with the front end's log.
bool CheckProgramGlsl(const ProgramRecord& vertex, const ProgramRecord* pixel, std::string& log);
