#pragma once
// What the grass field, the road and the junction ask of the editor and the
// scene around them: the click, whether a GUI window is under the cursor,
// the pick under the cursor, the scene root's ray test and the ground height
// of a tile terrain. The default answers through the running input, GUI,
// graphics, scene and terrain services; a tool or test sets its own.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class SceneryEditHost
{
public:
    virtual ~SceneryEditHost() = default;
    // The state of an input action: 0 up, 1 held, 2 just pressed, 3 just
    // released.
    virtual int32_t ClickState(int32_t action);
    virtual bool WindowUnderCursor();
    // The scene point under the cursor and the object hit; false (out left
    // alone, id none) when nothing is hit.
    virtual bool PickUnderCursor(Vector3& out, ZPUID* hitObject);
    // The scene root's ray test from start to end: the hit distance and the
    // object hit, -1 for none.
    virtual float RootPickByRay(ZPUID& hitObject, const Vector3& start, const Vector3& end);
    // The height of the tile terrain behind id at p; false when id is no
    // terrain.
    virtual bool TerrainHeightAt(const ZPUID& terrain, const Vector3& p, float& out);
    virtual void SetSelectionEnabled(bool on);
    virtual void RefreshEditor();

    // The host in use; null restores the default.
    static void Set(SceneryEditHost* host);
    static SceneryEditHost& Get();
};

// The input action "gp_left_click" bound to the left mouse button; -1
// without an input service.
int32_t SceneryLeftClickAction();
