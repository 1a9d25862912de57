// The quest-script catalogue for tools: every described command and event
// with its localisation key, serial, parameter types and names, required
// count and, for events, the script variables it provides.

#include "game/scene/gmMRVQuest.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The index in this table is the type code stored in a parameter, so the order must not change and
// the 39 must match the bounds in TypeCode and GetQuestParamTypeName. Code 1 has an empty name.
// Two names occur twice, "camera_id" at 31 and 32 and "objective_id" at 36 and 37; a search by
// name stops at the first, so 32 and 37 are not reached that way.
const char* const kParamTypeNames[39] = {
    "none",         "",           "integer",          "float",         "bool",          "string",
    "string_id",    "unit_id",    "dialog_id",        "animation",     "unit_profile",  "item_profile",
    "item_type",    "mapobject_profile", "container_profile", "effect", "script",       "trigger",
    "event",        "function",   "playside",         "resource",      "stat",          "hex",
    "file",         "video_file", "arena_file",       "fx_file",       "status",        "building_type",
    "unit_id|hex",  "camera_id",  "camera_id",        "camera_id|lock_time", "camera_angle", "camera_height",
    "objective_id", "objective_id", "...",
};

// An entry's parameters, blank-separated: "type", "name:type", a trailing
// "?" for an optional one, "-" for the unnamed type 1; after a ";" the
// further variables of an event.
struct CatalogueLine
{
    const char* name;
    const char* params;
};

// The order of the rows gives the serials, while the finished list is sorted by name, so a row
// added in the middle shifts the serial of each entry after it. A type must be spelled exactly as
// in kParamTypeNames.
const CatalogueLine kCommandLines[] = {
    {"ActiveStartBattle", "unit_id"},
    {"ActiveStartBattleEx", "unit_id arena_file"},
    {"AddContainer", "container_profile hex item_profile?"},
    {"AddEffect", "unit_id|hex effect show_fx:bool?"},
    {"AddEffectParty", "unit_id|hex effect show_fx:bool?"},
    {"AddItem", "unit_id item_profile"},
    {"AddMapObject", "mapobject_profile hex angle:integer?"},
    {"AddObjectItem", "hex item_profile"},
    {"AddObjectiveID", "objective_id string_id secondary:bool"},
    {"AddResource", "playside resource integer"},
    {"AddShopItem", "hex item_type"},
    {"AddShopLevelItem", "hex level:integer item_type"},
    {"AddUnit", "leader_unit:unit_id unit_profile level:integer"},
    {"AddUnitToMercenary", "unit_profile hex price:integer level:integer"},
    {"ClearNodeObject", "hex"},
    {"CompleteObjective", "objective_id bool"},
    {"DeleteUnit", "unit_id|hex"},
    {"DelObjective", "objective_id"},
    {"GrassWave", "hex radius:integer time:float amplitude:float"},
    {"JoinUnit", "leader_unit:unit_id unit_id"},
    {"KillSummon", ""},
    {"MapComplete", "status"},
    {"MessageBox", "string title:string?"},
    {"MoveToGarrison", "unit_id hex"},
    {"MoveToGuest", "unit_id hex"},
    {"MoveToObject", "unit_id hex"},
    {"MoveUnit", "unit_id hex"},
    {"MoveUnitAt", "hex hex"},
    {"OpenDialog", "dialog_id"},
    {"OpenFog", "hex radius:integer"},
    {"CloseFog", "hex radius:integer"},
    {"PlayAnimation", "unit_id animation"},
    {"PlayFX", "fx_file hex"},
    {"PlayFXOnUnit", "fx_file unit_id"},
    {"PlayHelpVideo", "video_file"},
    {"PlayMusic", "file"},
    {"QuestComplete", "script"},
    {"RemoveItem", "unit_id item_profile"},
    {"RemoveObjectItem", "hex item_profile"},
    {"RemoveUnit", "unit_id"},
    {"RotateUnit", "unit_id unit_id|hex"},
    {"SetPartyHP", "unit_id integer"},
    {"SetQuestStatus", "script bool"},
    {"SetScriptStatus", "script bool"},
    {"SetScriptCycled", "script integer end_script:script?"},
    {"SetTerraform", "playside hex radius:float"},
    {"SetUnitDialog", "unit_id dialog_id"},
    {"SetUnitSide", "unit_id playside"},
    {"ShopAddItem", "hex item_profile"},
    {"StartBattle", "unit_id unit_id arena_file?"},
    {"StopActiveUnit", ""},
    {"TownName", "hex string_id"},
    {"UnitAttack", "unit_id unit_id hex?"},
    {"UnitDontAttakSummon", "unit_id bool"},
    {"UnitImmortal", "unit_id bool"},
    {"UnitOff", "unit_id bool"},
    {"UnitStory", "unit_id bool"},
    {"UpdateObjectiveID", "objective_id string_id"},
    {"CameraShake", ""},
    {"FadeUnit", "unit_id time:integer bool"},
    {"FetchVeteran", "hex"},
    {"OpenTown", "hex"},
    {"PlayVideo", "video_file"},
    {"MoveCameraBack", "move_time:float?"},
    {"UnlinkUnit", "unit_id playside hex"},
    {"TownLock", "hex"},
    {"TownUnlock", "hex"},
    {"Wait", "integer"},
    {"WaitEvent", "event ...?"},
    {"Walk", "unit_id hex camera_follow:bool? create_path:bool?"},
    {"WalkAt", "hex hex camera_follow:bool? create_path:bool?"},
    {"MakeUnit", "unit_profile playside hex unit_id:string?"},
    {"SetUnicName", "hex string_id"},
    {"IncCounter", "counter:string integer?"},
    {"Camera", "camera_id camera_id|lock_time? unit_id|hex? camera_height? camera_angle? move_time:float?"},
    {"ScreenFadeOut", "time:float?"},
    {"ScreenFadeIn", "time:float?"},
    {"LockInterface", ""},
    {"UnlockInterface", ""},
};

// A "-" keeps the place of a position without a name, and it still counts as a parameter.
// "Counter" therefore has three required ones, of types 5, 1 and 2, and the variables $param1 to
// $param3.
const CatalogueLine kEventLines[] = {
    {"Briefing Complete", ""},
    {"Counter", "string - integer"},
    {"Dialog Complete", "dialog_id"},
    {"Enter Trigger", "trigger unit_id;activator activatorside activatedtrigger"},
    {"Enter Trigger Side", "trigger playside;activator activatorside activatedtrigger"},
    {"End Turn", ""},
    {"Get Item", "unit_id item_profile"},
    {"Item Trigger", "trigger item_profile;activator activatorside activatedtrigger item"},
    {"Kill Unit", "unit_id killer:unit_id?;killer"},
    {"Land Number", "playside - integer"},
    {"On Attack", "unit_id target_unit_id:unit_id;attacker target attackerside targetside"},
    {"On Interact", "unit_id - hex;activator activatorside"},
    {"On Unit Interact", "unit_id unit_id;activator activatorside"},
    {"Quest Complete", "script"},
    {"Side Destroyed", "playside"},
    {"Turn", "- - integer?"},
    {"SideTurn", "playside - integer?"},
    {"PlayerTurn", "- - integer?"},
    {"CapitalDestroyed", "playside"},
    {"CapitalDestroyed2", "playside playside"},
    {"LastCapital", ""},
    {"GetMapObject", "mapobject_profile - integer"},
    {"GetLeaderStat", "stat - integer"},
    {"GetBuilding", "playside building_type"},
    {"GetTown", "playside - count:integer?"},
    {"GetTownAt", "playside - hex"},
    {"GetResource", "playside resource integer"},
    {"Video Complete", "video_file"},
    {"Camera Stop", "camera_id"},
    {"Camera Unlock", "camera_id"},
    {"Unit Stop", "unit_id"},
};

// The comparison is case-sensitive, and an unknown name gives 0, the same code as "none". "-"
// needs its own test because type 1 has an empty name in the table and cannot be written as a
// word.
int32_t TypeCode(const std::string& name)
{
    if (name == "-")
        return 1;
    for (int32_t i = 0; i < 39; ++i)
        if (name == kParamTypeNames[i])
            return i;
    return 0;
}

// Takes one row apart and appends to an entry that Add has just inserted. For "unit_id
// killer:unit_id?;killer" as an event it adds two parameters of type 7, named "unit_id" and
// "killer", counts one as required, and lists $param1, $param2 and $killer.
void AddParams(QuestCatalogueEntry& entry, const char* text, bool event)
{
    std::string params(text);
    std::string further;
    const size_t semicolon = params.find(';');
    // The part after the semicolon is cut off first, so that its words become variables and not
    // parameters.
    if (semicolon != std::string::npos)
    {
        further = params.substr(semicolon + 1);
        params.resize(semicolon);
    }
    size_t start = 0;
    while (start < params.size())
    {
        size_t end = params.find(' ', start);
        if (end == std::string::npos)
            end = params.size();
        std::string word = params.substr(start, end - start);
        start = end + 1;
        // Two blanks in a row give an empty word; skipping it also keeps word.back() below from
        // being called on an empty string.
        if (word.empty())
            continue;
        // The mark is removed before the name is split off, so that it does not end up in the
        // type: "time:float?" becomes the name "time" and the type "float".
        const bool optional = word.back() == '?';
        if (optional)
            word.pop_back();
        std::string name;
        const size_t colon = word.find(':');
        // A word with "|" is a combined type and is looked up whole, so it cannot be given a name
        // of its own.
        if (colon != std::string::npos && word.find('|') == std::string::npos)
        {
            name = word.substr(0, colon);
            word = word.substr(colon + 1);
        }
        QuestCatalogueParam& param = entry.params.AddNew();
        param.type = TypeCode(word);
        // Without a name of its own a parameter shows the name of its type, which is empty for
        // "-".
        param.name = name.empty() ? GetQuestParamTypeName(param.type) : name.c_str();
        // This counts the parameters without a "?" wherever they stand, so a row must put its
        // optional ones last for the count to mean "the first so many".
        if (!optional)
            ++entry.required;
        if (event)
        {
            char variable[32];
            // The count is taken after AddNew, so the numbering starts at 1.
            std::snprintf(variable, sizeof variable, "$param%u", entry.params.GetCount());
            entry.variables.Add(CString(variable));
        }
    }
    // The further variables come after the numbered ones. They add no parameter and do not change
    // the required count.
    start = 0;
    while (start < further.size())
    {
        size_t end = further.find(' ', start);
        if (end == std::string::npos)
            end = further.size();
        const std::string word = further.substr(start, end - start);
        start = end + 1;
        if (!word.empty())
            entry.variables.Add(CString(("$" + word).c_str()));
    }
}

} // namespace

const char* const* GetQuestParamTypeNames()
{
    return kParamTypeNames;
}

const char* GetQuestParamTypeName(int32_t type)
{
    // Codes outside 0 to 38 give an empty text, the same as type 1 does.
    return type >= 0 && type < 39 ? kParamTypeNames[type] : "";
}

QuestScriptCatalogue::QuestScriptCatalogue()
{
    // Commands come before events and both draw on one serial counter, so the events' serials go
    // on from the last command's. Each AddParams finishes with its entry before the next insertion
    // into the list, which could move the entries and leave the reference dangling.
    for (const CatalogueLine& line : kCommandLines)
        AddParams(AddCommand(line.name), line.params, false);
    for (const CatalogueLine& line : kEventLines)
        AddParams(AddEvent(line.name), line.params, true);
}

QuestCatalogueEntry& QuestScriptCatalogue::AddCommand(const char* name)
{
    return Add(m_commands, name, "me_cmd_");
}

QuestCatalogueEntry& QuestScriptCatalogue::AddEvent(const char* name)
{
    return Add(m_events, name, "me_evnt_");
}

// Inserts the entry at its sorted place and returns it for the caller to fill. The reference holds
// until the next insertion into the same list. A name already present is not refused: the new
// entry goes in front of the equal one.
QuestCatalogueEntry& QuestScriptCatalogue::Add(std::vector<QuestCatalogueEntry>& list, const char* name,
                                               const char* prefix)
{
    // A binary search for the first entry that is not less than the name, ignoring case. On an
    // empty list both bounds are 0 and the entry becomes the first.
    size_t low = 0, high = list.size();
    while (low < high)
    {
        const size_t mid = (low + high) / 2;
        if (strcasecmp(list[mid].name.GetText(), name) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    QuestCatalogueEntry& entry = *list.insert(list.begin() + std::ptrdiff_t(low), QuestCatalogueEntry());
    entry.name = name;
    // The serial keeps the order of adding, which the sorted insertion would otherwise lose.
    entry.serial = ++m_serial;
    std::string key = std::string(prefix) + name;
    // Blanks in event names become underscores, so "Kill Unit" gets the key "me_evnt_Kill_Unit".
    // Letter case is kept.
    for (char& c : key)
        if (c == ' ')
            c = '_';
    entry.key = key.c_str();
    return entry;
}

const QuestScriptCatalogue& QuestScriptCatalogue::Get()
{
    // Built at its first use, so that it never runs before the engine heap.
    static const QuestScriptCatalogue catalogue;
    return catalogue;
}
