#pragma once
// The scripted mouse and keys of the commands that drive the GUI from a
// script: the cursor position and the held keys the input layer reads, and
// the GUI display whose cursor is the scripted one.

#include "gui/gui_manager.h"

#include <cstdint>
#include <set>

struct InputDevice;

struct ScriptDevice
{
    int32_t cursorX = 0, cursorY = 0;
    // Set by a script that moves the mouse itself (mouseat): only then does
    // the cursor count as over the window, so that the cameras' edge zones
    // see it. The cursor a click leaves on a window's centre does not count.
    bool cursorInWindow = false;
    std::set<int32_t> held;
};
// The one scripted device of the process.
ScriptDevice& ToolScriptDevice();
// The input layer's readers over it.
const InputDevice& ToolScriptInputDevice();

// The graphics service's display with the scripted cursor.
class ToolDisplay final : public GuiDisplay
{
public:
    void GetScreenRect(RECT& out) override { m_graphics.GetScreenRect(out); }
    void GetCursorPixels(int32_t& x, int32_t& y) override
    {
        x = ToolScriptDevice().cursorX;
        y = ToolScriptDevice().cursorY;
    }
    void SetGuiScaling(bool on, float scale) override { m_graphics.SetGuiScaling(on, scale); }
    Transform Get2DTransform() override { return m_graphics.Get2DTransform(); }
    void Set2DTransform(const Transform& transform) override { m_graphics.Set2DTransform(transform); }
    void SetTextureLoadOption(int32_t option) override { m_graphics.SetTextureLoadOption(option); }
    int32_t BeginTechnique(const char* name) override { return m_graphics.BeginTechnique(name); }
    void EndTechnique(const char* name, int32_t handle) override { m_graphics.EndTechnique(name, handle); }
    void SetLinearFiltering() override { m_graphics.SetLinearFiltering(); }
    void BeginScene() override { m_graphics.BeginScene(); }
    void EndScene() override { m_graphics.EndScene(); }
    void ResetCursorTexture(const char* name) override { m_graphics.ResetCursorTexture(name); }

private:
    GraphicsGuiDisplay m_graphics;
};
