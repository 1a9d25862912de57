#pragma once
// What a device loss and its reset log and announce, in order: the graphics
// service's own test checks it in process, the zptool one in the tool's output.

#include <string>
#include <vector>

namespace graphics_test {

inline const std::vector<std::string> kLossLines = {
    "IDirect3DDevice9::TestCooperativeLevel: D3DERR_DEVICELOST",
    "IDirect3DDevice9::TestCooperativeLevel: D3DERR_DEVICENOTRESET",
    "ZP_GRAPHICS::ResetDevice",
    "event D3D Device Lost",
    "ZP_TEXTURE_MANAGER::Process_DeviceLost",
    "ZP_GRAPHICS::RestoreDeviceState",
    "ZP_TEXTURE_MANAGER::Process_DeviceRestored",
    "event D3D Device Reset",
    "ZP_GRAPHICS::RestoreDeviceState - completed",
    "ZP_GRAPHICS::ResetDevice - completed",
};

} // namespace graphics_test
