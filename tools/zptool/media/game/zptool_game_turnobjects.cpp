// "zptool game": the map objects that act by turn — magic zones, respawn
// points, dungeons and quest objects: their state in the "object" lines of
// game load ("resp ..." and "guard ..." lines) and the game-script verbs
// that run their turn, the side change and a unit's step, and ask for their
// races, use, guard and reward.
#include "zptool.h"
#include "zptool_game_verbs.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVAcDungeon.h"
#include "game/scene/gmMRVAcMagicZone.h"
#include "game/scene/gmMRVAcResp.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prints a respawn point's counters and its unit. The stored id is resolved again on each print,
// and the name is empty when it leads to no unit.
void PrintRespLine(const MRVAC_RESP& point)
{
    const MRVUNIT* spawned = MRVUNIT::FromId(point.spawnedUnit);
    std::printf("resp \"%s\" count %u counter %u waiting %d spawned \"%s\"\n", point.uniqueName.GetText(),
                point.respawnCount, point.turnCounter, point.waitingForFirst ? 1 : 0,
                spawned ? spawned->unitId.GetText() : "");
}

// Prints a dungeon's guard in the same way: an empty unit name means the stored id resolves to
// nothing, while the parties and the arena are shown regardless.
void PrintGuardLine(const MRVAC_DUNGEON& dungeon)
{
    const MRVUNIT* guard = MRVUNIT::FromId(dungeon.guard);
    std::printf("guard \"%s\" unit \"%s\" parties %zu arena \"%s\"\n", dungeon.uniqueName.GetText(),
                guard ? guard->unitId.GetText() : "", dungeon.guardParties.size(), dungeon.arenaScene.GetText());
}

void PrintTurnObjects(GMMRV_ARENA_SCENE& scene)
{
    for (const ZPUID& id : scene.MapObjects)
    {
        GMMRVActionClass* object = GMMRVActionClass::FromId(id);
        // A dynamic_cast of null is null, so ids that lead to no object match neither class and
        // print nothing, as do map objects of other classes.
        if (const auto* point = dynamic_cast<const MRVAC_RESP*>(object))
            PrintRespLine(*point);
        else if (const auto* dungeon = dynamic_cast<const MRVAC_DUNGEON*>(object))
            PrintGuardLine(*dungeon);
    }
}

// Writes one digit for each race in array order, so a mask with the first and fourth entries set
// reads "100100". The parameter is a reference to an array of exactly six, so another size does
// not compile.
std::string RacesText(const bool (&races)[6])
{
    std::string text;
    for (bool race : races)
        text += race ? '1' : '0';
    return text;
}

std::string UnitStepVerb(GameVerbContext& c, const std::vector<std::string>& w)
{
    MRVUNIT* unit = c.scene.FindUnitByUnicName(w[1].c_str());
    int32_t hex = 0;
    if (!unit)
        return "no unit '" + w[1] + "'";
    if (!ToolParseInt(w[2], -1, 1 << 20, hex))
        return "bad hex";
    // The hex is written straight into the unit before the objects are asked, so each OnUnitStep
    // sees the new position. No path is walked, and the hexes between are not visited.
    unit->hex = hex;
    std::string acted;
    // Every map object gets the step, not just the first to react, and those that return true are
    // listed in scene order. The test for null comes first because an id may lead to no object.
    for (const ZPUID& id : c.scene.MapObjects)
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(id); object && object->OnUnitStep(unit))
            acted += (acted.empty() ? "" : ",") + std::string(object->uniqueName.GetText());
    std::printf("step %s\n", acted.empty() ? "-" : acted.c_str());
    return "";
}

// Runs a verb on one object and returns the error text, empty on success. The caller lets in five
// verbs only, so what is left after the tests below is "guard" or "reward", both of which need a
// dungeon.
std::string TurnObjectVerb(GMMRVActionClass& object, const std::vector<std::string>& w)
{
    const std::string& verb = w[0];
    if (verb == "races")
    {
        auto* zone = dynamic_cast<MRVAC_MAGICZONE*>(&object);
        if (!zone)
            return "not a magic zone";
        // The mask is computed again before it is read, so the line shows the present state and
        // not that of an earlier turn.
        zone->ComputeRaceMask();
        return std::printf("races %s\n", RacesText(zone->affected).c_str()), "";
    }
    if (verb == "turnupdate")
    {
        object.TurnUpdate();
        // The turn is run for any class of object, but only a respawn point has a line to print;
        // for the others the verb succeeds silently.
        if (const auto* point = dynamic_cast<const MRVAC_RESP*>(&object))
            std::printf("resp count %u counter %u waiting %d\n", point->respawnCount, point->turnCounter,
                        point->waitingForFirst ? 1 : 0);
        return "";
    }
    // Without a third word a null pointer is passed, which IsUsable receives in place of a name.
    if (verb == "usable")
        return std::printf("usable %d\n", object.IsUsable(w.size() == 3 ? w[2].c_str() : nullptr) ? 1 : 0), "";
    auto* dungeon = dynamic_cast<MRVAC_DUNGEON*>(&object);
    if (!dungeon)
        return "not a dungeon";
    if (verb == "guard")
    {
        const MRVUNIT* guard = MRVUNIT::FromId(dungeon->guard);
        // The conditional binds tighter than the comma, so one of the two lines is printed and the
        // empty text is returned in both cases.
        return guard ? std::printf("guard \"%s\"\n", guard->unitId.GetText()) : std::printf("guard none\n"), "";
    }
    CString item;
    // The condition is evaluated in full before either branch, so item has been filled by
    // GenerateReward when its text is read. Each "reward" line makes a new call.
    return dungeon->GenerateReward(item) ? std::printf("reward \"%s\"\n", item.GetText())
                                         : std::printf("reward none\n"),
           "";
}

bool HandleTurnObjectVerbs(GameVerbContext& c, const std::vector<std::string>& w, std::string& error)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    if (verb == "sidechange" && n == 2)
    {
        // Passes the two words on unchecked and in the order given; no side is looked up here, so
        // an unknown name is not reported.
        c.scene.NotifyMapObjectsSideTurn(w[1].c_str(), w[2].c_str());
        return error.clear(), true;
    }
    // "step" is handled before the object lookup because its first word names a unit, not a map
    // object.
    if (verb == "step" && n == 2)
        return error = UnitStepVerb(c, w), true;
    // "usable" takes an optional second word; the other four take the object name alone. Any other
    // count returns false and leaves the line unclaimed.
    const bool objectVerb = ((verb == "races" || verb == "turnupdate" || verb == "guard" || verb == "reward") &&
                             n == 1) ||
                            (verb == "usable" && (n == 1 || n == 2));
    if (!objectVerb)
        return false;
    GMMRVActionClass* object = FindGameScriptObject(c.scene, w[1]);
    if (!object)
        return error = "no map object '" + w[1] + "'", true;
    return error = TurnObjectVerb(*object, w), true;
}

const GameVerbRecord s_turnObjectVerbs(&HandleTurnObjectVerbs);
const GameLoadPrinterRecord s_turnObjectLines(30, &PrintTurnObjects);

} // namespace
