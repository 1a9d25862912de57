#pragma once
// The core's screens: the registry of the screens and the stack of open
// ones, the notices told to a screen, the message boxes and the map camera
// that shown screens hold. The core owns one (GMMRVCORE::Screens()); the
// units reach it through the core's UnitGame overrides.
//
// Files: gmMRVCoreInterfaces.cpp (the registry, the stack, the notices, the
// message boxes, the camera lock).

#include "game/units/zp_screen_notice.h"
#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRVCORE;
class GMMRV_INTERFACE;

// A message box's receiver of the answer.
using MessageBoxReceiver = void (*)(int32_t result);

class CoreScreens
{
public:
    explicit CoreScreens(GMMRVCORE& core);
    CoreScreens(const CoreScreens&) = delete;
    CoreScreens& operator=(const CoreScreens&) = delete;

    // --- Screen control and message boxes (gmMRVCoreInterfaces.cpp) ---
    void InitInterfaces();
    bool FindInterface(const char* name, ZPUID& out) const;
    bool OpenInterface(const char* name, bool popupOnly);
    bool ShowInterface(const char* name, bool force);
    void CloseInterface(const char* name);
    void CloseAllInterfaces(const char* spare);
    void CloseAutoClosableScreens(const char* spare);
    // Closes every open screen but the popups.
    void CloseNonPopupInterfaces();
    void NotifyInterface(const char* name, int32_t value);
    bool IsInterfaceOpen(const char* name) const;
    bool IsTopInterface(const ZPUID& id) const;
    bool GetTopInterface(ZPUID& out);
    void AddOpenInterface(const ZPUID& id);
    void RemoveOpenInterface(const ZPUID& id);
    const CDynamicArray<ZPUID>& GetOpenInterfaces() const { return openScreens; }
    void TickInterfaces();
    void UpdateInterfaces();
    void ShutdownInterfaces();
    bool IsMouseOverInterface() const;
    int32_t ForwardToTopInterface(int32_t window, int32_t code, int32_t control, intptr_t value);
    // Notices (game/units/zp_screen_notices.h) go to the screen they name
    // with Tell; TellTo gives one to that screen object, whatever screen it
    // names. The screen's answer; 0 for a null screen, and for a name no
    // screen object takes the listener's answer.
    template <ScreenNotice Notice>
    intptr_t TellTo(GMMRV_INTERFACE* screen, const Notice& notice)
    {
        return screen ? TellScreenObject(*screen, PackedNotice<Notice>(notice).Call()) : 0;
    }
    intptr_t TellScreen(const ScreenNoticeCall& call);
    intptr_t TellScreenObject(GMMRV_INTERFACE& screen, const ScreenNoticeCall& call);
    // Whether the popup rule lets only the popup screens open now.
    bool IsPopupOnly() const;
    // The message boxes; 1 when the box was filled, 0 when it refused the
    // request (a box is shown already) and without TRANSLATE (the forms
    // taking ids).
    int32_t ShowMessageBox(const char* caption, const char* text, int32_t type, int32_t resultWindow);
    int32_t ShowMessageBoxForControl(const char* caption, const char* text, int32_t type, const ZPUID& control);
    int32_t ShowMessageBoxById(const char* captionId, const char* textId, int32_t type, int32_t resultWindow);
    int32_t ShowMessageBoxFor(const char* captionId, const char* textId, int32_t type, const ZPUID& control);
    int32_t ShowMessageBoxEx(const char* captionId, const char* textId, int32_t type, MessageBoxReceiver receiver,
                             bool autoClosable, bool force);
    int32_t ShowMessageBoxText(const char* caption, const char* text, int32_t type, int32_t resultWindow,
                               const char* picture, const char* pictureTooltip);
    int32_t ShowMessageBoxTextById(const char* captionId, const char* textId, int32_t type, int32_t resultWindow,
                                   const char* picture, const char* pictureTooltip);
    // The units' message box (the stand-in's form): a yes/no or one-button
    // box by texts to no window.
    void ShowMessageBox(const char* caption, const char* text, int32_t type);
    // The screens that take the map camera away while they are shown: each
    // Lock is undone by one Unlock, and the control returns when the count
    // is back at 0. A change of the control is written to the trace as
    // "SetCameraControl" with 0 or 1.
    void LockCameraControl();
    void UnlockCameraControl();
    // Whether the map camera takes input: the scene input on, no screen
    // holding the camera, no script camera.
    bool IsCameraControlAllowed() const;
    // The screen that waits for the fade-out gets its value.
    void NotifyFadeTarget();

    // The open screens, the last on top.
    CDynamicArray<ZPUID> openScreens;
    // The screens holding the map camera.
    int32_t cameraLock = 0;
    // The screen notified once the device has faded out, and its value.
    bool fadeWindowPending = false;
    ZPUID fadeTarget;
    int32_t fadeValue = 0;

private:
    int32_t OpenMessageBox(bool byIds, const char* caption, const char* text, int32_t type, int32_t resultWindow,
                           const char* picture, const char* pictureTooltip, bool setPicture);
    void CloseScreen(GMMRV_INTERFACE& screen);
    void LogScreen(const GMMRV_INTERFACE& screen, const char* what) const;

    GMMRVCORE& core;
};
