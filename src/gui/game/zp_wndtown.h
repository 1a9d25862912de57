#pragma once
// The town icon ("townicon"): a town picture in one of three states
// (disabled, built, no building) under a frame following the state, with
// mouse-over and selection images. It draws itself completely.

#include "gui/zp_wndstd.h"

class ZPWNDTOWNICON : public ZPWNDSTD
{
public:
    ZPWNDTOWNICON();
    ~ZPWNDTOWNICON() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // The picture, frame and selection of the current state (null: none).
    GENERAL_TEXTURE* Picture() const;
    GENERAL_TEXTURE* Frame() const;
    GENERAL_TEXTURE* Selection() const;
    // The rectangle of the frame and the selection around the client area.
    RECT FrameRect() const;

    // Fields (declaration order).
    GENERAL_TEXTURE* frameDisabledImage = nullptr;
    GENERAL_TEXTURE* noBuildingImage = nullptr;
    GENERAL_TEXTURE* builtImage = nullptr;
    GENERAL_TEXTURE* disabledImage = nullptr;
    GENERAL_TEXTURE* selectImage = nullptr;
    GENERAL_TEXTURE* noBuildingSelectImage = nullptr;
    GENERAL_TEXTURE* mouseOverImage = nullptr;
    GENERAL_TEXTURE* frameImage = nullptr;
    GENERAL_TEXTURE* frameNoBuildingImage = nullptr;
    int32_t state = 2;
    uint8_t selected = 0;

private:
    void DrawIcon();
};
