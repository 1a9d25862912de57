#pragma once
// The device the mix tests listen to: the DirectSound layer on OpenAL's
// loopback device, its clock stepped by the test.

#include "platform/dsound/dsound_control.h"

#include <gtest/gtest.h>

// The loopback device at the cooperative level given; null (with a failed
// check) when it cannot be made.
inline IDirectSound8* CreateLoopbackDevice(DWORD level)
{
    DsOptions options;
    options.backend = DsBackendKind::Loopback;
    options.steppedClock = true;
    DsScopedOptions scoped(options);
    IDirectSound8* device = nullptr;
    EXPECT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    if (device)
    {
        EXPECT_EQ(device->SetCooperativeLevel(nullptr, level), DS_OK);
    }
    return device;
}
