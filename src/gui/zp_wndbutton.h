#pragma once
// The push button ("button"), which can also act as a two-state toggle and
// show an image, a glow, a progress shade and an alternate text; the switch
// ("switch"), a button that cycles through named states on every click; and
// the check box ("checkbox"), a 16 x 16 box with its caption to the right.

#include "gui/zp_wndstd.h"

#include <vector>

// Where a button draws its text: centred in the rectangle, moved by the text
// offset, 2 pixels up and left while it is not pressed (or is disabled).
POINT ButtonTextPosition(const RECT& rect, int32_t textWidth, int32_t fontHeight, POINT textOffset, bool raised);
// Where the check box draws its caption: 20 right of the client left and
// centred in the client height.
POINT CheckBoxCaptionPosition(const RECT& client, int32_t fontHeight);
// The lower part of the rectangle a progress overlay covers at that fraction.
RECT ProgressOverlayRect(const RECT& client, float fraction);

class zpwndbutton : public ZPWNDSTD
{
public:
    zpwndbutton();
    ~zpwndbutton() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    bool ProcessHotkey(int32_t keyCode) override;

    // Fields (declaration order).
    int32_t lastPressFrame = 0;
    CString alternateText;
    uint8_t savedPressed = 0;
    uint8_t toggle = 0;
    uint8_t hasPressedImageRect = 0, noText = 0;
    float pressedImageRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GENERAL_TEXTURE* pressedOverlay = nullptr;
    GENERAL_TEXTURE* progressOverlay = nullptr;
    int32_t fontTechnique = -1;
    uint32_t pressedBackColour = 0xFF7F7F7Fu;
    float progress = 0.0f;
    POINT textOffset{0, 0};
    uint32_t normalTint = 0xFFB0B0B0u, highlightTint = 0xFFFFFFFFu;
    uint8_t requireCursor = 1;
    GENERAL_TEXTURE* glowTexture = nullptr;
    int32_t glowTechnique = -1;
    float glowPhase = 0.0f;
    float glowSpeed = -0.15f;
    uint8_t glowOn = 0;
    float imageRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GENERAL_TEXTURE* image = nullptr;
    uint8_t ignoreMouse = 0;

protected:
    intptr_t ButtonProc(uint32_t message, intptr_t wparam, intptr_t lparam);
    // The background element's texture rectangle.
    void BackgroundRect(float* out) const;

private:
    void DrawButton();
    bool TakesPress(int32_t x, int32_t y);
    intptr_t Press(int32_t x, int32_t y);
    void Release(int32_t x, int32_t y);
    void NotifyParent();
    void SendClick();
};

struct SwitchState
{
    CString text;
    GENERAL_TEXTURE* texture = nullptr;
    uint8_t skip = 0;
};

class ZPWNDSWITCH : public zpwndbutton
{
public:
    ZPWNDSWITCH();
    ~ZPWNDSWITCH() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    std::vector<SwitchState> states;
    int32_t current = -1;
    GENERAL_TEXTURE* defaultImage = nullptr;

private:
    void AddState(const char* text, GENERAL_TEXTURE* texture);
    void MakeCurrent(int32_t state);
    void Advance(int32_t x, int32_t y);
};

class ZPWNDCHECKBOX : public ZPWNDSTD
{
public:
    ZPWNDCHECKBOX();
    ~ZPWNDCHECKBOX() override = default;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // The 16 x 16 box, centred in the client height at the client left.
    RECT BoxRect() const;

    uint8_t checked = 0;

private:
    void DrawBox();
};
