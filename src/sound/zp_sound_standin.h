#pragma once
// Stand-in for the sound service until its subsystem is built: created by
// name, asking for phase 4. Sound is off; it plays nothing.

#include "kernel/zp_mel.h"

class SoundService : public ZP_MEL_SERVICE
{
public:
    uint32_t GetFlags() override { return 9; }
    bool IsSoundEnabled() const { return false; }
    float GetMasterVolume() const { return 0.0f; }
};
