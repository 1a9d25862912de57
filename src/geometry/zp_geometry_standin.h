#pragma once
// Stand-in for the scene-geometry service until its subsystem is built:
// created by name, asking for phases 4 and 8. It renders nothing.

#include "kernel/zp_mel.h"

class ZP_GEOMETRY : public ZP_MEL_SERVICE
{
public:
    uint32_t GetFlags() override { return 25; }
};
