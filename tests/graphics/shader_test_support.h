#pragma once
// The graphics service on the null back end with the sample data's shader
// sources: standard constants put back to their start-up state, the device's
// call trace, and programs compiled from text.

#include "graphics/graphics_test_support.h"
#include "graphics/zp_graphics_shaders.h"
#include "graphics/zp_standard_constants.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "support/log_capture.h"

#include <algorithm>
#include <string>

namespace graphics_test {

class ShaderService : public GraphicsTest
{
protected:
    void SetUp() override
    {
        ResetStandardShaderConstants();
        ASSERT_TRUE(SetD3DBackend("null"));
        ASSERT_TRUE(StartService());
        ASSERT_NE(Controls(), nullptr);
    }
    void TearDown() override { ResetStandardShaderConstants(); }

    NullD3DControls* Controls() { return GetNullD3DControls(graphics->GetDevice()); }
    void Trace()
    {
        Controls()->SetTraceEnabled(true);
        Controls()->ClearTrace();
    }
    // Trace lines that begin with the piece.
    size_t TraceCount(const std::string& head)
    {
        std::vector<std::string> lines = Controls()->TraceLines();
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.compare(0, head.size(), head) == 0; }));
    }
    GraphicsShaderState& State() { return graphics->GetShaderState(); }
    // A program compiled from text (entry vs_main or ps_main).
    ShaderProgram* Compile(const std::string& source, bool vertex)
    {
        return graphics->GetShaderLibrary()->CompileProgram(source + std::string(1, '\0'), "test.fx", "", vertex);
    }
};

} // namespace graphics_test
