#pragma once
// The item slot ("zpwndkvitem"): an item's icon inside a card frame on the
// item background, a caption on a title band in the lower right corner and
// a drifting glow while the cursor is over it.

#include "gui/zp_wndstd.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

class ZP_FONTX;

class ZPWNDKVITEM : public ZPWNDSTD
{
public:
    ZPWNDKVITEM();
    ~ZPWNDKVITEM() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    void SetItem(const ZPUID* uid);

    // The caption band's pieces for a label w units wide and a line h
    // units high: right cap (when the slot is wider than 64), middle and
    // left cap, and where the caption starts.
    struct Band
    {
        bool rightCap = false;
        RECT right{}, middle{}, left{};
        int32_t textX = 0, textY = 0;
    };
    Band CaptionBand(int32_t w, int32_t h) const;

    // Fields (declaration order).
    ZPUID itemUid;
    GENERAL_TEXTURE* glowTexture = nullptr;
    int32_t glowTechnique = -1;
    float glowTime = 0.0f;
    float glowSpeed = -0.15f;
    uint8_t showIcon = 0;
    uint8_t noFrame = 0;
    uint8_t selected = 0;
    GENERAL_TEXTURE* cardFrame = nullptr;
    GENERAL_TEXTURE* cardFrameSelected = nullptr;
    GENERAL_TEXTURE* icon = nullptr;
    int32_t iconTechnique = -1;
    ZP_FONTX* labelFont = nullptr;
    CString label;
    GENERAL_TEXTURE* labelBackTexture = nullptr;

private:
    intptr_t Draw(intptr_t wparam, intptr_t lparam);
};
