#pragma once
// Stand-in for the scene until its subsystem is built: constructed, started
// and released by start-up and shutdown; it holds no objects.

#include "kernel/zp_globals.h"

class ZP_SCENE
{
public:
    virtual ~ZP_SCENE() = default;
    virtual void Start() {}
    virtual void ReleaseContents() {}
};

// The process scene is g_scene (kernel/zp_globals.h).
