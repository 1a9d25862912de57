#pragma once
// ZPWNDTECHNIQUEEDITOR ("tehniqueeditor"): four rows, each the preview model
// rendered off-screen with one of the techniques "_techeditor0" to
// "_techeditor3" beside a tiled swatch; the model turns by itself and with
// the mouse.

#include "gui/zp_wndstd.h"

class GENERAL_TEXTURE;

// The preview rectangle of row k (0 to 3) in a client rectangle; the swatch
// is the same rectangle 118 pixels to the right.
RECT TechniquePreviewRect(const RECT& client, int32_t k);

class ZPWNDTECHNIQUEEDITOR : public ZPWNDSTD
{
public:
    ZPWNDTECHNIQUEEDITOR();
    ~ZPWNDTECHNIQUEEDITOR() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // Fields (declaration order).
    int32_t modelMesh = -1;
    int32_t modelPart = 0;
    GENERAL_TEXTURE* preview = nullptr;
    GENERAL_TEXTURE* tile = nullptr;
    float angle = 0.0f;
    uint8_t pressedDown = 0;
    float lastX = 0.0f, lastY = 0.0f;

    // The clear colour the rows show where no model is drawn.
    static constexpr uint32_t kClearColour = 0xff6464ffu;

private:
    void RenderRow();
    void Draw();
};
