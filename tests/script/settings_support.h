#pragma once
// Helpers of the settings and value tests: a log capture and a settings file
// written into a temporary folder and loaded by a private compiler.

#include "kernel/zp_log.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "support/temp_dir.h"

#include <string>

namespace settings_test {

// Collects every log line while it lives.
class LogCapture
{
public:
    LogCapture() { LogSetSink(&LogCapture::Receive, this); }
    ~LogCapture() { LogSetSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& Text() const { return m_text; }
    bool Contains(const std::string& piece) const { return m_text.find(piece) != std::string::npos; }
    bool HasErrorOrWarning() const { return Contains(LOG_PREFIX_ERROR) || Contains(LOG_PREFIX_WARNING); }
    void Clear() { m_text.clear(); }

private:
    static void Receive(const char* line, size_t length, void* user)
    {
        static_cast<LogCapture*>(user)->m_text.append(line, length);
    }

    std::string m_text;
};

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
