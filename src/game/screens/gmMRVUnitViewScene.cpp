// The 3-D scene of the unit screens: the race's capital background behind
// the shown unit and the unit standing on foot.

#include "game/screens/gmMRVInventoryScreens.h"

#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_strings.h"
#include "scene/zp_scene.h"

#include <cctype>
#include <cmath>
#include <strings.h>

namespace {

constexpr int32_t kViewGroupType = 5;
constexpr const char* kViewBackgroundGroupName = "Char Back Scene";

// An empty id is turned away before the kernel is asked, and without a kernel nothing resolves, so
// callers can treat a stale id like an empty one.
bool ViewResolves(const ZPUID& id)
{
    return !id.IsNull() && g_kernel && g_kernel->IsObjectValid(id);
}

// The scene's main light points at the unit standing at the origin.
void SetUnitViewLight()
{
    ZPLight* light = g_geometry ? g_geometry->GetMainLight() : nullptr;
    if (!light)
        return;
    Vector3 position(0.0f, 0.0f, 0.0f);
    light->GetPosition(position);
    // The position doubles as the vector from the origin to the light, so its negated unit vector
    // points back at the unit. A light at (0, 3, 4) has length 5 and gets the direction (0, -0.6,
    // -0.8). A zero or non-finite length leaves the direction alone, as the division would give no
    // usable vector.
    const float length = std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z);
    if (length > 0.0f && std::isfinite(length))
        light->SetDirectionOverride(Vector3(-position.x / length, -position.y / length, -position.z / length));
}

} // namespace

// The race name is lowercased into the key, so "Human" gives
// "resource_capital_human_background_char"; a null name counts as empty.
CString CapitalBackgroundKey(const char* raceName)
{
    CString key("resource_capital_");
    for (const char* c = raceName ? raceName : ""; *c; ++c)
    {
        // The cast matters because tolower is undefined for negative char values; the second
        // element ends the one-letter string.
        const char lower[2] = {char(std::tolower(static_cast<unsigned char>(*c))), 0};
        key += lower;
    }
    key += "_background_char";
    return key;
}

void ShowCapitalBackground(ZPUID& group, const char* raceName)
{
    // A group that still resolves is kept whatever the race name, so showing another background
    // needs DeleteSceneGroup first.
    if (ViewResolves(group) || !g_scene)
        return;
    group = ZPUID();
    if (!g_scene->CreateObjectByType(group, kViewGroupType, kViewBackgroundGroupName))
    {
        group = ZPUID();
        return;
    }
    const CString key = CapitalBackgroundKey(raceName);
    const char* file = GetResourceString(key.GetText());
    // A failed load is only logged. The group stays, so later calls return early and do not retry.
    if (!file || !g_scene->LoadIntoGroup(file, group, false))
        LogWarning("the capital background '%s' could not be loaded", key.GetText());
    SetUnitViewLight();
}

void DeleteSceneGroup(ZPUID& group)
{
    if (ViewResolves(group) && g_scene)
        g_scene->DeleteObject(group);
    group = ZPUID();
}

void ShowUnitOnFoot(MRVUNIT& unit)
{
    // A unit whose description names no ship leaves before its ship state is touched; one without
    // a description is still reset.
    if (unit.desc && strcasecmp(unit.desc->ship.GetText(), "none") == 0)
        return;
    unit.shipMode = false;
    unit.shipTimer = 0.0f;
    unit.SetShip(false);
}

const char* UnitRaceName(const MRVUNIT& unit)
{
    if (const MRV_PLAYSIDE* side = unit.GetPlayside())
        return side->raceName.GetText();
    return unit.side.GetText();
}
