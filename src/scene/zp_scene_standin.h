#pragma once
// Stand-in for the scene until its subsystem is built: constructed, started
// and released by start-up and shutdown; it holds no objects.

class ZP_SCENE
{
public:
    virtual ~ZP_SCENE() = default;
    virtual void Start() {}
    virtual void ReleaseContents() {}
};

inline ZP_SCENE* g_scene = nullptr;
