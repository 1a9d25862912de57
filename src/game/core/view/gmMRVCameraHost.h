#pragma once
// The cameras' way to the running game: the core's notices, script events,
// mode and cursors, the GUI's cursor, screen and windows, and the graphics
// service's cursor (moved, hidden, and the rotation's software cursor). The
// world-map camera and the battle camera both use the view's one instance.

#include "scene/zp_camera_controller.h"

class GMMRVCORE;

class CoreCameraHost final : public CameraHost
{
public:
    explicit CoreCameraHost(GMMRVCORE& core) : m_core(core) {}

    void Notify(const char* name) override;
    void RaiseScriptEvent(const char* name, const char* argument) override;
    void SetCursor(int32_t number) override;
    int32_t GetCursor() override;
    bool IsWorldMapMode() override;
    bool IsMouseOverGameScreen() override;
    bool IsWindowUnderCursor() override;
    bool FocusClaimsKeyboard() override;
    void GetGuiCursor(int32_t& x, int32_t& y) override;
    void GetGuiScreen(int32_t& width, int32_t& height) override;
    void GetCursorPos(int32_t& x, int32_t& y) override;
    void SetCursorPos(int32_t x, int32_t y) override;
    void ShowSystemCursor(bool on) override;
    void ShowRotateCursor(bool on, int32_t x, int32_t y) override;
    void GetScreenSize(int32_t& width, int32_t& height) override;

private:
    GMMRVCORE& m_core;
};
