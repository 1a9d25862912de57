/*
 * Keeps draws and render-target steps in lists instead of performing them, so tests can compare
 * what was asked for and in which order. StartRecording must run before Frame, which drives the
 * service it installs.
 */
#include "graphics/loading_test_support.h"

namespace graphics_test {

// No bound texture and a texture without a name both give an empty string.
std::string RecordingGraphics::StageTextureName()
{
    GENERAL_TEXTURE* texture = GetStageTexture(0);
    return texture && texture->GetName() ? texture->GetName() : "";
}

void RecordingGraphics::DrawTexturedRect(const RECT& rect, uint32_t colour, const float*)
{
    rects.push_back(RectDraw{rect, colour, StageTextureName(), GetTechniqueDepth()});
}

void RecordingGraphics::DrawRotatedQuad(const RECT& rect, uint32_t colour, const float* textureRect, float angle,
                                        const Vector3* centre)
{
    QuadDraw draw;
    draw.rect = rect;
    draw.colour = colour;
    if (textureRect)
        for (int i = 0; i < 4; ++i)
            draw.uv[i] = textureRect[i];
    draw.angle = angle;
    draw.hasCentre = centre != nullptr;
    if (centre)
        draw.centre = *centre;
    draw.texture = StageTextureName();
    draw.techniqueDepth = GetTechniqueDepth();
    quads.push_back(draw);
}

// The step is recorded even when it is told to fail, so a failed save still leaves "save" in the
// list.
bool RecordingGraphics::SaveRenderTarget()
{
    targetSteps.push_back("save");
    return saveResult;
}

bool RecordingGraphics::ResetRenderTarget()
{
    targetSteps.push_back("reset");
    return resetResult;
}

bool RecordingGraphics::RestoreRenderTarget()
{
    targetSteps.push_back("restore");
    return true;
}

RecordingGraphicsTest::RecordingGraphicsTest()
{
    kernel.fixedStepEnabled = true;
    kernel.fixedStep = 1.0f / 60.0f;
}

bool RecordingGraphicsTest::StartRecording()
{
    recording = new RecordingGraphics;
    graphics = recording;
    return InitGraphics();
}

void RecordingGraphicsTest::Frame()
{
    // Each phase advances a loading fade by 1/60 s, so one frame takes 1/30 s off it.
    graphics->Process(1);
    graphics->Process(2);
}

} // namespace graphics_test
