// The scene verbs of unit scripts: a unit's character scene loaded under the
// world-map group and released, animations, fades stepped frame by frame,
// the body set and the unit's ship.
#include "zptool_unit_script.h"

#include "Headers/zp_igobject.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVShipDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_globals.h"
#include "objects/model/zp_skeleton_interface.h"
#include "scene/zp_scene.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

bool ParseSceneFloat(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    // The tests catch different failures: errno a value outside the float range, *end trailing
    // text as in "1.5x", and value == value a NaN, which strtof accepts as a word and which is
    // unequal to itself.
    if (errno || !end || *end || !(value == value))
        return false;
    out = value;
    return true;
}

bool ParseCount(const std::string& text, int32_t low, int32_t high, int32_t& out)
{
    if (text.empty() || text.size() > 10)
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno || !end || *end || value < low || value > high)
        return false;
    out = int32_t(value);
    return true;
}

// Turns a scene object's id into a word for the output. An id that resolves to nothing and a
// nameless object both give a dash, so the columns of a line stay in place. The text belongs to
// the object, so use it before the object goes.
const char* NameOf(const ZPUID& id)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    return object && !object->name.IsEmpty() ? object->name.GetText() : "-";
}

} // namespace

// Each verb here also stands in kVerbs, whose argument limits RunLine checks first; RunSceneLine
// relies on that when it reads w[2] and w[3] without a size test. A new scene verb needs both
// entries and a branch of its own, or it ends up in the ship code at the bottom.
bool UnitScript::IsSceneVerb(const std::string& verb)
{
    return verb == "scene" || verb == "release" || verb == "anim" || verb == "fade" || verb == "fading" ||
           verb == "bodyset" || verb == "ship" || verb == "shipscene" || verb == "fxpoint" || verb == "statefx";
}

bool UnitScript::RunSceneLine(const std::vector<std::string>& w, MRVUNIT& unit, std::string& error)
{
    const std::string& cmd = w[0];
    const char* id = unit.unitId.GetText();
    char line[1024];
    if (cmd == "scene" || cmd == "release")
    {
        if (cmd == "scene")
            unit.LoadScene(m_core.worldMapGroup, false, false);
        else
            unit.UnloadScene();
        // Drained before the report, so the log and core lines caused by the load or release stand
        // above the scene line.
        Drain();
        uint32_t lods = 0;
        // Counts the ids that still resolve to an object, not the length of the list, so stale ids
        // do not add to the number.
        for (const ZPUID& lod : unit.lodScenes)
            lods += ZPIGObject::FromUid(lod) ? 1 : 0;
        std::snprintf(line, sizeof line, "scene %s loaded %d lods %u lod %d model %s", id, unit.sceneReleased ? 0 : 1,
                      lods, unit.currentLod, NameOf(unit.model));
        m_output.push_back(line);
        return true;
    }
    if (cmd == "anim")
    {
        // Missing words keep these defaults: "anim hero walk" plays with loop 1 and speed 1.0. A
        // loop of -1 is the lowest value accepted.
        int32_t loop = 1;
        float speed = 1.0f;
        if ((w.size() > 3 && !ParseCount(w[3], -1, 1000, loop)) || (w.size() > 4 && !ParseSceneFloat(w[4], speed)))
            return error = "bad loop or speed", false;
        unit.PlayAnimation(w[2].c_str(), loop, speed);
        // Looked up after the call, so the line tells the state the skeleton itself reports, not
        // the name that was asked for. A model without a skeleton prints a dash and speed 0.
        SkeletonInterface* skeleton = FindSkeleton(unit.model);
        std::snprintf(line, sizeof line, "anim %s %s lod %d speed %.4f", id,
                      skeleton && *skeleton->GetStateName() ? skeleton->GetStateName() : "-", unit.currentLod,
                      double(skeleton ? skeleton->speedFactor : 0.0f));
        m_output.push_back(line);
        return true;
    }
    if (cmd == "fade")
    {
        float seconds = 0.0f;
        if ((w[2] != "in" && w[2] != "out") || !ParseSceneFloat(w[3], seconds) || (w.size() > 4 && w[4] != "hide"))
            return error = "expected fade ID in|out SECONDS [hide]", false;
        unit.FadeTo(w[2] == "out", 1, seconds, w.size() > 4);
        std::snprintf(line, sizeof line, "fade %s mode %d duration %.4f", id, unit.fadeMode,
                      double(unit.fadeDuration));
        m_output.push_back(line);
        return true;
    }
    if (cmd == "fading")
    {
        int32_t frames = 0;
        float dt = 0.0f;
        if (!ParseCount(w[2], 0, 100000, frames) || !ParseSceneFloat(w[3], dt))
            return error = "expected fading ID N DT", false;
        // Each frame steps the fade before the level of detail, with the same dt throughout:
        // "fading hero 10 0.1" makes ten steps of 0.1, one second in all. Zero frames step nothing
        // and just print the present state.
        for (int32_t i = 0; i < frames; ++i)
        {
            unit.UpdateFade(dt);
            unit.UpdateLevelOfDetail();
        }
        Drain();
        std::snprintf(line, sizeof line, "fade %s mode %d transparency %.4f removed %d", id, unit.fadeMode,
                      double(unit.transparency), unit.removed ? 1 : 0);
        m_output.push_back(line);
        return true;
    }
    if (cmd == "fxpoint")
    {
        // Where the unit's effects are played: its FX locator's world
        // position, else its own.
        const Vector3 at = GetUnitFxPoint(unit);
        std::snprintf(line, sizeof line, "fxpoint %s %.4f %.4f %.4f locator %s", id, double(at.x), double(at.y),
                      double(at.z), unit.desc && !unit.desc->fx_locator.IsEmpty() ? unit.desc->fx_locator.GetText() : "-");
        m_output.push_back(line);
        return true;
    }
    if (cmd == "statefx")
    {
        // The state effects that ride on the unit's character scene: how
        // many groups hang there, then each effect's own.
        int32_t groups = 0;
        if (ZPIGObject* figure = ZPIGObject::FromUid(unit.visibleScene))
            for (const ZPUID& child : figure->children)
                if (ZPIGObject* object = ZPIGObject::FromUid(child))
                    groups += object->name == "EState Fx" ? 1 : 0;
        std::snprintf(line, sizeof line, "statefx %s groups %d", id, groups);
        m_output.push_back(line);
        for (const ZPUID& effectId : unit.effects)
        {
            const MRVSTATSEFFECT* effect = MRVSTATSEFFECT::FromId(effectId);
            // Effects whose object or profile cannot be found get no line, so the list can be
            // shorter than unit.effects.
            if (!effect || !effect->profile)
                continue;
            ZPIGObject* group = ZPIGObject::FromUid(effect->fxGroup);
            std::snprintf(line, sizeof line, "statefx %s %s group %s parent %s children %d", id,
                          effect->profile->name.GetText(), group ? group->name.GetText() : "-",
                          group ? NameOf(group->parentUid) : "-", group ? group->GetChildCount() : 0);
            m_output.push_back(line);
        }
        return true;
    }
    if (cmd == "bodyset")
    {
        CString parts[MRV_BODY_PART_COUNT];
        unit.BuildBodySet(parts);
        for (int32_t i = 0; i < MRV_BODY_PART_COUNT; ++i)
        {
            std::snprintf(line, sizeof line, "part %s %s", GetBodyPartName(i),
                          parts[i].IsEmpty() ? "-" : parts[i].GetText());
            m_output.push_back(line);
        }
        return true;
    }
    // Only ship and shipscene come this far, and both need the database given to SetShips.
    if (!m_ships)
        return error = "no ship database", false;
    const gmMRVShipDatabase& ships = *m_ships;
    const int32_t index = ships.GetShipIndexForUnit(&unit);
    Drain();
    if (cmd == "ship")
    {
        std::snprintf(line, sizeof line, "ship %s %d", id, index);
        m_output.push_back(line);
        return true;
    }
    const ZPUID group = ships.LoadShipScene(index);
    Drain();
    ZPIGObject* object = ZPIGObject::FromUid(group);
    // A failed load skips this block and leaves the unit's present ship scene and height offset as
    // they were.
    if (object)
    {
        // The unit owns the ship scene from now on.
        if (ZPIGObject::FromUid(unit.shipScene) && g_scene)
            g_scene->DeleteObject(unit.shipScene);
        // Overwritten only after the old scene is deleted, because the deletion finds that scene
        // through this id.
        unit.shipScene = group;
        // A negative index has no entry to read; cast to uint32_t it would turn into a huge one.
        if (index >= 0)
            unit.shipHeightOffset = ships.GetShip(uint32_t(index)).offset;
    }
    std::snprintf(line, sizeof line, "shipscene %s %s children %d", id, object ? object->name.GetText() : "none",
                  object ? object->GetChildCount() : 0);
    m_output.push_back(line);
    return true;
}
