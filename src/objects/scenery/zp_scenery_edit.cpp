#include "objects/scenery/zp_scenery_edit.h"

#include "graphics/zp_graphics.h"
#include "Headers/igui.h"
#include "Headers/zp_igobject.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "terrain/zp_go_terrain.h"

namespace {

SceneryEditHost s_defaultSceneryHost;
SceneryEditHost* s_sceneryHost = nullptr;

// The tile terrain's kind tag.
constexpr uint32_t kTileTerrainKind = 14;

ZPIGObject* SceneRoot()
{
    if (!g_sceneGraph)
        return nullptr;
    ZPUID root;
    g_sceneGraph->GetRoot(root);
    return ZPIGObject::FromUid(root);
}

} // namespace

int32_t SceneryEditHost::ClickState(int32_t action)
{
    InputActionState state;
    if (!g_input || action < 0 || !g_input->GetActionState(action, state))
        return INPUT_STATE_UP;
    return state.state;
}

bool SceneryEditHost::WindowUnderCursor()
{
    return g_gui && g_gui->GetWindowUnderCursorByIndex() != 0;
}

bool SceneryEditHost::PickUnderCursor(Vector3& out, ZPUID* hitObject)
{
    if (hitObject)
        *hitObject = ZPUID();
    ZPIGObject* root = SceneRoot();
    if (!root || !g_graphics)
        return false;
    Vector3 eye, far;
    g_graphics->GetCameraPosition(&eye, nullptr, nullptr);
    if (!g_graphics->CursorToWorld(&far))
        return false;
    ZPUID hit;
    Vector3 point;
    const float distance = root->PickByRay(hit, eye, far, &point);
    if (distance < 0.0f)
        return false;
    // The point along the ray, whatever the object reports as its hit point.
    Vector3 direction = far - eye;
    Vec3Normalize(direction);
    out = eye + direction * distance;
    if (hitObject)
        *hitObject = hit;
    return true;
}

float SceneryEditHost::RootPickByRay(ZPUID& hitObject, const Vector3& start, const Vector3& end)
{
    hitObject = ZPUID();
    ZPIGObject* root = SceneRoot();
    return root ? root->PickByRay(hitObject, start, end, nullptr) : -1.0f;
}

bool SceneryEditHost::TerrainHeightAt(const ZPUID& terrain, const Vector3& p, float& out)
{
    if (terrain.kind != kTileTerrainKind)
        return false;
    auto* tile = dynamic_cast<ZPTerrainInterface*>(ZPIGObject::FromUid(terrain));
    if (!tile)
        return false;
    out = tile->GetHeightAt(p);
    return true;
}

void SceneryEditHost::SetSelectionEnabled(bool) {}

void SceneryEditHost::RefreshEditor()
{
    if (g_sceneGraph)
        g_sceneGraph->RefreshEditor();
}

void SceneryEditHost::Set(SceneryEditHost* host)
{
    s_sceneryHost = host;
}

SceneryEditHost& SceneryEditHost::Get()
{
    return s_sceneryHost ? *s_sceneryHost : s_defaultSceneryHost;
}

int32_t SceneryLeftClickAction()
{
    if (!g_input)
        return -1;
    const int32_t action = g_input->FindOrAddAction("gp_left_click", nullptr, false);
    if (action >= 0)
        g_input->BindKey(action, 1);
    return action;
}
