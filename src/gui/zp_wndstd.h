/*
 * Holds the state and methods of a window that draws its own frame. A draw enters DrawFrame, which
 * calls the private Draw helpers from back to front and then passes the draw on to the children.
 * The helpers read rectangles kept in fields here and in ZPWND and compute none of the layout, so
 * the frame must be laid out before it is drawn. Drawing also writes state: technique handles, the
 * tooltip delay and the shown flag.
 */
#pragma once
// ZPWNDSTD ("zpwndstd"): the standard window, which lays out and draws a
// frame (caption, close icon, menu strip, border, scroll bars with buttons
// and thumbs) around its client area. Nearly every widget derives from it.

#include "gui/zp_wnd.h"

#include <memory>

class ZPWNDHMENU;

class ZPWNDSTD : public ZPWND
{
public:
    ZPWNDSTD();
    // Defined out of line because menuBar's unique_ptr needs the full ZPWNDHMENU to delete it, and
    // this header has just a forward declaration.
    ~ZPWNDSTD() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void SetActive(uint8_t active) override;
    void SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint) override;
    bool HitTestCaption(POINT point) override;
    void Offset(POINT delta, int32_t repaint) override;
    void SetCallback(WindowCallback callback, uint8_t recursive) override;
    void UpdateBackgroundUV(intptr_t argument) override;
    void UpdateTitleUV(intptr_t argument) override;
    bool BeginDrag() override;
    void EndDrag(int32_t argument) override;
    void DragMove(int32_t argument) override;
    bool WriteLayout(CString& buffer, int32_t length) override;

    ZPWNDHMENU& GetMenuBar() { return *menuBar; }

    // Fields (declaration order).
    uint8_t pressedDraw = 0;
    CString savedText;
    uint8_t delayedShow = 0;
    POINT drawOffset{0, 0};
    std::unique_ptr<ZPWNDHMENU> menuBar;
    GENERAL_TEXTURE* iconsTexture = nullptr;
    int32_t noFilterTechnique = -1;
    // Handles kept between draws: 0 for the image border, 2 for the geometry background, 3 for the
    // close icon; -1 until a draw stores one.
    int32_t techniqueStates[4] = {-1, -1, -1, -1};
    int32_t shadowTechnique = -1;
    int32_t shadowSize[2] = {4, 6};
    int32_t vScrollPos = 0, hScrollPos = 0;
    int32_t blockMode = 0;
    // Top, bottom, left, right, in that order; DrawBorder takes the window's outer edges from
    // them.
    RECT borderStrips[4]{};
    RECT vThumb{}, hThumb{};
    uint8_t hThumbGrab = 0, vThumbGrab = 0;
    int32_t vGrabOffset = 0, hGrabOffset = 0;
    uint8_t canDrag = 0;
    int32_t dragState = 0;
    POINT dragOrigin{}, dragCursor{};
    uint8_t border = 0, closeIcon = 0;
    uint8_t closeIconHover = 0;
    uint8_t multiLine = 0;
    int32_t textOffsetX = 0;
    int32_t firstLineIndent = 0;
    uint8_t customDrawRectOn = 0;
    RECT customDrawRect{};
    POINT captionTextOffset{0, 0};

protected:
    // The drawing of message 0; widgets call it before their own.
    void DrawFrame(intptr_t wparam, intptr_t lparam);
    intptr_t StandardProc(uint32_t message, intptr_t wparam, intptr_t lparam);

private:
    void LayoutFrame();
    void LayoutMenuStrip();
    void LayoutVerticalBar();
    void LayoutHorizontalBar();
    void ScrollStep(bool vertical, intptr_t direction);
    void ScrollSet(bool vertical, const float* amount);
    intptr_t LeftPress(int32_t x, int32_t y);
    intptr_t LeftRelease(int32_t x, int32_t y);
    intptr_t CursorMove(uint32_t message, int32_t x, int32_t y);
    void RefreshTooltip();
    void Notify2(uint32_t message, intptr_t wparam, intptr_t lparam);
    intptr_t Broadcast(uint32_t message, intptr_t wparam, intptr_t lparam);
    void DrawBackground(const POINT& offset, bool clickOffsetInUse);
    void DrawCaption();
    void DrawBorder(const POINT& offset, const RECT& drawRect);
    void DrawScrollBars();
};
