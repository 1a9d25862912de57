// Towns: the buildings of the build trees and the town's save block.

#include "game/scene/gmMRVTown.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cctype>
#include <map>
#include <string>
#include <strings.h>

namespace {

// Keeps a town's buildings consistent and carries the town through a saved game. The lookups walk
// buildTrees by name without regard to case, and the build step marks a building, then spreads
// locks over its tree. WriteData turns the town's state into keyword statements, and SaveIn reads
// such statements back into the same fields. Both sides depend on the buildings standing in the
// same order in buildTrees, because a saved building is found again by its name and its position
// among equal names. The description must therefore be loaded before a save block is read.
bool IsTownSaveEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

bool SameBuildingName(const CString& a, const char* b)
{
    return TextEqualNoCase(a.GetText(), b);
}

bool ListHas(const CDynamicArray<CString>& list, const char* name)
{
    for (const CString& entry : list)
        if (SameBuildingName(entry, name))
            return true;
    return false;
}

void AppendInt(std::string& out, int64_t value) { out += std::to_string(value); }

// A quoted value: a double quote inside would end it early, so it is
// written as an apostrophe (as the units write theirs).
std::string Quoted(const CString& text)
{
    std::string out = "\"";
    for (const char* p = text.GetText(); *p; ++p)
        out += *p == '"' ? '\'' : *p;
    return out + "\"";
}

// Gives the counting map in SaveIn the same blindness to case that SameBuildingName has, so
// "Forge" and "forge" share one count. The cast to unsigned char matters because tolower is
// undefined for negative char values.
std::string LowerKey(const CString& text)
{
    std::string key = text.GetText();
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool IsSaveWord(const ZP_PARSER& parser, const char* word)
{
    return TextEqualNoCase(parser.GetTokenText(), word);
}

} // namespace

// --- Buildings ---

TownBuilding* MRVTOWN::FindBuilding(const char* buildingName, bool builtOnly)
{
    // With builtOnly, an unbuilt building of the right name is passed over and the search goes on,
    // so a built one of the same name further on is still found.
    for (TownBuildTree& tree : buildTrees)
        for (TownBuilding& building : tree.buildings)
            if (SameBuildingName(building.name, buildingName) && (!builtOnly || building.built))
                return &building;
    return nullptr;
}

TownBuilding* MRVTOWN::FindBuildingProviding(const char* unitName, bool builtOnly)
{
    // The first building that lists the unit settles the answer. With builtOnly, an unbuilt one
    // gives null at once, whereas FindBuilding would look further.
    for (TownBuildTree& tree : buildTrees)
        for (TownBuilding& building : tree.buildings)
            if (ListHas(building.units, unitName))
                return !builtOnly || building.built ? &building : nullptr;
    return nullptr;
}

TownBuilding* MRVTOWN::FindBuildingOccurrence(const char* buildingName, uint32_t occurrence)
{
    // The count drops on a name match alone, because && evaluates it last. With occurrence 1, the
    // first match compares 1 with 0 and leaves 0, and the second match is returned.
    for (TownBuildTree& tree : buildTrees)
        for (TownBuilding& building : tree.buildings)
            if (SameBuildingName(building.name, buildingName) && occurrence-- == 0)
                return &building;
    return nullptr;
}

TownBuildTree* MRVTOWN::FindBuildTree(const char* treeName)
{
    for (TownBuildTree& tree : buildTrees)
        if (SameBuildingName(tree.name, treeName))
            return &tree;
    return nullptr;
}

TownBuilding* MRVTOWN::GetTopBuilding(const char* treeName, bool builtOnly)
{
    // The top is the last fitting building in the tree's list order; the level field is not
    // consulted. Buildings with noLock stand outside the branches and are left out. An unknown
    // tree gives null.
    TownBuildTree* tree = FindBuildTree(treeName);
    TownBuilding* top = nullptr;
    if (tree)
        for (TownBuilding& building : tree->buildings)
            if (!building.noLock && (!builtOnly || building.built))
                top = &building;
    return top;
}

TownBuilding* MRVTOWN::FindUpgradeParent(const char* buildingName)
{
    // Searches all trees and returns the first parent, while CanBuild looks for parents in the
    // building's own tree.
    for (TownBuildTree& tree : buildTrees)
        for (TownBuilding& building : tree.buildings)
            if (ListHas(building.upgrades, buildingName))
                return &building;
    return nullptr;
}

bool MRVTOWN::CanBuild(const char* buildingName)
{
    TownBuilding* building = FindBuilding(buildingName, false);
    // A building stands once: a built one cannot be built again.
    if (!building || building->built)
        return false;
    // A requirement may stand in any tree, but it must be built. One that names no known building
    // can never be met.
    for (const CString& required : building->requirements)
        if (!FindBuilding(required.GetText(), true))
            return false;
    // The building that leads to it, in its own tree.
    if (TownBuildTree* tree = FindBuildTree(building->treeName.GetText()))
        for (TownBuilding& parent : tree->buildings)
            if (ListHas(parent.upgrades, buildingName) && !parent.built)
                return false;
    return true;
}

TownBuilding* MRVTOWN::Build(const char* buildingName)
{
    // CanBuild is not asked here, so a caller that needs its rules must ask first.
    TownBuilding* building = FindBuilding(buildingName, false);
    if (!building)
        return nullptr;
    // The mark must come before PropagateBuildLocks, which picks the chosen branch by its built
    // flag.
    building->built = true;
    SceneGame* game = GetSceneGame();
    // The building counts for the owner; a town without one counts it for the active side's race
    // name.
    CString counted = owner;
    if (counted.IsEmpty() && game)
        if (const MRV_PLAYSIDE* active = game->GetActivePlayside())
            counted = active->raceName;
    if (game)
        game->CountSideBuilding(counted.GetText());
    if (TownBuildTree* tree = FindBuildTree(building->treeName.GetText()))
        PropagateBuildLocks(*tree);
    // Comes last, when the built flag and the locks of the tree are settled.
    if (game)
        game->RefreshWorldMapAfterBuild();
    return building;
}

bool MRVTOWN::SetBuildingState(const char* buildingName, bool isBuilt, bool isDisabled, bool isLocked)
{
    // Sets the first building of that name and nothing else: no locks spread and no side is
    // credited, unlike Build.
    TownBuilding* building = FindBuilding(buildingName, false);
    if (!building)
        return false;
    building->built = isBuilt;
    building->disabled = isDisabled;
    building->locked = isLocked;
    return true;
}

// Marks are added and never cleared here, so repeated calls are harmless. Example: A leads to B
// and C, and C leads to D. Once B is built, the first part locks C, and the second part passes the
// lock from C to D.
void MRVTOWN::PropagateBuildLocks(TownBuildTree& tree)
{
    // Looks in this tree alone, so an upgrade name that belongs to another tree gives null and is
    // skipped.
    auto find = [&tree](const CString& buildingName) -> TownBuilding* {
        for (TownBuilding& candidate : tree.buildings)
            if (SameBuildingName(candidate.name, buildingName.GetText()))
                return &candidate;
        return nullptr;
    };
    // A chosen branch locks its siblings.
    for (TownBuilding& building : tree.buildings)
        for (const CString& chosenName : building.upgrades)
        {
            const TownBuilding* chosen = find(chosenName);
            // A noLock building can be built without closing the other branches.
            if (!chosen || !chosen->built || chosen->noLock)
                continue;
            // Comparing pointers keeps the chosen building from locking itself when its name is
            // listed twice.
            for (const CString& otherName : building.upgrades)
                if (TownBuilding* other = find(otherName))
                    if (other != chosen && !other->noLock)
                        other->locked = true;
        }
    // Disabled and locked pass down each chain of upgrades. Each pass moves
    // the marks one step; a chain is never longer than the tree.
    for (uint32_t pass = 0; pass < tree.buildings.GetCount(); ++pass)
        for (TownBuilding& parent : tree.buildings)
        {
            // A noLock building neither passes marks on nor takes them, so it also stops a chain.
            if (parent.noLock)
                continue;
            for (const CString& upgradeName : parent.upgrades)
                if (TownBuilding* upgrade = find(upgradeName))
                    if (!upgrade->noLock)
                    {
                        upgrade->disabled = upgrade->disabled || parent.disabled;
                        upgrade->locked = upgrade->locked || parent.locked;
                    }
        }
}

// --- Save block ---

bool MRVTOWN::WriteData(std::string& out, bool withoutUnits, bool network)
{
    // Garrison ids that no longer resolve to a unit are left out.
    if (!withoutUnits)
        for (const ZPUID& unitId : garrison)
            if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
                unit->WriteUnit(out, network, true, false);
    if (!caption.IsEmpty())
        out += "unicname " + Quoted(caption) + "; ";
    // -1 stands for no network id, and the statement is then omitted.
    if (network && networkId != -1)
    {
        out += "ac_network_id ";
        AppendInt(out, networkId);
        out += ";";
    }
    out += "playside " + Quoted(owner) + "; ";
    if (locked)
        out += "town_lock; ";
    // Written as the signed number it is read back as.
    out += "town_level ";
    AppendInt(out, int32_t(level));
    out += "; ";
    // The count goes first and each name follows a comma, as in town_loot 2,"a","b"; which is the
    // order ReadLoot expects. Empty loot writes nothing.
    if (loot.GetCount() > 0)
    {
        out += "town_loot ";
        AppendInt(out, loot.GetCount());
        for (const CString& item : loot)
            out += "," + Quoted(item);
        out += ";";
    }
    if (const MRVUNIT* unit = GetLeader())
        out += "town_leader " + Quoted(unit->unitId) + ";";
    // A neutral town has no land radius statement. For the others, 0 is written when there is no
    // world scene to ask.
    if (strcasecmp(owner.GetText(), "neutral") != 0)
    {
        const GMMRV_ARENA_SCENE* scene = TownWorldScene();
        out += "landguardian_data ";
        AppendInt(out, scene ? scene->LogicMap.GetLandRadius(ownId) : 0);
        out += ";";
    }
    out += "town_upgrade_counter ";
    AppendInt(out, upgradeCounter);
    out += "; ";
    // Each statement holds name, built, disabled, locked, for example building_data "Forge",1,0,0;
    // for a built one. Writing in tree order lets SaveIn match buildings that share a name.
    for (const TownBuildTree& tree : buildTrees)
        for (const TownBuilding& building : tree.buildings)
            out += "building_data " + Quoted(building.name) + "," + (building.built ? "1" : "0") +
                   "," + (building.disabled ? "1" : "0") + "," + (building.locked ? "1" : "0") + ";";
    return true;
}

bool MRVTOWN::SaveIn(ZP_PARSER& parser) { return SaveIn(parser, false); }

// Reads the block despite its name. A text that does not open with a block skips the statements,
// yet loot is already emptied by then, and the result is still true.
bool MRVTOWN::SaveIn(ZP_PARSER& parser, bool keepGarrison)
{
    loot.RemoveAll();
    if (!keepGarrison)
        ClearGarrison(false);
    CString readSide;
    std::map<std::string, uint32_t> seenBuildings;
    if (parser.GetToken() == BLOCK_IN)
    {
        SceneGame* game = GetSceneGame();
        const gmMRVItemDatabase* items = game ? game->GetItems() : nullptr;
        // End of data also stops the loop, so a block cut short cannot keep it running.
        for (int32_t token = parser.GetToken(); !IsTownSaveEnd(token) && token != BLOCK_OUT;
             token = parser.GetToken())
        {
            switch (token)
            {
            case MRVSAVE_UNICNAME: caption = parser.GetString(); break;
            case MRVSAVE_AC_NETWORK_ID:
                // Both base classes hold a networkId, and the two must stay equal.
                networkId = parser.GetInt();
                UnitTown::networkId = networkId;
                break;
            case MRVSAVE_TOWN_UPGRADE_COUNTER: upgradeCounter = ClampTurnNumber(parser.GetInt()); break;
            case MRVSAVE_TOWN_LOCK: locked = true; break;
            case MRVSAVE_TOWN_LEADER:
            {
                CString unitName = parser.GetString();
                if (game)
                {
                    // A name that matches no unit leaves the leader as it was.
                    const ZPUID found = game->FindUnitByName(unitName.GetText());
                    if (!found.IsNull())
                        SetLeader(found, false);
                }
                break;
            }
            case MRVSAVE_BUILDING_DATA:
            {
                CString buildingName = parser.GetString();
                int32_t flags[3] = {0, 0, 0};
                // GetToken steps over the comma before each number.
                for (int32_t& flag : flags)
                {
                    parser.GetToken();
                    flag = parser.GetInt();
                }
                // Two buildings of one name (a description may list one twice)
                // each take their own statement, in order.
                const std::string key = LowerKey(buildingName);
                // The first statement for a name asks for occurrence 0, the second for 1. A
                // statement beyond the buildings of that name finds null, and its flags are
                // dropped.
                TownBuilding* building = FindBuildingOccurrence(buildingName.GetText(), seenBuildings[key]++);
                if (building)
                {
                    building->built = flags[0] != 0;
                    building->disabled = flags[1] != 0;
                    building->locked = flags[2] != 0;
                }
                break;
            }
            // False keeps the upgrade counter, which has its own statement.
            case MRVSAVE_TOWN_LEVEL: SetLevel(uint32_t(parser.GetInt()), false); break;
            case MRVSAVE_TOWN_LOOT: ReadLoot(parser, items); break;
            // A quoted string is passed over before the words are compared, so a text that happens
            // to read "playside" does not start a statement.
            default:
                // These three belong to the units' and the towns' own
                // keyword tables: they are known by their words.
                if (token == STRING)
                    break;
                if (IsSaveWord(parser, "unit_data"))
                    ReadGarrisonUnit(parser);
                else if (IsSaveWord(parser, "playside"))
                {
                    CString text = parser.GetString();
                    text.MakeLower();
                    readSide = text;
                    SetSide(readSide.GetText());
                }
                else if (IsSaveWord(parser, "landguardian_data"))
                {
                    // Read even without a scene, so that the parser moves past the number.
                    const int32_t radius = parser.GetInt();
                    if (GMMRV_ARENA_SCENE* scene = TownWorldScene())
                        scene->LogicMap.SetLandRadius(ownId, radius);
                }
                break;
            }
        }
    }
    // Done after the whole block because WriteData puts the units ahead of playside, so they join
    // before their side is known. Without a playside statement the side passed is empty.
    SetGarrisonSide(readSide.GetText());
    return true;
}

void MRVTOWN::ReadGarrisonUnit(ZP_PARSER& parser)
{
    auto* unit = new MRVUNIT();
    if (SceneGame* game = GetSceneGame())
    {
        // The databases are set before LoadUnit so that they are in place while the unit is read.
        unit->unitDescs = game->GetOwnUnitDescDatabase();
        unit->items = game->GetOwnItemDatabase();
    }
    // An incomplete unit is still offered to the garrison; the cut is merely logged below.
    const bool complete = unit->LoadUnit(parser);
    // The garrison takes the unit by id. When it refuses, the unit is still owned here and is
    // deleted, after the log line has used its name.
    if (!AddToGarrison(unit->id))
    {
        LogWarning("MRVTOWN::SaveIn : town at hex %d : unit '%s' does not fit the garrison", hex,
                   unit->unitId.GetText());
        delete unit;
    }
    if (!complete)
        LogWarning("MRVTOWN::SaveIn : town at hex %d : a garrison unit's block ends early", hex);
}

// The count written before the names is only a promise: at most the names
// the text really holds are read, and a cut is logged.
void MRVTOWN::ReadLoot(ZP_PARSER& parser, const gmMRVItemDatabase* items)
{
    const int32_t claimed = parser.GetInt();
    // The callback captures nothing, so hex reaches it through the context pointer, which it reads
    // as an int32_t.
    const int32_t read = ReadSavedItemNames(
        parser, claimed, items, loot,
        [](const char* name, const void* context) {
            LogWarning("MRVTOWN::SaveIn : town at hex %d : unknown loot item '%s'", *static_cast<const int32_t*>(context),
                       name);
        },
        &hex);
    // With a claim of 5 and 3 names read, the 3 are kept and the shortfall is logged.
    if (read < claimed)
        LogWarning("MRVTOWN::SaveIn : town at hex %d : town_loot promises %d items, the block holds %d", hex,
                   claimed, read);
}
