#pragma once
// The graphics service on the null back end with its call trace, for the
// tests of 2D drawing, render targets and screenshots.

#include "graphics/graphics_test_support.h"
#include "graphics/zp_graphics_2d_state.h"

#include "platform/d3d9/null/d3d9_null.h"

#include <string>
#include <vector>

namespace graphics_test {

class NullServiceTest : public GraphicsTest
{
protected:
    void SetUp() override { ASSERT_TRUE(SetD3DBackend("null")); }

    // Starts the service and the trace.
    void Start()
    {
        ASSERT_TRUE(StartService());
        Controls().SetTraceEnabled(true);
        Controls().ClearTrace();
    }
    NullD3DControls& Controls() { return *GetNullD3DControls(graphics->GetDevice()); }
    IDirect3DDevice9* Device() { return graphics->GetDevice(); }
    Graphics2DState& State() { return graphics->Get2DState(); }

    // Trace lines since the last ClearTrace that start with head.
    std::vector<std::string> Lines(const std::string& head)
    {
        std::vector<std::string> out;
        for (const std::string& line : Controls().TraceLines())
            if (line.compare(0, head.size(), head) == 0)
                out.push_back(line);
        return out;
    }
    size_t Count(const std::string& head) { return Lines(head).size(); }
};

} // namespace graphics_test
