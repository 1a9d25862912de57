#pragma once
// The game's message box screen ("MessageBoxInterface"): a caption, a text,
// an optional picture with its tooltip and one to three answer buttons. An
// asker sends it a request message ("ssuu", "ssuup" or "ssuupb": caption,
// text, box type, notify window, result function, auto-closable flag) and
// opens it; the answer goes to the result function, then the box closes,
// then the notify window gets message 7012 with the answer. While shown the
// box stays above every other screen and holds the map camera. Types 4 and
// 5 are shown only while the left or the right mouse button is held.
//
// A request that arrives while a box is shown is refused: the shown
// question's answer must reach the asker that asked it.

#include "game/core/gmMRVInterface.h"

#include <cstdint>

class GMMRV_MESSAGE_BOX_INTERFACE : public GMMRV_INTERFACE
{
public:
    using ResultFunction = void (*)(int32_t result);

    GMMRV_MESSAGE_BOX_INTERFACE() { windowList = &windows; }

    bool Init() override;
    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;
    bool IsAutoClosable() override { return autoClosable; }
    // The core's shutdown: a shown box closes (the windows go, the camera
    // comes back), whatever its auto-closable flag.
    void ReleaseWindows() override;
    // The picture of the next box and its tooltip (null counts as empty);
    // while a box is shown it keeps its own.
    void SetPicture(const char* picture, const char* tooltip) override;

    // The layout file of a box type, null for a type outside 1 to 6.
    static const char* LayoutOf(uint32_t type);
    // The answer of an answer button's window id, -1 for any other window.
    static int32_t AnswerOf(int32_t windowId);
    // The answer button of an answer, 0 for an answer outside 0 to 3.
    static int32_t ButtonOf(uint32_t answer);

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    CString caption;
    CString text;
    CString pictureName;
    CString pictureTooltip;
    uint32_t boxType = 1;
    int32_t notifyWindow = 0;
    int32_t rightAction = -1;
    int32_t leftAction = -1;
    bool holdLeft = false;
    bool holdRight = false;
    bool autoClosable = true;
    ResultFunction resultFunction = nullptr;
    // The answers given so far and the last of them (-1 before the first):
    // what tools watch.
    uint32_t answerCount = 0;
    int32_t lastAnswer = -1;

private:
    // Loads the layout of the box type and fills it; false (nothing built)
    // for a bad type or a layout that does not load.
    bool Build();
    void ShowPictureOrWidenText();
    int32_t TakeRequest(MESSAGE& message);
    int32_t TakeButtonSwitch(MESSAGE& message);
    // Whether the action's button is up (no input counts as up).
    static bool IsButtonUp(int32_t action);

    // Whether this box took the core's camera lock (given back on close).
    bool cameraHeld = false;
};
