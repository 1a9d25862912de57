// "zptool game": the map objects of a started mission ("object ..." lines of
// game load) and the game-script verbs that make, describe, use and save
// map objects, run their turn step and show the sides' income.
#include "zptool.h"
#include "zptool_game_verbs.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_settings_store.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The names a script gave its objects.
std::map<std::string, ZPUID>& ScriptObjects()
{
    // A local static is built on first use, so it does not depend on the construction order of
    // other statics. It stores ids and not pointers, and each lookup resolves the id again through
    // FromId.
    static std::map<std::string, ZPUID> names;
    return names;
}

// Gives the position in scene.MapObjects, the same number PrintObjects shows, so the "object" verb
// and the listing agree.
int32_t ObjectIndex(const GMMRV_ARENA_SCENE& scene, const GMMRVActionClass& object)
{
    return IndexOfUid(scene.MapObjects, object.ownId);
}

void PrintObjectLine(int32_t index, GMMRVActionClass& object)
{
    // The guard may resolve to nothing, in which case the line shows an empty guard name.
    const MRVUNIT* guard = MRVUNIT::FromId(object.guard);
    std::printf("object %d \"%s\" kind %d type \"%s\" hex %d entrance %d owner \"%s\" guard \"%s\" items %u\n", index,
                object.uniqueName.GetText(), object.GetKind(), object.typeName.GetText(), object.hex,
                object.entranceHex, object.owner.GetText(), guard ? guard->unitId.GetText() : "",
                object.GetItemCount());
}

void PrintObjects(GMMRV_ARENA_SCENE& scene)
{
    for (uint32_t i = 0; i < scene.MapObjects.GetCount(); ++i)
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(scene.MapObjects[i]))
            PrintObjectLine(int32_t(i), *object);
}

GMMRVActionClass* FindObject(GMMRV_ARENA_SCENE& scene, const std::string& name)
{
    // A name given by the script wins over an object's own name. Once it is found there, the
    // result is final: if its id does not resolve, null is returned without trying the scene.
    auto named = ScriptObjects().find(name);
    if (named != ScriptObjects().end())
        return GMMRVActionClass::FromId(named->second);
    return scene.FindMapObjectByName(name.c_str());
}

// The kinds whose whole description their own LoadDesc reads.
bool ReadsOwnDescription(int32_t kind)
{
    return kind == MRV_ACTION_KIND_TOWN || kind == MRV_ACTION_KIND_SHOP || kind == MRV_ACTION_KIND_MERCENARY ||
           kind == MRV_ACTION_KIND_UNITUPGRADE || kind == MRV_ACTION_KIND_DUNGEON;
}

// Reads a description text into an existing object by one of two routes: the listed kinds go
// through LoadDescText, the rest through the shared token loop on a parser set up here.
bool ReadDescription(GMMRVActionClass& object, const std::string& text)
{
    if (ReadsOwnDescription(object.GetKind()))
        return GMMRVActionClass::LoadDescText(object, text.c_str(), "script");
    ZP_PARSER parser(true);
    parser.SetText(text.c_str(), -1, CString("script"));
    const bool result = RunDescTokenLoop(object, parser);
    parser.SetText(nullptr, 0);
    return result;
}

// An unknown type prints "create none" and counts as success, so a script can test for it. The new
// object gets no script name, hex or profile here; the "object" verb does that.
std::string CreateVerb(GameVerbContext& c, const std::vector<std::string>& w)
{
    GMMRVActionClass* object = c.scene.CreateMapObject(w[1].c_str());
    if (!object)
        return std::printf("create none\n"), "";
    std::printf("create kind %d type \"%s\"\n", object->GetKind(), object->typeName.GetText());
    return "";
}

std::string ObjectVerb(GameVerbContext& c, const std::vector<std::string>& w)
{
    int32_t hex = 0;
    // A hex of -1 is accepted and makes an object without a place on the map, as GameToolAddObject
    // skips the placing for negative values.
    if (!ToolParseInt(w[4], -1, 1 << 20, hex))
        return "bad hex";
    GMMRVActionClass* object = nullptr;
    const std::string why = GameToolAddObject(c.scene, w[2].c_str(), w[3].c_str(), hex, &object);
    if (!why.empty())
        return why;
    // The name is recorded only after the object was made. Reusing a name points it to the new
    // object; the earlier one stays in the scene.
    ScriptObjects()[w[1]] = object->ownId;
    PrintObjectLine(ObjectIndex(c.scene, *object), *object);
    return "";
}

// Prints the side's race name and then its turn counters in stored order, all on one line.
std::string IncomeVerb(GameVerbContext& c, const std::vector<std::string>& w)
{
    const MRV_PLAYSIDE* side = c.scene.FindPlaySide(w[1].c_str());
    if (!side)
        return "unknown side";
    std::printf("income \"%s\"", side->raceName.GetText());
    for (int32_t counter : side->turnCounters)
        std::printf(" %d", counter);
    std::printf("\n");
    return "";
}

std::string SetVerb(const std::vector<std::string>& w)
{
    int32_t value = 0;
    // The lowest int32 is written as a subtraction because 2147483648 does not fit an int, so its
    // negated literal would have a wider type.
    if (!ToolParseInt(w[2], -2147483647 - 1, 2147483647, value))
        return "bad value";
    SettingsStore* store = g_settingsStore;
    if (!store)
        return "no settings";
    // CreateVariable runs only when the setting is absent, so an existing one keeps its definition
    // and just gets the new value.
    if (!store->HasVariable(w[1].c_str()) && !store->CreateVariable(w[1].c_str(), SettingKind::Int, 1, 0))
        return "the setting cannot be made";
    return store->WriteInt(w[1].c_str(), value) ? "" : "the setting cannot be set";
}

// A use with the core requests it causes printed first.
bool UseWithPrintedRequests(GMMRVActionClass& object, MRVUNIT* unit)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // Without a core there are no requests to print, and the object is used directly.
    if (!core)
        return object.Use(unit);
    bool used = false;
    // The lambda stores its result in used by reference, because the value of Use has to get out
    // through the wrapper.
    WithPrintedCoreRequests(*core, [&] { used = object.Use(unit); });
    return used;
}

// The verbs on one named object.
std::string ObjectVerbs(const std::vector<std::string>& w, GMMRVActionClass& object)
{
    // w[1] is the object's name, already resolved by the caller, so a verb's own arguments start
    // at w[2] and n counts the name too.
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    if (verb == "desc" && n == 2)
    {
        const bool result = ReadDescription(object, w[2]);
        std::printf("desc %d descid \"%s\" inactive \"%s\" msg \"%s\" respawn %d once %d\n", result ? 1 : 0,
                    object.descriptionId.GetText(), object.inactiveDescriptionId.GetText(),
                    object.inactiveMessageId.GetText(), object.respawnTurns, object.once ? 1 : 0);
        return "";
    }
    if (verb == "uname" && n == 1)
        return std::printf("uname \"%s\"\n", object.uniqueName.GetText()), "";
    if (verb == "caption" && n == 2)
        return object.caption = w[2].c_str(), "";
    if (verb == "setowner" && n == 2)
        return object.SetOwner(w[2].c_str()), "";
    if (verb == "use" && n == 2)
    {
        // "-" asks for a use without a unit and passes null on; any other name must resolve, or
        // the line fails.
        MRVUNIT* unit = w[2] == "-" ? nullptr : MRVUNIT::FindByUnitId(w[2].c_str());
        if (!unit && w[2] != "-")
            return "unknown unit";
        // The use runs while the arguments are evaluated, before printf writes, so the request
        // lines come ahead of the "use" line.
        return std::printf("use %d\n", UseWithPrintedRequests(object, unit) ? 1 : 0), "";
    }
    if (verb == "restore" && (n == 1 || n == 2))
    {
        // Without a side argument, null goes to all three queries below, so they answer for the
        // same case.
        const char* side = n == 2 ? w[2].c_str() : nullptr;
        const int32_t left = object.GetRestoreTurnsLeft(side);
        std::printf("restore %d usable %d state %d\n", left, object.IsUsable(side) ? 1 : 0, object.GetUseState(side));
        return "";
    }
    if (verb == "additems" && n == 3)
    {
        int32_t count = 0;
        if (!ToolParseInt(w[3], -2147483647 - 1, 2147483647, count))
            return "bad count";
        // The change is made in its own statement because the arguments of one call have no fixed
        // order; this way the count printed is the one after adding.
        const bool added = object.AddItems(w[2].c_str(), count);
        return std::printf("additems %d count %u\n", added ? 1 : 0, object.GetItemCount()), "";
    }
    if (verb == "removeitem" && n == 2)
    {
        const bool removed = object.RemoveItem(w[2].c_str());
        return std::printf("removeitem %d count %u\n", removed ? 1 : 0, object.GetItemCount()), "";
    }
    if (verb == "save" && n == 1)
    {
        std::string out;
        object.WriteData(out, false, false);
        return std::printf("save %s\n", out.c_str()), "";
    }
    // Also reached by a known verb with the wrong number of arguments, such as "uname" with two.
    return "unknown line";
}

// Handles the scene-wide verbs first, then looks up the object for the rest. Unlike the land
// handler it does not clear error on entry, so each branch that returns true must set or clear it.
bool HandleObjectVerbs(GameVerbContext& c, const std::vector<std::string>& w, std::string& error)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    if (verb == "create" && n == 1)
        return error = CreateVerb(c, w), true;
    if (verb == "object" && n == 4)
        return error = ObjectVerb(c, w), true;
    // The number is parsed straight into the core's turn counter, with -1 to 1000000 accepted.
    if (verb == "gameturn" && n == 1)
        return error = ToolParseInt(w[1], -1, 1000000, c.core.turnNumber) ? "" : "bad turn", true;
    if (verb == "set" && n == 2)
        return error = SetVerb(w), true;
    // The count is tested before w[1] is read, as a bare "turnobjects" has no such element. The
    // flag passed on is true only with "restoring".
    if (verb == "turnobjects" && (n == 0 || (n == 1 && w[1] == "restoring")))
        return c.scene.UpdateMapObjectsTurn(n == 1), error.clear(), true;
    if (verb == "income" && n == 1)
        return error = IncomeVerb(c, w), true;
    if (verb == "objects" && n == 0)
        return PrintObjects(c.scene), error.clear(), true;
    const bool objectVerb = verb == "desc" || verb == "uname" || verb == "caption" || verb == "setowner" ||
                            verb == "use" || verb == "restore" || verb == "additems" || verb == "removeitem" ||
                            verb == "save";
    // An object verb without a name is left unclaimed; with a name it is claimed even if it then
    // fails.
    if (!objectVerb || n == 0)
        return false;
    // The lookup comes before the argument count is checked, so a bad name reports "unknown
    // object" even when the count is wrong too.
    GMMRVActionClass* object = FindObject(c.scene, w[1]);
    error = object ? ObjectVerbs(w, *object) : "unknown object";
    return true;
}

// Drops only the names; the objects themselves stay in the scene.
void ForgetScriptObjects() { ScriptObjects().clear(); }

const GameVerbRecord s_objectVerbs(&HandleObjectVerbs);
const GameVerbResetRecord s_objectVerbReset(&ForgetScriptObjects);
const GameLoadPrinterRecord s_objectLines(20, &PrintObjects);

} // namespace

std::string GameToolAddObject(GMMRV_ARENA_SCENE& scene, const char* typeName, const char* profileName, int32_t hex,
                              GMMRVActionClass** made)
{
    const ZPHexmap* map = scene.GetHexmap();
    // The hex is checked before anything is created, so a bad one leaves no stray object behind. A
    // negative hex needs no map.
    if (hex >= 0 && (!map || !map->IsInside(uint32_t(hex))))
        return "the hex is not on the map";
    GMMRVActionClass* object = scene.CreateMapObject(typeName);
    if (!object)
        return "unknown type";
    Vector3 centre;
    if (hex >= 0)
    {
        object->SetHex(hex);
        // map cannot be null here, because a hex of 0 or more without a map has already returned
        // above.
        map->GetCellCenter(uint32_t(hex), centre);
    }
    // The hex and the profile are both set before Init runs, so Init can find them on the object.
    object->profile = FindMapObjectProfile(profileName);
    object->Init(profileName, centre);
    // made is optional; it is written only on success, so callers must look at the returned text
    // first.
    if (made)
        *made = object;
    return "";
}

// Gives other files access to FindObject, which is local to this one. The land verbs use it, so
// names given by a script also work for land sources.
GMMRVActionClass* FindGameScriptObject(GMMRV_ARENA_SCENE& scene, const std::string& name)
{
    return FindObject(scene, name);
}
