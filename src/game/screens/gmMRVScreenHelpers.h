#pragma once
// Small helpers the front-end screens share: the window callback their
// layouts report to, the window messages and show modes they send, and the
// scene lookups of the menu scene's camera tracks.

#include "game/core/gmMRVInterface.h"
#include <Headers/igui.h>

#include <cstdint>

class ZPCameraTrackBase;

constexpr uint32_t kShowWindow = 0;
constexpr uint32_t kHideWindow = 2;
constexpr int32_t kWindowClicked = 2;
constexpr uint32_t kWindowDraw = 0;
constexpr uint32_t kWindowClose = 3;
constexpr uint32_t kWindowPicture = 7;
constexpr uint32_t kWindowDisable = 114;
constexpr uint32_t kWindowSetBusy = 124;
constexpr uint32_t kWindowSetFade = 132;
constexpr uint32_t kButtonChecked = 10500;
// The progress bar's messages, and the largest maximum but one that a load
// of unknown size starts with.
constexpr uint32_t kBarSetMaximum = 7000;
constexpr uint32_t kBarSetPosition = 7001;
constexpr uint32_t kBarGetMaximum = 7004;
constexpr uint32_t kBarLockMaximum = 7005;
constexpr intptr_t kBarOpenMaximum = intptr_t(4294967294u);

// The callback a screen's layout is loaded with: the core's command handler
// when the core gave the screen one, else none.
WindowCallback ScreenWindowCallback(const GMMRV_INTERFACE& screen);
// The scene object of that name under the parent; none when there is no
// scene or no such object.
ZPUID FindSceneObject(const char* name, const ZPUID& parent);
// The camera track of a scene object, or null.
ZPCameraTrackBase* CameraTrackOf(const ZPUID& object);

// A setting by name: the kernel's, else the process store's (where a
// library's registered setting lives when the kernel keeps a store of its
// own, as the tools do). False when neither holds it.
bool ReadIntSetting(const char* name, int32_t& value);
bool ReadFloatSetting(const char* name, float& value);
bool WriteIntSetting(const char* name, int32_t value);
bool WriteFloatSetting(const char* name, float value);
