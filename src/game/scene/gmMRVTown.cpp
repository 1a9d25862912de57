// Towns: construction, the description and its build trees, the town's
// shop, the owner and its hire lists, level and leadership.

#include "game/scene/gmMRVTown.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnit.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_general_texture.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_translate.h"
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <strings.h>

namespace {

// The town's name until its description gives one (a Windows-1251 text).
constexpr const char kPresetTownName[] = "\xD1\xF2\xEE\xEB\xE8\xF6\xE0";
// Used when a leadership setting is not defined, and for a neutral town whose level lies outside 1
// to 5.
constexpr int32_t kDefaultLeadership = 6;
// The achievement type whose mission maximum counts the buildings read.
constexpr int32_t kBuildingAchievement = 7;

// Every reading loop below stops on either token, including the nested ones, so a text that breaks
// off inside a block ends them all.
bool IsTownTextEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

CString LowerText(const char* text)
{
    CString lower = text ? text : "";
    lower.MakeLower();
    return lower;
}

GMMRVActionClass* CreateTown() { return new MRVTOWN(); }
const char* TownTypeName() { return "town"; }
const ActionClassRegistrar::Functions kTownFunctions = {&CreateTown, &TownTypeName};
// Being a static object, it hands over the factory and the type name while the program's statics
// are set up, with no call from the town's code.
ActionClassRegistrar s_townRegistrar(kTownFunctions);

} // namespace

// The statements of the town description; the reading keeps the side the
// spells that follow are given to.
struct TownDescReading
{
    // Lives for one LoadDesc call. It stays empty until a playside statement is read, so that
    // statement has to stand before the spells meant for the side.
    CString currentSide;

    static void ReadSide(ZP_PARSER& parser, MRVTOWN&, TownDescReading& reading)
    {
        reading.currentSide = LowerText(parser.GetString());
    }
    static void ReadIcon(ZP_PARSER& parser, MRVTOWN& town)
    {
        // The old textures are let go first, so a repeated icon statement does not keep a hold on
        // the earlier one. Without graphics only the name is stored.
        town.ReleaseIcon();
        town.iconName = parser.GetString();
        if (g_graphics && !town.iconName.IsEmpty())
            if (GENERAL_TEXTURE* texture = g_graphics->LoadTexture(town.iconName.GetText(), nullptr, false, true))
                town.iconTexture = texture->GetId();
    }
    static void ReadScene(ZP_PARSER& parser, MRVTOWN& town) { town.scenes.Add(CString(parser.GetString())); }
    static void ReadLeader(ZP_PARSER& parser, MRVTOWN& town) { town.leaderNames.Add(CString(parser.GetString())); }
    static void ReadUnit(ZP_PARSER& parser, MRVTOWN& town) { town.unitNames.Add(CString(parser.GetString())); }
    static void ReadBuildTree(ZP_PARSER& parser, MRVTOWN& town) { town.ReadBuildTree(parser); }
    static void ReadShop(ZP_PARSER& parser, MRVTOWN& town) { town.ReadShop(parser); }
    static void ReadIncome(ZP_PARSER& parser, MRVTOWN& town) { town.ReadIncome(parser); }
    static void ReadSpell(ZP_PARSER& parser, MRVTOWN&, TownDescReading& reading)
    {
        // The name is read before the owner is looked for, so the statement is used up even when
        // no side is found and the spell goes to nobody.
        CString spell = parser.GetString();
        MRV_PLAYSIDE* owner = nullptr;
        if (!reading.currentSide.IsEmpty())
            if (GMMRV_ARENA_SCENE* scene = TownWorldScene())
                owner = scene->FindPlaySide(reading.currentSide.GetText());
        if (owner)
            owner->spells.Add(MRVSIDESPELL{spell, 0});
    }
    static void LearnAllSpells(ZP_PARSER&, MRVTOWN&, TownDescReading& reading)
    {
        // Marks the spells the side has at this moment. A spell statement further down still adds
        // its spell with learned at 0, so the order in the description matters.
        if (GMMRV_ARENA_SCENE* scene = TownWorldScene())
            if (MRV_PLAYSIDE* owner = scene->FindPlaySide(reading.currentSide.GetText()))
                for (MRVSIDESPELL& spell : owner->spells)
                    spell.learned = 1;
    }
};

namespace {

void ReadTownText(ZP_PARSER& parser, CString& field)
{
    // The id is taken from the text in any case. Without profile texts the field keeps what it
    // had, for example the name from an earlier town_name.
    CString textId = parser.GetString();
    if (HasProfileTexts())
        field = ProfileText(textId.GetText());
}

using TownRows = KeywordRows<MRVTOWN, TownDescReading>;

// The keywords in the order they are registered; the building and build
// tree keywords are read by the build tree's reader.
constexpr TownRows::Row kTownRows[] = {
    TownRows::Call<TownDescReading::ReadSide>(MRVTOWN_PLAYSIDE, "playside", "MRVTOWN_PLAYSIDE"),
    TownRows::Call<TownDescReading::ReadIcon>(MRVTOWN_ICON, "icon", "MRVTOWN_ICON"),
    TownRows::Text<&MRVTOWN::name>(MRVTOWN_TOWN_NAME, "town_name", "MRVTOWN_TOWN_NAME"),
    TownRows::TextId<&MRVTOWN::name, ReadTownText>(MRVTOWN_NAME_ID, "town_nameid", "MRVTOWN_NAME_ID"),
    TownRows::Call<TownDescReading::ReadScene>(MRVTOWN_SCENE, "scene", "MRVTOWN_SCENE"),
    TownRows::Text<&MRVTOWN::startCameraTrack>(MRVTOWN_START_CAMERA_TRACK, "start_camera_track",
                                               "MRVTOWN_START_CAMERA_TRACK"),
    TownRows::Text<&MRVTOWN::characterBackScene>(MRVTOWN_CHARACTER_BACK_SCENE, "char_back_scene",
                                                 "MRVTOWN_CHARACTER_BACK_SCENE"),
    TownRows::Text<&MRVTOWN::soundTrack>(MRVTOWN_SOUND_TRACK, "sound_track", "MRVTOWN_SOUND_TRACK"),
    TownRows::Call<TownDescReading::ReadLeader>(MRVTOWN_LEADER, "leader", "MRVTOWN_LEADER"),
    TownRows::Call<TownDescReading::ReadUnit>(MRVTOWN_BUILDING_UNIT, "unit", "MRVTOWN_BUILDING_UNIT"),
    TownRows::Word(MRVTOWN_BULDING, "building", "MRVTOWN_BULDING"),
    TownRows::Word(MRVTOWN_BUILDING_DEFAULT_STATE, "default", "MRVTOWN_BUILDING_DEFAULT_STATE"),
    TownRows::Word(MRVTOWN_BUILDING_UPGRADE, "upgrade", "MRVTOWN_BUILDING_UPGRADE"),
    TownRows::Text<&MRVTOWN::sceneGroup>(MRVTOWN_BUILDING_SCENE_GROUP, "scene_group", "MRVTOWN_BUILDING_SCENE_GROUP"),
    TownRows::Text<&MRVTOWN::cameraTrack>(MRVTOWN_BUILDING_CAMERA_TRACK, "camera_track",
                                          "MRVTOWN_BUILDING_CAMERA_TRACK"),
    TownRows::Word(MRVTOWN_BUILDING_REQUIREMENTS, "required", "MRVTOWN_BUILDING_REQUIREMENTS"),
    TownRows::Word(MRVTOWN_BUILDING_DISABLEDMISSION, "disabled_mission", "MRVTOWN_BUILDING_DISABLEDMISSION"),
    TownRows::Word(MRVTOWN_BUILDING_DESC, "desc", "MRVTOWN_BUILDING_DESC"),
    TownRows::Word(MRVTOWN_BUILDING_NAME, "name", "MRVTOWN_BUILDING_NAME"),
    TownRows::Word(MRVTOWN_BUILDING_NAME_ID, "nameid", "MRVTOWN_BUILDING_NAME_ID"),
    TownRows::Word(MRVTOWN_BUILDING_DESC_ID, "descid", "MRVTOWN_BUILDING_DESC_ID"),
    TownRows::Word(MRVTOWN_BUILDING_UNIT_UPGRADE_FROM, "unit_upgrade_from", "MRVTOWN_BUILDING_DESC"),
    TownRows::Word(MRVTOWN_BUILDING_COST_GOLD, "cost_gold", "MRVTOWN_BUILDING_COST_GOLD"),
    TownRows::Word(MRVTOWN_BUILDING_COST_STONE, "cost_stone", "MRVTOWN_BUILDING_COST_STONE"),
    TownRows::Word(MRVTOWN_BUILDING_GUIID, "gui_id", "MRVTOWN_BUILDING_GUIID"),
    TownRows::Call<TownDescReading::ReadBuildTree>(MRVTOWN_BUILDTREE, "buildtree", "MRVTOWN_BUILDTREE"),
    TownRows::Word(MRVTOWN_BUILDTREE_ID, "buildtreeid", "MRVTOWN_BUILDTREE_ID"),
    TownRows::Word(MRVTOWN_BUILDING_ICONBIG, "icon_big", "MRVTOWN_BUILDING_ICONBIG"),
    TownRows::Call<TownDescReading::ReadSpell>(MRVTOWN_SPELL, "spell", "MRVTOWN_SPELL"),
    TownRows::Call<TownDescReading::ReadShop>(MRVTOWN_SHOP, "shop", "MRVTOWN_SHOP"),
    TownRows::Value<&MRVTOWN::neutral, KeywordNonZero>(NEUTRAL_TOWN, "neutral_town", "NEUTRAL_TOWN"),
    TownRows::Word(MRVTOWN_NO_LOKC_TREE, "nolock_tree", "MRVTOWN_NO_LOKC_TREE"),
    TownRows::Word(MRVTOWN_BUILDING_LEVEL, "level", "MRVTOWN_BUILDING_LEVEL"),
    TownRows::Flag<&MRVTOWN::capital>(CAPITAL, "capital", "CAPITAL"),
    TownRows::Text<&MRVTOWN::destroyObject>(MRVTOWN_DESTROY_OBJECT, "destroy_object", "MRVTOWN_DESTROY_OBJECT"),
    TownRows::Call<TownDescReading::LearnAllSpells>(MRVTOWN_ALLSPELLS, "allspells", "MRVTOWN_ALLSPELLS"),
    TownRows::Text<&MRVTOWN::ambient>(MRVTOWN_AMBIENT, "ambient", "MRVTOWN_AMBIENT"),
    TownRows::Call<TownDescReading::ReadIncome>(MRVTOWN_INCOME, "income", "MRVTOWN_INCOME"),
};

const KeywordTable<MRVTOWN, TownDescReading>& TownKeywords()
{
    // Built on the first call and then shared by the registration, the reading and the keyword
    // list, so that all three work from the same rows.
    static const KeywordTable<MRVTOWN, TownDescReading> table(kTownRows);
    return table;
}

} // namespace

std::vector<KeywordWord> GetTownDescKeywords() { return TownKeywords().GetWords(); }

// --- Helpers shared by the town's sources ---

GMMRV_ARENA_SCENE* TownWorldScene()
{
    SceneGame* game = GetSceneGame();
    // Null when there is no game or when the world map is not an arena scene; callers have to test
    // the result.
    return game ? dynamic_cast<GMMRV_ARENA_SCENE*>(&game->WorldMap()) : nullptr;
}

int32_t TownIntSetting(const char* name, int32_t fallback)
{
    if (!g_kernel)
        return fallback;
    bool found = false;
    const int32_t value = g_kernel->GetIntVar(name, &found);
    // The fallback stands in for a missing variable only. One that is set to 0 gives 0.
    return found ? value : fallback;
}

void TownMarkChanged(const ZPUID& id)
{
    if (SceneGame* game = GetSceneGame())
        game->Net_MarkObjectChanged(id);
}

// --- Construction ---

MRVTOWN::MRVTOWN() : GMMRVActionClass(MRV_ACTION_KIND_TOWN)
{
    name = kPresetTownName;
    // The town's id is of the town kind, registered with the part the units
    // resolve.
    if (g_objectRegistry)
    {
        // An id the object already holds is removed before the new one is made, so that the
        // registry does not keep two entries for one town.
        if (!ownId.IsNull())
            g_objectRegistry->Remove(ownId);
        ownId = g_objectRegistry->Add(static_cast<UnitTown*>(this), MRV_TOWN_KIND);
    }
    id = ownId;
    side = "";
    leadership = 7;
    UpdateLeadership();
}

MRVTOWN::~MRVTOWN()
{
    ReleaseIcon();
    buildTrees.RemoveAll();
    // The town's own units go with it; its leader only loses its link.
    ClearGarrison(false);
    // The unit outlives the town, so its links are cleared here. Each is reset only if it points
    // at this town, because the leader may by now be inside or heading for something else. This
    // needs the town's id, which must still be intact.
    if (MRVUNIT* unit = MRVUNIT::FromId(leader))
    {
        if (unit->insideObject == id)
            unit->insideObject = ZPUID();
        if (unit->target == id)
            unit->target = ZPUID();
        unit->insideFlag = false;
        unit->statsDirty = true;
    }
    leader = ZPUID();
    DeleteShield();
}

MRVTOWN* MRVTOWN::FromId(const ZPUID& townId)
{
    // An id that resolves to some other kind of UnitTown gives null, as does one that resolves to
    // nothing.
    return dynamic_cast<MRVTOWN*>(UnitTown::FromId(townId));
}

// --- Init and the description ---

bool MRVTOWN::Init(const char* profileNameIn, const Vector3& where)
{
    GMMRVActionClass::Init(profileNameIn, where);
    // Without a known profile the description, land, garrison and level steps are all skipped, but
    // the town is still added to the scene below and the result is still true.
    if (const MRVMAPOBJECTPROFILE* known = FindMapObjectProfile(profileNameIn))
    {
        // A profile set by the base Init is kept; the one found by name only fills a gap.
        if (!profile)
            profile = known;
        LoadDescFile(*this, known->action_class_script.GetText());
        if (known->landguardian)
        {
            if (GMMRV_ARENA_SCENE* scene = TownWorldScene())
                scene->LogicMap.AddLandSource(ownId);
            SceneGame* game = GetSceneGame();
            if (game && game->OnWorldMap() && game->IsSideHuman())
                game->UpdateFogAfterLandChange();
        }
        if (!known->default_unit.IsEmpty() && !AddDefaultUnit(known->default_unit.GetText()))
            LogWarning("MRVTOWN::Init : town at hex %d : no default unit '%s'", hex, known->default_unit.GetText());
        unsigned parsed = 0;
        // The level comes from the number in the profile name: "map_neutrals_town3" gives 3. A
        // name of another form, or none, gives 1.
        level = std::sscanf(profileNameIn ? profileNameIn : "", "map_neutrals_town%u", &parsed) == 1 ? parsed : 1;
        upgradeCounter = 0;
        // Needed again although the description has set the leadership already, because the level
        // it depends on was assigned just now.
        UpdateLeadership();
    }
    if (GMMRV_ARENA_SCENE* scene = TownWorldScene())
        scene->AddTown(ownId);
    return true;
}

bool MRVTOWN::RegisterDescKeywords(ZP_PARSER& parser)
{
    TownKeywords().Register(parser);
    return true;
}

void MRVTOWN::ReleaseIcon()
{
    for (ZPUID* texture : {&iconTexture, &secondTexture})
    {
        if (texture->IsNull())
            continue;
        // The texture may have left the registry before the town, so the id is checked before it
        // is resolved. It is cleared either way, which makes a second call harmless: both a new
        // icon and the destructor come through here.
        if (g_objectRegistry && g_objectRegistry->IsValid(*texture))
            if (auto* general = static_cast<GENERAL_TEXTURE*>(g_objectRegistry->Resolve(*texture)))
                general->Release();
        *texture = ZPUID();
    }
}

bool MRVTOWN::LoadDesc(ZP_PARSER& parser)
{
    scenes.RemoveAll();
    // Holds the side across the statements, since the side is applied to the town only after the
    // whole text is read.
    TownDescReading reading;
    for (int32_t token = parser.GetToken(); !IsTownTextEnd(token); token = parser.GetToken())
        TownKeywords().Read(parser, *this, token, reading);
    // With the owner emptied, SetSide takes a named side as a change and runs its full take-over,
    // counting the town for that side without taking one off another.
    owner = "";
    side = "";
    // If the side's unit file loads, SetSide replaces the leader and unit names just read from the
    // description. They last only when it returns early.
    SetSide(reading.currentSide.GetText());
    // The neutral flag may have been read from this text, and SetSide does not recompute the
    // leadership in every case.
    UpdateLeadership();
    return true;
}

void MRVTOWN::ReadIncome(ZP_PARSER& parser)
{
    CString resource = parser.GetString();
    // One token between the name and the amount is skipped, whatever it is.
    parser.GetToken();
    const int32_t amount = parser.GetInt();
    const int32_t index = GetResourceIdByName(resource.GetText());
    // The bound keeps the index inside the eight resources, 0 to 7. A repeated statement replaces
    // the earlier amount instead of adding to it.
    if (index >= 0 && index < 8)
        income[index] = amount;
    else
        parser.Warning("unknown resource name: '%s'", resource.GetText());
}

void MRVTOWN::ReadShop(ZP_PARSER& parser)
{
    GMMRV_ARENA_SCENE* scene = TownWorldScene();
    GMMRVActionClass* made = scene ? scene->CreateMapObject("shop") : nullptr;
    if (!made)
        return;
    shop = made->ownId;
    char unique[32];
    // The shop's name is derived from the town's hex, so hex 412 gives "townshop412". The hex has
    // to be in place before the description is read.
    std::snprintf(unique, sizeof unique, "townshop%u", uint32_t(hex));
    made->uniqueName = unique;
    CString file = parser.GetString();
    LoadDescFile(*made, file.GetText());
}

// Adds an empty tree and fills it in place up to its closing BLOCK_OUT. ReadBuilding consumes the
// BLOCK_OUT of each building, so the one seen by this loop is the tree's own. Other tokens, such
// as the opening of the block, are passed over.
void MRVTOWN::ReadBuildTree(ZP_PARSER& parser)
{
    buildTrees.Add(TownBuildTree());
    const uint32_t at = buildTrees.GetCount() - 1;
    buildTrees[at].name = parser.GetString();
    for (int32_t token = parser.GetToken(); !IsTownTextEnd(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        if (token == MRVTOWN_BUILDTREE_ID)
        {
            CString textId = parser.GetString();
            buildTrees[at].name = TranslateText(textId.GetText(), textId.GetText());
        }
        else if (token == MRVTOWN_BULDING)
            ReadBuilding(parser, buildTrees[at]);
    }
    // Done once the block is complete, so a default statement counts wherever it stood in its
    // building.
    for (TownBuilding& building : buildTrees[at].buildings)
        if (building.isDefault)
            building.built = true;
}

// Collects one building in a local value and adds it to the tree at the end, so a text that breaks
// off early still leaves a building with the fields read so far. Single values are overwritten by
// a later statement, while upgrades, units and requirements add up.
void MRVTOWN::ReadBuilding(ZP_PARSER& parser, TownBuildTree& tree)
{
    TownBuilding building;
    // Copied at this moment: a buildtreeid statement that comes after a building renames the tree
    // but not that building's treeName.
    building.treeName = tree.name;
    building.name = parser.GetString();
    // Counted as soon as the name is read, before its statements, so buildings disabled for the
    // mission are included.
    if (SceneGame* game = GetSceneGame())
        game->CountAchievement(kBuildingAchievement, 1);
    for (int32_t token = parser.GetToken(); !IsTownTextEnd(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        switch (token)
        {
        case MRVTOWN_ICON: building.icon = parser.GetString(); break;
        case MRVTOWN_BUILDING_ICONBIG: building.iconBig = parser.GetString(); break;
        case MRVTOWN_BUILDING_LEVEL: building.level = parser.GetInt(); break;
        case MRVTOWN_BUILDING_DEFAULT_STATE: building.isDefault = true; break;
        case MRVTOWN_BUILDING_UPGRADE: building.upgrades.Add(CString(parser.GetString())); break;
        case MRVTOWN_BUILDING_UNIT: building.units.Add(CString(parser.GetString())); break;
        case MRVTOWN_BUILDING_REQUIREMENTS: building.requirements.Add(CString(parser.GetString())); break;
        case MRVTOWN_BUILDING_SCENE_GROUP: building.sceneGroup = parser.GetString(); break;
        case MRVTOWN_BUILDING_CAMERA_TRACK: building.cameraTrack = parser.GetString(); break;
        case MRVTOWN_BUILDING_DISABLEDMISSION: building.disabled = parser.GetInt() != 0; break;
        case MRVTOWN_BUILDING_GUIID: building.guiId = parser.GetInt(); break;
        case MRVTOWN_BUILDING_COST_GOLD: building.costGold = parser.GetInt(); break;
        case MRVTOWN_BUILDING_COST_STONE: building.costStone = parser.GetInt(); break;
        case MRVTOWN_BUILDING_NAME: building.displayName = parser.GetString(); break;
        case MRVTOWN_BUILDING_DESC: building.description = parser.GetString(); break;
        case MRVTOWN_BUILDING_NAME_ID:
        {
            CString textId = parser.GetString();
            // The id has been consumed by now. Without profile texts the name from a plain name
            // statement stays; with them, whichever of the two statements comes later wins.
            if (HasProfileTexts())
                building.displayName = ProfileText(textId.GetText());
            break;
        }
        case MRVTOWN_BUILDING_DESC_ID:
        {
            CString textId = parser.GetString();
            if (HasProfileTexts())
                building.description = ProfileText(textId.GetText());
            break;
        }
        case MRVTOWN_BUILDING_UNIT_UPGRADE_FROM: building.unitUpgradeFrom = parser.GetString(); break;
        case MRVTOWN_NO_LOKC_TREE: building.noLock = true; break;
        default: break;
        }
    }
    tree.buildings.Add(building);
}

// --- Owner and hire lists ---

void MRVTOWN::SetOwner(const char*) {}

// Gives the town to a side and loads that side's leader and unit lists. Null stands for the active
// side. Naming the present owner again skips the take-over but still reloads the lists. False
// means the town is locked, with nothing changed, or that the unit file did not load, in which
// case the new owner stays and the old lists are kept.
bool MRVTOWN::SetSide(const char* sideName)
{
    if (locked)
        return false;
    CString newSide;
    if (sideName)
        newSide = sideName;
    else if (SceneGame* game = GetSceneGame())
        if (const MRV_PLAYSIDE* active = game->GetActivePlayside())
            newSide = active->raceName;
    // This comparison heeds letter case, so the same name in other capitals counts as a new owner.
    // LoadDesc passes its side in lower case.
    if (strcmp(newSide.GetText(), owner.GetText()) != 0)
    {
        if (SceneGame* game = GetSceneGame())
        {
            // The town moves from one count to the other: the old owner loses one and the new one
            // gains one. A town without an owner so far has nobody to take it from.
            if (!owner.IsEmpty())
                game->CountSideTown(owner.GetText(), -1);
            game->CountSideTown(newSide.GetText(), 1);
        }
        owner = newSide;
        side = newSide;
        // A town of the neutral kind falls back to level 1, with its counter at 1, when a side
        // other than "neutral" takes it. A counter of 0, as Init leaves it, means growth has not
        // begun, and the level from the profile name is kept.
        if (neutral && upgradeCounter != 0 && strcasecmp(owner.GetText(), "neutral") != 0)
            SetLevel(1, true);
        if (GMMRV_ARENA_SCENE* scene = TownWorldScene())
            if (scene->LogicMap.HasLandSource(ownId))
            {
                scene->LogicMap.AddLandSource(ownId);
                SceneGame* game = GetSceneGame();
                if (game && game->OnWorldMap() && game->IsSideHuman())
                    game->UpdateFogAfterLandChange();
            }
    }
    char fileName[160];
    std::snprintf(fileName, sizeof fileName, "resources\\profiles\\scripts\\unit_%s.s", newSide.GetText());
    // A parser of its own that knows just two words; everything else in the unit file is skipped
    // by the loop below.
    ZP_PARSER parser(true);
    parser.AddKeyword(MRVTOWN_BUILDING_UNIT, "unit", "MRVTOWN_BUILDING_UNIT");
    parser.AddKeyword(MRVTOWN_LEADER, "leader", "MRVTOWN_LEADER");
    char* buffer = nullptr;
    if (!parser.LoadFile(fileName, &buffer, true))
        return false;
    parser.SetLineMode(true);
    // Emptied only after the file has loaded, so a failed load does not leave the town without
    // anyone to hire.
    unitNames.RemoveAll();
    leaderNames.RemoveAll();
    for (int32_t token = parser.GetToken(); !IsTownTextEnd(token); token = parser.GetToken())
    {
        if (token == MRVTOWN_LEADER)
            leaderNames.Add(CString(parser.GetString()));
        else if (token == MRVTOWN_BUILDING_UNIT)
            unitNames.Add(CString(parser.GetString()));
    }
    // The parser is taken off the buffer before the buffer is freed, so that it does not keep a
    // pointer to released memory.
    parser.SetText(nullptr, 0);
    MemFree(buffer);
    return true;
}

bool MRVTOWN::IsLeaderName(const char* leaderName) const
{
    // Letter case is ignored, and a null name is compared as an empty one.
    for (const CString& known : leaderNames)
        if (known.EqualNoCase(leaderName ? leaderName : ""))
            return true;
    return false;
}

// --- Level and leadership ---

void MRVTOWN::UpdateLeadership()
{
    // "Neutral" is the kind of town (neutral_town), whoever holds it.
    char setting[48];
    if (neutral)
    {
        // Each level from 1 to 5 has its own setting, so level 3 reads "NeutralTownLeadership3".
        // Any other level takes the default without a lookup.
        if (level >= 1 && level <= 5)
        {
            std::snprintf(setting, sizeof setting, "NeutralTownLeadership%u", level);
            leadership = TownIntSetting(setting, kDefaultLeadership);
        }
        else
            leadership = kDefaultLeadership;
    }
    else
        leadership = TownIntSetting("CapitalTownLeadership", kDefaultLeadership);
}

// Sets the level directly, up or down, unlike AdvanceUpgradeCounter, which only raises it. The
// caller is responsible for the range; nothing is clamped here.
void MRVTOWN::SetLevel(uint32_t newLevel, bool resetCounter)
{
    // Stands before the level test so that the counter restarts, and is marked as changed, even
    // when the town already has the wanted level.
    if (resetCounter && upgradeCounter != 1)
    {
        upgradeCounter = 1;
        TownMarkChanged(ownId);
    }
    if (newLevel == level)
        return;
    level = newLevel;
    // Follows the new level and comes before the mark, so the town is reported with both values
    // already in step.
    UpdateLeadership();
    TownMarkChanged(ownId);
    if (neutral)
        RefreshNeutralTownLook();
}

// Moves a neutral town's counter on by one turn and raises its level when the counter has passed a
// threshold. True only if the level rose; a counter that merely advanced gives false.
bool MRVTOWN::AdvanceUpgradeCounter(const CDynamicArray<uint32_t>& thresholds)
{
    if (!neutral)
        return false;
    // Level and counter both start from 1 here, so a town still at 0 is brought to that base
    // before the turn is added.
    if (level == 0)
    {
        level = 1;
        UpdateLeadership();
    }
    if (upgradeCounter == 0)
        upgradeCounter = 1;
    upgradeCounter = NextTurnNumber(upgradeCounter);
    uint32_t newLevel = level;
    // Five entries are needed, since level n looks at entry n - 1 and entry 0 is not used. With 0,
    // 5, 10, 20, 40 and a counter of 11, levels 2 and 3 qualify and the result is 3. At exactly 10
    // it is 2, as the threshold must be exceeded. A level already higher is kept.
    if (thresholds.GetCount() > 4)
        for (uint32_t candidate = 2; candidate <= 5; ++candidate)
            if (thresholds[candidate - 1] < uint32_t(upgradeCounter) && candidate > newLevel)
                newLevel = candidate;
    if (newLevel == level)
        return false;
    level = newLevel;
    UpdateLeadership();
    TownMarkChanged(ownId);
    RefreshNeutralTownLook();
    return true;
}

// Puts the map object for the present level on the town's hex, then finds that object's profile
// and takes it over. The level must therefore be set before the call. Without a map or a valid hex
// nothing happens.
void MRVTOWN::RefreshNeutralTownLook()
{
    SceneGame* game = GetSceneGame();
    ZPHexmap* map = game ? game->WorldMap().GetHexmap() : nullptr;
    if (!map || hex < 0)
        return;
    char typeName[32];
    // Level 3 gives "Neutrals_Town_03". The zero is part of the text, so the name fits
    // single-digit levels.
    std::snprintf(typeName, sizeof typeName, "Neutrals_Town_0%u", level);
    map->RemoveCellObject(uint32_t(hex));
    map->SetCellObject(uint32_t(hex), typeName, -1);
    // The type is read back from the cell rather than assumed. It is -1 when the hex lies beyond
    // the cells, and the check that follows then leaves the town with its old profile.
    const int32_t type = map->cells.GetCount() > uint32_t(hex) ? map->cells[uint32_t(hex)].objectType : -1;
    if (type < 0 || uint32_t(type) >= map->config.objectTypes.GetCount())
        return;
    const MRVMAPOBJECTPROFILE* typeProfile =
        FindMapObjectProfile(map->config.objectTypes[uint32_t(type)].profile.GetText());
    if (!typeProfile)
        return;
    // Name and profile change together, and only once a profile has been found, so the two do not
    // come to describe different objects.
    profileName = typeProfile->id;
    profile = typeProfile;
    SetHex(hex);
    RebuildUniqueName();
}
