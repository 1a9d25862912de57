#pragma once
// The UV tile picker ("uvtile"): a texture divided into an N x N grid whose
// chosen tile is marked and answered as its texture rectangle; and the video
// window ("zpwndvideo"), the video player's current frame over its client.

#include "gui/zp_wndstd.h"

// The tile under (x, y) of the client for N tiles a side: column, row and
// the rectangle u0, v0, u1, v1. False, with nothing written, when N is 0 or
// the client has no size.
bool ChooseUVTile(const RECT& client, uint32_t tileCount, int32_t x, int32_t y, float* cell, float* uv);

class ZPWNDUVTILE : public ZPWNDSTD
{
public:
    ZPWNDUVTILE();
    ~ZPWNDUVTILE() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // The mark's rectangle; empty while there is no tile count.
    RECT MarkRect() const;

    // Fields (declaration order).
    GENERAL_TEXTURE* texture = nullptr;
    uint32_t tileCount = 0;
    float cellX = 0.0f, cellY = 0.0f;
    float tileUV[4] = {};

private:
    void DrawPicker();
};

class VideoWindow : public ZPWNDSTD
{
public:
    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // The texture rectangle of the 694 x 434 frame in a texture of that size.
    static void FrameUV(int32_t width, int32_t height, float* uv);
};
