#pragma once
// Helpers of the settings and value tests: a log capture and a settings file
// written into a temporary folder and loaded by a private compiler.

#include "kernel/zp_log.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <string>

namespace settings_test {

// The value of a variable as text ("<none>" when it does not exist).
inline std::string VariableText(ZP_COMPILER& compiler, const char* name)
{
    ZP_SCRIPT_VALUE* value = GetGlobalVariable(&compiler.GetGlobals(), name);
    return value ? std::string(value->ToString().GetText()) : std::string("<none>");
}

// Writes a settings text into the folder and loads it with the flags.
inline bool LoadSettingsText(ZP_COMPILER& compiler, const TempDir& dir, const std::string& text, int32_t flags,
                             const std::string& fileName = "settings.ini")
{
    std::string path = dir.Write(fileName, text);
    return compiler.LoadVariables(path.c_str(), flags);
}

} // namespace settings_test

using namespace settings_test;
