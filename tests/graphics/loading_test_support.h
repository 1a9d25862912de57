#pragma once
// A graphics service for the loading screen and overlay tests: it records
// every textured rectangle and rotated quad with the texture bound on stage
// 0 and the technique depth at the time, and its render-target steps answer
// as the test says; an input map that records its blocking.

#include "graphics/graphics_test_support.h"
#include "kernel/zp_input.h"

#include <string>
#include <vector>

namespace graphics_test {

struct RectDraw
{
    RECT rect;
    uint32_t colour = 0;
    std::string texture; // name of the stage-0 texture, empty for none
    uint32_t techniqueDepth = 0;
};

struct QuadDraw
{
    RECT rect;
    uint32_t colour = 0;
    float uv[4] = {};
    float angle = 0.0f;
    bool hasCentre = false;
    Vector3 centre;
    std::string texture;
    uint32_t techniqueDepth = 0;
};

class RecordingGraphics : public TestGraphics
{
public:
    std::vector<RectDraw> rects;
    std::vector<QuadDraw> quads;
    // The render-target steps, in order ("save", "reset", "restore").
    std::vector<std::string> targetSteps;
    bool saveResult = true;
    bool resetResult = true;
    bool hideDevice = false;

    void DrawTexturedRect(const RECT& rect, uint32_t colour, const float* uv) override;
    void DrawRotatedQuad(const RECT& rect, uint32_t colour, const float* textureRect, float angle,
                         const Vector3* centre) override;
    bool SaveRenderTarget() override;
    bool ResetRenderTarget() override;
    bool RestoreRenderTarget() override;
    IDirect3DDevice9* GetDevice() override { return hideDevice ? nullptr : ZP_GRAPHICS::GetDevice(); }

private:
    std::string StageTextureName();
};

class RecordingInput : public ZP_INPUT
{
public:
    std::vector<bool> blocks;
    void SetBlocked(bool blocked) override
    {
        blocks.push_back(blocked);
        ZP_INPUT::SetBlocked(blocked);
    }
    bool Blocked() const { return !blocks.empty() && blocks.back(); }
};

// The service of the fixture is a RecordingGraphics; the kernel steps 1/60 s
// at a time and an input map is the process's.
class RecordingGraphicsTest : public GraphicsTest
{
protected:
    RecordingGraphicsTest();
    bool StartRecording();
    // Both phases of one frame.
    void Frame();

    RecordingGraphics* recording = nullptr;
    RecordingInput input;
    ScopedGlobal<ZP_INPUT> useInput{g_input, &input};
};

} // namespace graphics_test
