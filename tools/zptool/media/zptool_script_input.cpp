// The scripted mouse and keys (see zptool_script_input.h).
#include "zptool_script_input.h"

#include "kernel/zp_input.h"

namespace {

ScriptDevice s_scriptDevice;

int16_t ScriptDeviceKey(int32_t vk)
{
    return s_scriptDevice.held.count(vk) ? int16_t(0x8000) : 0;
}
bool ScriptDeviceSwapped()
{
    return false;
}
void ScriptDeviceCursor(int32_t& x, int32_t& y)
{
    x = s_scriptDevice.cursorX;
    y = s_scriptDevice.cursorY;
}
void ScriptDeviceOrigin(int32_t& x, int32_t& y)
{
    x = y = 0;
}
bool ScriptDeviceInWindow()
{
    return s_scriptDevice.cursorInWindow;
}
const InputDevice kScriptDevice{ScriptDeviceKey, ScriptDeviceSwapped, ScriptDeviceCursor, ScriptDeviceOrigin,
                                ScriptDeviceInWindow};

} // namespace

ScriptDevice& ToolScriptDevice()
{
    return s_scriptDevice;
}

const InputDevice& ToolScriptInputDevice()
{
    return kScriptDevice;
}
