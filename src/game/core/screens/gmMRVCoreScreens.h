#pragma once
// The core's screens: the registry of the screens and the stack of open
// ones, the notices told to a screen, the message boxes and the map camera
// that shown screens hold; the services of the front-end screens (the screen
// fade, the menu scene); the window commands, the key bindings and the named
// notifications. The core owns one (GMMRVCORE::Screens()); the units reach
// it through the core's UnitGame overrides.
//
// Files: gmMRVCoreInterfaces.cpp (the registry, the stack, the notices, the
// message boxes, the camera lock), gmMRVCoreScreenServices.cpp (the services
// of the front-end screens), gmMRVCoreCommands.cpp (window commands, key
// bindings, notifications).

#include "game/units/zp_screen_notice.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRVCORE;
class GMMRV_INTERFACE;

// A message box's receiver of the answer.
using MessageBoxReceiver = void (*)(int32_t result);

// What the core tells a screen through NotifyInterface: the world map's
// trade button is shown again by whether the selected leader has a partner
// beside him.
constexpr int32_t kNotifyRefreshTradeButton = 1;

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
    // The screen's Notify with the value (kNotify... below, or its own).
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

    // --- Services of the front-end screens (gmMRVCoreScreenServices.cpp) ---
    // Starts the screen fade: the leaving screen's SwitchTo(name) is called
    // once the device has faded out (at once without a device); a second
    // request before that replaces the first.
    void SwitchInterfaceFaded(const char* name, const ZPUID& leaving);
    // The same with the fade picture taken from a resource key (null: the
    // picture stays).
    void SwitchInterfaceFadedImage(const char* pictureKey, const char* name, const ZPUID& leaving);
    // Completes a pending fade: called by the frame update.
    void UpdateFadedSwitch();
    // Screens with their own 3-D view hold the daytime lighting still.
    void HoldDaytimeLighting(bool hold) { daytimeHeld = hold; }
    bool IsDaytimeLightingHeld() const { return daytimeHeld; }
    // The scene the main menu and the campaign selection share: created
    // ("Campaign Select Scene", kind 5) from the resource "main_menu_scene"
    // when it does not resolve. None without a scene service.
    ZPUID LoadMenuScene();
    // Starts the current map again (written to the trace until the map
    // restart is built).
    void RestartMap();

    // --- Commands, key bindings, notifications (gmMRVCoreCommands.cpp) ---
    int32_t OnInterfaceCommand(int32_t window, int32_t code, int32_t control, intptr_t value);
    void ReadKeyBindings();
    void OnNotify(const char* name);
    bool ShowMapItemInfo(bool show);
    // The named notifications: the minimap and the battle units' places.
    void HandleNotification(const char* name);
    // The index of a core key action (0 when not bound).
    struct KeyActions
    {
        int32_t shift = 0;
        int32_t alt = 0;
        int32_t devmode = 0;
        int32_t action = 0;
        int32_t altAction = 0;
        int32_t help = 0;
        int32_t quickSave = 0;
        int32_t quickLoad = 0;
        int32_t unbound = 0;
        int32_t godMode = 0;
        int32_t autoGameMode = 0;
        // F11: the computer opponent's debug view of the acting side's tree.
        int32_t aiDebugView = 0;
    };
    const KeyActions& GetKeyActions() const { return keys; }

    // The open screens, the last on top.
    CDynamicArray<ZPUID> openScreens;
    // The screens holding the map camera.
    int32_t cameraLock = 0;
    // The screen notified once the device has faded out, and its value.
    bool fadeWindowPending = false;
    ZPUID fadeTarget;
    int32_t fadeValue = 0;
    // The screen fade's pending switch.
    bool fadeSwitchPending = false;
    ZPUID fadeLeaving;
    CString fadeSwitchName;
    bool daytimeHeld = false;
    ZPUID menuScene;
    // The quit question's window.
    int32_t exitConfirmWindow = -1;
    KeyActions keys;

    // The screen of that name, null when none is registered.
    GMMRV_INTERFACE* GetInterfaceByName(const char* name) const;
    // The found-item panel ("system\MRVItemFound.rs") shown or closed.
    bool ShowItemFoundPanel(bool show);
    // The windows of the found-item panel, the map item information and the
    // mission video.
    CDynamicArray<int32_t> itemFoundWindows;
    CDynamicArray<int32_t> mapItemInfoWindows;
    CDynamicArray<int32_t> missionVideoWindows;

private:
    int32_t OpenMessageBox(bool byIds, const char* caption, const char* text, int32_t type, int32_t resultWindow,
                           const char* picture, const char* pictureTooltip, bool setPicture);
    void CloseScreen(GMMRV_INTERFACE& screen);
    // Takes the screens that are no longer open off the open-screens list,
    // each with its "closed" line: every close of an open screen ends here,
    // the core's own and a screen's from its own handler.
    void DropClosedScreens();
    void LogScreen(const GMMRV_INTERFACE& screen, const char* what) const;

    GMMRVCORE& core;
};
